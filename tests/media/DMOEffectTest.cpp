#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "components/Package.h"
#include "media/KXDMOEffect.h"
#include "tests/support/Graph.h"

namespace {

using namespace kv;
using kvtest::At;
using kvtest::RandomFrame;
using kvtest::TTestSink;
using kvtest::TTestSource;

struct TRig {
    TRig() {
        effect->InputPin()->Link(source->Out);
        sink->In->Link(effect->OutputPin());
    }
    TOwned<TTestSource> source = MakeOwned<TTestSource>();
    TOwned<TKXDMOEffect> effect = MakeOwned<TKXDMOEffect>(nullptr);
    TOwned<TTestSink> sink = MakeOwned<TTestSink>();
};

bool SamePixels(const IKXImageBuffer& a, const IKXImageBuffer& b) {
    if (a->Width() != b->Width() || a->Height() != b->Height()) return false;
    for (int y = 0; y < a->Height(); ++y)
        if (std::memcmp(a->ReadPixels() + size_t(y) * a->LineStep(),
                        b->ReadPixels() + size_t(y) * b->LineStep(), size_t(a->Width()) * 3))
            return false;
    return true;
}

// The frame as the named effect makes it, through the effect object itself.
IKXImageBuffer Applied(const CLSID& clsid, const IKXImageBuffer& frame) {
    DMOInstallEffects();
    ComPtr<IMediaObject> obj;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC, IMediaObject::iid,
                               obj.ReleaseAndGetVoidAddress()),
              S_OK);
    DMO_MEDIA_TYPE type;
    MoInitMediaType(&type, sizeof(VIDEOINFO));
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    type.formattype = FORMAT_VideoInfo;
    VIDEOINFO vi;
    vi.bmiHeader.biWidth = frame->Width();
    vi.bmiHeader.biHeight = frame->Height();
    vi.bmiHeader.biBitCount = 24;
    std::memcpy(type.pbFormat, &vi, sizeof(vi));
    obj->SetInputType(0, &type, 0);
    obj->SetOutputType(0, &type, 0);
    MoFreeMediaType(&type);
    auto out = TKXImageBuffer::Create(frame->Width(), frame->Height(), vfRGB24);
    auto in = CreateMediaBufferOn(const_cast<BYTE*>(frame->ReadPixels()), DWORD(frame->GetSize()),
                                  DWORD(frame->GetSize()));
    EXPECT_EQ(obj->ProcessInput(0, in.Get(), 0, 0, 0), S_OK);
    auto outBuf = CreateMediaBufferOn(out->WritePixels(), DWORD(out->GetSize()), 0);
    DMO_OUTPUT_DATA_BUFFER b;
    b.pBuffer = outBuf.Get();
    DWORD status;
    EXPECT_EQ(obj->ProcessOutput(0, 1, &b, &status), S_OK);
    return out;
}

TEST(DMOEffect, NamesMatchExactlyOrLeaveFramesUnchanged) {
    struct Case {
        const char* name;
        bool found;
    } cases[] = {{"", false}, {"No Such Effect", false}, {"invert", false}, {"Invert", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRig rig;
        rig.effect->SetDmoName(c.name);
        EXPECT_EQ(rig.effect->GetClassId() != GUID_NULL, c.found);
        rig.source->Start(24, 10);
        EXPECT_EQ(rig.effect->HasEffect(), c.found);
        auto frame = RandomFrame(24, 10);
        const uint8_t before = At(frame, 5, 5);
        rig.source->Send(frame);
        ASSERT_EQ(rig.sink->Frames.size(), 1u);
        EXPECT_EQ(At(rig.sink->Frames[0], 5, 5), c.found ? 255 - before : before);
        EXPECT_EQ(At(frame, 5, 5), before);  // the sender's frame is never written
    }
}

TEST(DMOEffect, ABufferedEffectGivesWhatTheEffectObjectGives) {
    TRig rig;
    rig.effect->SetDmoName("Box Blur");
    rig.source->Start(33, 17);
    ASSERT_TRUE(rig.effect->HasEffect());
    EXPECT_FALSE(rig.effect->InPlace());
    auto frame = RandomFrame(33, 17, vfRGB24, 5);
    rig.source->Send(frame);
    ASSERT_EQ(rig.sink->Frames.size(), 1u);
    EXPECT_TRUE(SamePixels(rig.sink->Frames[0], Applied(CLSID_KVBoxBlurEffect, frame)));
    rig.source->Stop();
    EXPECT_FALSE(rig.effect->HasEffect());
}

TEST(DMOEffect, AFrei0rEffectGivesWhatThePlugInObjectGives) {
    TRig rig;
    TStringList names;
    TKXDMOEffect::GetDmoNames(names);
    // Plug-ins run in the process; one whose defaults are sound serves the test.
    std::string name;
    for (int i = 4; i < names.Count(); ++i)
        if (SameText(names.Get(i), "invert0r")) name = names.Get(i);
    if (name.empty()) GTEST_SKIP() << "frei0r's invert0r is not installed";
    rig.effect->SetDmoName(name);
    rig.source->Start(40, 24);
    ASSERT_TRUE(rig.effect->HasEffect()) << name;
    auto frame = RandomFrame(40, 24, vfRGB24, 9);
    rig.source->Send(frame);
    ASSERT_EQ(rig.sink->Frames.size(), 1u);
    EXPECT_TRUE(SamePixels(rig.sink->Frames[0], Applied(DMOFrei0rClassId(name), frame))) << name;
}

TEST(DMOEffect, EveryStartReleasesTheEffectOfTheStreamBefore) {
    TRig rig;
    rig.effect->SetDmoName("Invert");
    rig.source->Start(64, 48);
    ASSERT_TRUE(rig.effect->HasEffect());
    // No effect chosen for the next stream, of smaller frames: they pass unchanged.
    rig.effect->SetDmoName("");
    rig.source->Start(16, 8);
    EXPECT_FALSE(rig.effect->HasEffect());
    auto small = RandomFrame(16, 8);
    rig.source->Send(small);
    ASSERT_EQ(rig.sink->Frames.size(), 1u);
    EXPECT_TRUE(SamePixels(rig.sink->Frames[0], small));
    // A frame of another size than announced passes unchanged too.
    rig.effect->SetDmoName("Invert");
    rig.source->Start(64, 48);
    auto other = RandomFrame(16, 8);
    rig.source->Send(other);
    EXPECT_TRUE(SamePixels(rig.sink->Frames.back(), other));
}

// Effects that cannot be used as they are, registered like the installed ones.
class TTwoStreams : public TComObject<IMediaObject> {
public:
    HRESULT GetStreamCount(DWORD* i, DWORD* o) override {
        *i = 2;
        *o = 1;
        return S_OK;
    }
    HRESULT SetInputType(DWORD, const DMO_MEDIA_TYPE*, DWORD) override { return S_OK; }
    HRESULT SetOutputType(DWORD, const DMO_MEDIA_TYPE*, DWORD) override { return S_OK; }
    HRESULT Flush() override { return S_OK; }
    HRESULT ProcessInput(DWORD, IMediaBuffer*, DWORD, REFERENCE_TIME, REFERENCE_TIME) override {
        return S_OK;
    }
    HRESULT ProcessOutput(DWORD, DWORD, DMO_OUTPUT_DATA_BUFFER*, DWORD*) override {
        return S_OK;
    }
};
class TRefusesType : public TTwoStreams {
public:
    HRESULT GetStreamCount(DWORD* i, DWORD* o) override {
        *i = *o = 1;
        return S_OK;
    }
    HRESULT SetOutputType(DWORD, const DMO_MEDIA_TYPE*, DWORD) override {
        return DMO_E_TYPE_NOT_ACCEPTED;
    }
};
std::atomic<int> g_inputCalls{0};
class TFailingInput : public TRefusesType {
public:
    HRESULT SetOutputType(DWORD, const DMO_MEDIA_TYPE*, DWORD) override { return S_OK; }
    HRESULT ProcessInput(DWORD, IMediaBuffer*, DWORD, REFERENCE_TIME, REFERENCE_TIME) override {
        ++g_inputCalls;
        return E_FAIL;
    }
};

template <class T>
struct TRegisteredDouble {
    TRegisteredDouble(const char16_t* name, CLSID id) : clsid(id) {
        cookie = RegisterComClass<T>(clsid);
        DMORegister(name, clsid, DMOCATEGORY_VIDEO_EFFECT, 0, 0, nullptr, 0, nullptr);
    }
    ~TRegisteredDouble() {
        DMOUnregister(clsid, DMOCATEGORY_VIDEO_EFFECT);
        CoRevokeClassObject(cookie);
    }
    CLSID clsid;
    DWORD cookie;
};

TEST(DMOEffect, EffectsThatCannotBeUsedLeaveFramesUnchangedAndNoObjectsBehind) {
    DMOInstallEffects();  // their class factories live for the process
    const long live = ComLiveObjects();
    {
        TRegisteredDouble<TTwoStreams> two(u"Two Streams", {0xD0, 1, 1, {1}});
        TRegisteredDouble<TRefusesType> refuses(u"Refuses Type", {0xD0, 1, 1, {2}});
        for (const char* name : {"Two Streams", "Refuses Type"}) {
            SCOPED_TRACE(name);
            TRig rig;
            rig.effect->SetDmoName(name);
            ASSERT_NE(rig.effect->GetClassId(), GUID_NULL);
            rig.source->Start(8, 8);
            EXPECT_FALSE(rig.effect->HasEffect());
            auto frame = RandomFrame(8, 8);
            rig.source->Send(frame);
            EXPECT_TRUE(SamePixels(rig.sink->Frames.at(0), frame));
        }
    }
    EXPECT_EQ(ComLiveObjects(), live);
}

TEST(DMOEffect, AFailedProcessInputDropsTheEffectUntilTheNextStart) {
    TRegisteredDouble<TFailingInput> failing(u"Failing Input", {0xD0, 1, 1, {3}});
    TRig rig;
    rig.effect->SetDmoName("Failing Input");
    g_inputCalls = 0;
    rig.source->Start(8, 8);
    ASSERT_TRUE(rig.effect->HasEffect());
    auto frame = RandomFrame(8, 8);
    rig.source->Send(frame);
    rig.source->Send(frame);
    EXPECT_EQ(g_inputCalls, 1);
    EXPECT_FALSE(rig.effect->HasEffect());
    ASSERT_EQ(rig.sink->Frames.size(), 2u);
    EXPECT_TRUE(SamePixels(rig.sink->Frames[0], frame));
    rig.source->Start(8, 8);
    EXPECT_TRUE(rig.effect->HasEffect());
}

TEST(DMOEffect, TheStoredClassIdentifierWinsWhicheverIsReadFirst) {
    RegisterPackage();
    const std::string invert = GuidToString(CLSID_KVInvertEffect);
    for (bool infoFirst : {true, false}) {
        SCOPED_TRACE(infoFirst);
        const std::string info = "    DMOInfo = ('" + invert + "' 'Old Name')\n";
        const std::string name = "    DMOName = 'Old Name'\n";
        const std::string text = "object Root: TDataModule\n  object Fx: TKXDMOEffect\n" +
                                 (infoFirst ? info + name : name + info) + "  end\nend\n";
        auto root = ReadComponentText(text);
        auto* fx = dynamic_cast<TKXDMOEffect*>(root->FindComponent("Fx"));
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(fx->GetDMOName(), "Old Name");
        EXPECT_EQ(fx->GetClassId(), CLSID_KVInvertEffect);
        const std::string written = WriteComponentText(*root);
        EXPECT_NE(written.find(invert), std::string::npos) << written;
        EXPECT_NE(written.find("DMOName = 'Old Name'"), std::string::npos) << written;
    }
    EXPECT_THROW(ReadComponentText("object Root: TDataModule\n  object Fx: TKXDMOEffect\n"
                                   "    DMOInfo = ('{not a guid}' 'X')\n  end\nend\n"),
                 Exception);
}

TEST(DMOEffect, TheSelectionDialogStandsOverTheRightPlaceAndSetsTheChoice) {
    struct TRestore {
        ~TRestore() {
            zq::SetDesktop({});
            zq::TZQDSDmoSelectForm::SetChooser({});
        }
    } restore;
    zq::SetDesktop({[] { return zq::TFormBounds{0, 0, 2560, 1440}; }, [] { return true; },
                    [] { return RECT{100, 50, 900, 650}; }});
    std::vector<std::string> offered;
    std::string current;
    zq::TFormBounds over;
    zq::TZQDSDmoSelectForm::SetChooser(
        [&](const std::vector<std::string>& names, const std::string& cur,
            const zq::TFormBounds& owner) {
            offered = names;
            current = cur;
            over = owner;
            return 1;  // "Grey"
        });
    auto fx = MakeOwned<TKXDMOEffect>(nullptr);
    fx->SetDmoName("Invert");
    EXPECT_TRUE(fx->ShowDmoSelectDialog());
    EXPECT_EQ(fx->GetDMOName(), "Grey");
    EXPECT_EQ(fx->GetClassId(), CLSID_KVGreyEffect);
    EXPECT_EQ(current, "Invert");
    ASSERT_GE(offered.size(), 4u);
    EXPECT_EQ(offered[0], "Invert");
    EXPECT_EQ(over, (zq::TFormBounds{100, 50, 800, 600}));
    // At design time it covers the screen.
    fx->SetDesigning(true);
    fx->ShowDmoSelectDialog();
    EXPECT_EQ(over, (zq::TFormBounds{0, 0, 2560, 1440}));
    // Without an active form it stays where it was; cancelled, nothing changes.
    fx->SetDesigning(false);
    zq::SetDesktop({[] { return zq::TFormBounds{0, 0, 2560, 1440}; }, [] { return false; }, {}});
    zq::TZQDSDmoSelectForm::SetChooser([&](auto&, auto&, const zq::TFormBounds& owner) {
        over = owner;
        return -1;
    });
    EXPECT_FALSE(fx->ShowDmoSelectDialog());
    EXPECT_EQ(over, (zq::TFormBounds{0, 0, 2560, 1440}));
    EXPECT_EQ(fx->GetDMOName(), "Grey");
}

TEST(DMOEffect, ChoosingAnEffectWhileStreamsStartDoesNotRace) {
    TRig rig;
    std::atomic<bool> done{false};
    std::thread chooser([&] {
        for (int i = 0; i < 200; ++i) rig.effect->SetDmoName(i % 2 ? "Invert" : "Grey");
        done = true;
    });
    auto frame = RandomFrame(8, 8);
    for (int i = 0; i < 200 && !done; ++i) {
        rig.source->Start(8, 8);
        rig.source->Send(frame);
    }
    chooser.join();
    EXPECT_FALSE(rig.sink->Frames.empty());
}

}  // namespace
