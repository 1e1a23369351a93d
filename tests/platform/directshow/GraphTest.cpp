#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "required/DirectShow.h"

namespace {

using namespace kv;

constexpr CLSID CLSID_TestFilter{0x7E570000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
const GUID kCoded = FOURCCMap(MAKEFOURCC('T', 'E', 'S', 'T'));

// A source whose output offers one type.
class TTestSource : public TDSSourceFilter {
public:
    explicit TTestSource(CMediaType offer)
        : TDSSourceFilter(CLSID_TestFilter, u"Source"), offer_(offer) {
        AddPin(PINDIR_OUTPUT, u"Out");
    }
    HRESULT PinCheckMediaType(TDSPin*, const CMediaType& t) override {
        return t.majortype == offer_.majortype && t.subtype == offer_.subtype ? S_OK : S_FALSE;
    }
    HRESULT PinGetMediaType(TDSPin*, int i, CMediaType* t) override {
        if (i > 0) return VFW_S_NO_MORE_ITEMS;
        *t = offer_;
        return S_OK;
    }

private:
    CMediaType offer_;
};

// A renderer that accepts one subtype and keeps the first byte of each sample.
class TTestSink : public TDSRendererFilter {
public:
    explicit TTestSink(GUID accepted)
        : TDSRendererFilter(CLSID_TestFilter, u"Sink"), accepted_(accepted) {}
    HRESULT PinCheckMediaType(TDSPin*, const CMediaType& t) override {
        return t.subtype == accepted_ ? S_OK : S_FALSE;
    }
    std::vector<int> bytes;
    std::vector<REFERENCE_TIME> starts;

protected:
    HRESULT Render(IMediaSample* s) override {
        BYTE* p;
        s->GetPointer(&p);
        bytes.push_back(s->GetActualDataLength() ? p[0] : -1);
        REFERENCE_TIME a, b;
        starts.push_back(s->GetTime(&a, &b) == S_OK ? a : -1);
        return S_OK;
    }

private:
    GUID accepted_;
};

// Turns one subtype into another, adding 1 to every byte.
class TTestTransform : public TDSTransformFilter {
public:
    TTestTransform(GUID in, GUID out)
        : TDSTransformFilter(CLSID_TestFilter, u"Transform"), in_(in), out_(out) {}

protected:
    HRESULT CheckInputType(const CMediaType& t) override {
        return t.subtype == in_ ? S_OK : S_FALSE;
    }
    HRESULT CheckTransform(const CMediaType&, const CMediaType& o) override {
        return o.subtype == out_ ? S_OK : S_FALSE;
    }
    HRESULT GetOutputType(const CMediaType& in, int i, CMediaType* o) override {
        if (i > 0) return VFW_S_NO_MORE_ITEMS;
        *o = in;
        o->subtype = out_;
        return S_OK;
    }
    LONG OutputSize(const CMediaType&) override { return 16; }
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
        BYTE *a, *b;
        in->GetPointer(&a);
        out->GetPointer(&b);
        LONG n = std::min(in->GetActualDataLength(), out->GetSize());
        for (LONG i = 0; i < n; ++i) b[i] = BYTE(a[i] + 1);
        return out->SetActualDataLength(n);
    }

private:
    GUID in_, out_;
};

class GraphTest : public testing::Test {
protected:
    void SetUp() override {
        DirectShowRegister();
        live_ = ComLiveObjects();
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGraphBuilder, graph_.ReleaseAndGetVoidAddress()),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICaptureGraphBuilder2, builder_.ReleaseAndGetVoidAddress()),
                  S_OK);
        ASSERT_EQ(builder_->SetFiltergraph(graph_.Get()), S_OK);
    }
    void TearDown() override {
        builder_.Reset();
        graph_.Reset();
        EXPECT_EQ(ComLiveObjects(), live_) << "COM objects leaked";
    }
    ComPtr<IPin> PeerOf(TDSBaseFilter* f, size_t pin) { return f->PinAt(pin)->Peer(); }
    ComPtr<IGraphBuilder> graph_;
    ComPtr<ICaptureGraphBuilder2> builder_;
    long live_ = 0;
};

CMediaType Rgb() {
    return MakeVideoType(MEDIASUBTYPE_RGB24, 4, 2, 24, 400000);
}

TEST_F(GraphTest, FiltersAreAddedFoundAndRemovedByName) {
    auto a = MakeCom<TTestSink>(MEDIASUBTYPE_RGB24);
    auto b = MakeCom<TTestSink>(MEDIASUBTYPE_RGB24);
    EXPECT_EQ(graph_->AddFilter(a.Get(), u"Video Render"), S_OK);
    EXPECT_EQ(graph_->AddFilter(b.Get(), u"Video Render"), VFW_E_DUPLICATE_NAME);
    EXPECT_EQ(graph_->AddFilter(b.Get(), nullptr), S_OK);
    EXPECT_EQ(b->FilterName(), u"Filter");
    ComPtr<IBaseFilter> found;
    ASSERT_EQ(graph_->FindFilterByName(u"Video Render", found.GetAddressOf()), S_OK);
    EXPECT_EQ(found.Get(), static_cast<IBaseFilter*>(a.Get()));
    EXPECT_EQ(graph_->FindFilterByName(u"Nothing", found.ReleaseAndGetAddressOf()),
              VFW_E_NOT_FOUND);
    EXPECT_EQ(graph_->RemoveFilter(a.Get()), S_OK);
    EXPECT_EQ(graph_->RemoveFilter(a.Get()), VFW_E_NOT_FOUND);
    EXPECT_EQ(a->FilterName(), u"");
}

TEST_F(GraphTest, RenderStreamConnectsDirectlyWhenTheSinkTakesTheType) {
    auto src = MakeCom<TTestSource>(Rgb());
    auto enc = MakeCom<TTestTransform>(MEDIASUBTYPE_RGB24, kCoded);
    auto sink = MakeCom<TTestSink>(MEDIASUBTYPE_RGB24);
    graph_->AddFilter(src.Get(), u"VideoSource");
    graph_->AddFilter(enc.Get(), u"DV Encoder");
    graph_->AddFilter(sink.Get(), u"Video Render");
    ASSERT_EQ(
        builder_->RenderStream(nullptr, &MEDIATYPE_Video, src->Unknown(), nullptr, sink.Get()),
        S_OK);
    EXPECT_EQ(PinFilter(PeerOf(src.Get(), 0).Get()).Get(), static_cast<IBaseFilter*>(sink.Get()));
    EXPECT_FALSE(enc->Input()->IsConnected()) << "the encoder stays out of a direct chain";
    EXPECT_EQ(sink->Pins()[0]->CurrentType().subtype, MEDIASUBTYPE_RGB24);
}

TEST_F(GraphTest, RenderStreamRoutesThroughFreeFiltersOfTheGraphOnly) {
    auto src = MakeCom<TTestSource>(Rgb());
    auto sink = MakeCom<TTestSink>(MEDIATYPE_Interleaved);  // accepts only the muxed subtype
    graph_->AddFilter(src.Get(), u"VideoSource");
    graph_->AddFilter(sink.Get(), u"Video Render");
    EXPECT_EQ(
        builder_->RenderStream(nullptr, &MEDIATYPE_Video, src->Unknown(), nullptr, sink.Get()),
        VFW_E_CANNOT_CONNECT)
        << "nothing is pulled in from outside the graph";

    auto mux = MakeCom<TTestTransform>(kCoded, MEDIATYPE_Interleaved);
    auto enc = MakeCom<TTestTransform>(MEDIASUBTYPE_RGB24, kCoded);
    auto decoy = MakeCom<TTestTransform>(MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YUY2);
    graph_->AddFilter(decoy.Get(), u"Color Converter");
    graph_->AddFilter(mux.Get(), u"DV Mux");
    graph_->AddFilter(enc.Get(), u"DV Encoder");
    ASSERT_EQ(
        builder_->RenderStream(nullptr, &MEDIATYPE_Video, src->Unknown(), nullptr, sink.Get()),
        S_OK);
    EXPECT_EQ(PinFilter(PeerOf(src.Get(), 0).Get()).Get(), static_cast<IBaseFilter*>(enc.Get()));
    EXPECT_EQ(PinFilter(enc->Output()->Peer().Get()).Get(), static_cast<IBaseFilter*>(mux.Get()));
    EXPECT_EQ(PinFilter(mux->Output()->Peer().Get()).Get(), static_cast<IBaseFilter*>(sink.Get()));
    EXPECT_FALSE(decoy->Input()->IsConnected()) << "a dead-end trial is undone";
    EXPECT_EQ(
        builder_->RenderStream(nullptr, &MEDIATYPE_Video, src->Unknown(), nullptr, sink.Get()),
        VFW_E_NOT_FOUND)
        << "the source has no free output left";
}

TEST_F(GraphTest, RenderStreamThroughAnIntermediateAndToAnyRenderer) {
    auto src = MakeCom<TTestSource>(Rgb());
    auto conv = MakeCom<TTestTransform>(MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YUY2);
    auto sink = MakeCom<TTestSink>(MEDIASUBTYPE_YUY2);
    graph_->AddFilter(src.Get(), u"VideoSource");
    graph_->AddFilter(conv.Get(), u"ACM Wrapper");
    graph_->AddFilter(sink.Get(), u"Audio Render");
    ASSERT_EQ(builder_->RenderStream(nullptr, nullptr, src->Unknown(), conv.Get(), nullptr), S_OK);
    EXPECT_TRUE(conv->Input()->IsConnected());
    EXPECT_TRUE(sink->Pins()[0]->IsConnected());
}

TEST_F(GraphTest, SamplesFlowOnlyWhileRunning) {
    TDefaultClockScope scope(std::make_shared<TManualClock>(5000));
    auto src = MakeCom<TTestSource>(Rgb());
    auto conv = MakeCom<TTestTransform>(MEDIASUBTYPE_RGB24, kCoded);
    auto sink = MakeCom<TTestSink>(kCoded);
    graph_->AddFilter(src.Get(), u"VideoSource");
    graph_->AddFilter(conv.Get(), u"Enc");
    graph_->AddFilter(sink.Get(), u"Render");
    ASSERT_EQ(builder_->RenderStream(nullptr, nullptr, src->Unknown(), nullptr, sink.Get()), S_OK);
    BYTE data[3] = {10, 20, 30};
    REFERENCE_TIME t0 = 0, t1 = 400000;
    EXPECT_EQ(src->DeliverBytes(data, 3, &t0, &t1), S_FALSE) << "stopped: nothing is sent";
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph_.As(&control), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_EQ(sink->State(), State_Running);
    EXPECT_EQ(src->DeliverBytes(data, 3, &t0, &t1), S_OK);
    data[0] = 50;
    EXPECT_EQ(src->DeliverBytes(data, 3, &t1, &t1), S_OK);
    EXPECT_EQ(sink->bytes, (std::vector<int>{11, 51}));
    EXPECT_EQ(sink->starts, (std::vector<REFERENCE_TIME>{0, 400000}));
    ComPtr<IMediaFilter> mf;
    ASSERT_EQ(graph_.As(&mf), S_OK);
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(mf->GetSyncSource(clock.GetAddressOf()), S_OK);
    ASSERT_TRUE(clock);
    REFERENCE_TIME now;
    clock->GetTime(&now);
    EXPECT_EQ(now, 5000) << "the graph's clock runs on the injected source";
    EXPECT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(src->DeliverBytes(data, 3, &t0, &t1), S_FALSE);
    EXPECT_EQ(sink->SamplesRendered(), 2);
}

TEST_F(GraphTest, FaultPlanFailsAddFilterAndRunThroughTheirRealPaths) {
    auto sink = MakeCom<TTestSink>(MEDIASUBTYPE_RGB24);
    ComPtr<IMediaControl> control;
    graph_.As(&control);
    TFaultPlan plan;
    plan.Fail("IFilterGraph::AddFilter:Video Render", 1, E_OUTOFMEMORY);
    plan.Fail("IMediaControl::Run", 1, E_FAIL);
    EXPECT_EQ(graph_->AddFilter(sink.Get(), u"Video Render"), E_OUTOFMEMORY);
    ComPtr<IBaseFilter> found;
    EXPECT_EQ(graph_->FindFilterByName(u"Video Render", found.GetAddressOf()), VFW_E_NOT_FOUND)
        << "a failed add adds nothing";
    EXPECT_EQ(graph_->AddFilter(sink.Get(), u"Video Render"), S_OK);
    EXPECT_EQ(control->Run(), E_FAIL);
    EXPECT_EQ(sink->State(), State_Stopped);
    EXPECT_EQ(control->Run(), S_OK);
    control->Stop();
}

TEST_F(GraphTest, EventsQueueInOrderBoundedAndTimeOut) {
    ComPtr<IMediaEventSink> sink;
    ComPtr<IMediaEventEx> events;
    ASSERT_EQ(graph_.As(&sink), S_OK);
    ASSERT_EQ(graph_.As(&events), S_OK);
    LONG code;
    LONG_PTR p1, p2;
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
    OAEVENT handle;
    events->GetEventHandle(&handle);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 0), WAIT_TIMEOUT);
    for (int i = 0; i < 300; ++i) sink->Notify(EC_DEVICE_LOST, i, 0);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 0), WAIT_OBJECT_0);
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
    EXPECT_EQ(code, EC_DEVICE_LOST);
    EXPECT_EQ(p1, 300 - 256) << "the oldest events went";
}

TEST_F(GraphTest, EventThreadReceivesEventsPostedFromAnotherThread) {
    ComPtr<IMediaEventSink> sink;
    ComPtr<IMediaEventEx> events;
    graph_.As(&sink);
    graph_.As(&events);
    std::thread poster([&] { sink->Notify(EC_ERRORABORT, E_FAIL, 0); });
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 5000), S_OK);
    poster.join();
    EXPECT_EQ(code, EC_ERRORABORT);
    EXPECT_EQ(HRESULT(p1), E_FAIL);
}

TEST_F(GraphTest, DeviceCategoriesEnumerateThroughMonikersWithADefault) {
    constexpr CLSID category{0x7E57CA7E, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
    ComPtr<ICreateDevEnum> devEnum;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                               IID_ICreateDevEnum, devEnum.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<IEnumMoniker> e;
    EXPECT_EQ(devEnum->CreateClassEnumerator(category, e.GetAddressOf(), 0), S_FALSE);
    EXPECT_FALSE(e);
    auto make = [](REFIID riid, void** ppv) {
        return MakeCom<TTestSink>(MEDIASUBTYPE_RGB24)->QueryInterface(riid, ppv);
    };
    DWORD first = DSRegisterDevice(category, u"First Device", make);
    DWORD second = DSRegisterDevice(category, u"Second Device", make);
    ASSERT_EQ(devEnum->CreateClassEnumerator(category, e.GetAddressOf(), 0), S_OK);
    std::vector<std::u16string> names;
    IMoniker* m = nullptr;
    while (e->Next(1, &m, nullptr) == S_OK) {
        ComPtr<IMoniker> held;
        held.Attach(m);
        ComPtr<IPropertyBag> bag;
        ASSERT_EQ(
            held->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReleaseAndGetVoidAddress()),
            S_OK);
        names.push_back(ReadBagString(bag.Get(), u"FriendlyName"));
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"First Device", u"Second Device"}));

    ComPtr<IBindCtx> bc;
    CreateBindCtx(0, bc.GetAddressOf());
    ComPtr<IMoniker> def;
    ULONG eaten;
    std::u16string defName = DSDefaultDeviceDisplayName(category);
    EXPECT_EQ(defName.substr(0, 10), u"@device:*:");
    ASSERT_EQ(MkParseDisplayName(bc.Get(), defName.c_str(), &eaten, def.GetAddressOf()), S_OK);
    EXPECT_EQ(MonikerDisplayName(def.Get()),
              ToUtf8(DSDeviceDisplayName(category, u"First Device")));
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(
        def->BindToObject(bc.Get(), nullptr, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()),
        S_OK);
    ComPtr<IMoniker> named;
    std::u16string secondName = DSDeviceDisplayName(category, u"Second Device");
    EXPECT_EQ(MkParseDisplayName(bc.Get(), secondName.c_str(), &eaten, named.GetAddressOf()), S_OK);
    EXPECT_EQ(
        MkParseDisplayName(bc.Get(), u"@device:*:{bad}", &eaten, named.ReleaseAndGetAddressOf()),
        MK_E_SYNTAX);
    std::u16string missing = DSDeviceDisplayName(category, u"Missing");
    EXPECT_EQ(MkParseDisplayName(bc.Get(), missing.c_str(), &eaten, named.ReleaseAndGetAddressOf()),
              MK_E_NOOBJECT);
    DSRevokeDevice(first);
    DSRevokeDevice(second);
    EXPECT_EQ(MkParseDisplayName(bc.Get(), defName.c_str(), &eaten, named.ReleaseAndGetAddressOf()),
              MK_E_NOOBJECT);
}

TEST(MediaTypes, CopiesOwnTheirFormatBlocks) {
    long before = CoTaskMemOutstanding();
    {
        CMediaType a = MakeVideoType(MEDIASUBTYPE_RGB24, 161, 121, 24, 333667);
        const auto* vih = a.FormatAs<VIDEOINFOHEADER>();
        ASSERT_NE(vih, nullptr);
        EXPECT_EQ(vih->bmiHeader.biSizeImage, 484u * 121u);
        CMediaType b = a;
        EXPECT_NE(a.pbFormat, b.pbFormat);
        EXPECT_TRUE(a.MatchesExactly(b));
        AM_MEDIA_TYPE* c = CreateMediaType(&b);
        ASSERT_NE(c, nullptr);
        DeleteMediaType(c);
        b = MakeAudioType(MakePcmFormat(48000, 2, 16));
        EXPECT_FALSE(a.MatchesExactly(b));
        EXPECT_EQ(b.FormatAs<WAVEFORMATEX>()->nBlockAlign, 4);
        EXPECT_EQ(b.FormatAs<VIDEOINFOHEADER>(), nullptr)
            << "a short block is not read as a larger one";
    }
    EXPECT_EQ(CoTaskMemOutstanding(), before);
}

}  // namespace
