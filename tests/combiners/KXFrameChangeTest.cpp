// Frame change: the ten operations with their operand order on grey and
// colour frames, the first frame of a stream passing, a size or format
// change starting over, and the form file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "combiners/KXFrameChange.h"
#include "tests/support/Graph.h"

namespace {

using namespace kv;
using kvtest::At;
using kvtest::RandomFrame;
using kvtest::TTestSink;
using kvtest::TTestSource;

struct TRig {
    TOwned<TTestSource> source = MakeOwned<TTestSource>(nullptr);
    TOwned<TKXFrameChange> change = MakeOwned<TKXFrameChange>(nullptr);
    TOwned<TTestSink> sink = MakeOwned<TTestSink>(nullptr);
    TRig() {
        change->InputPin()->Link(source->Out);
        sink->In->Link(change->OutputPin());
    }
};

// A quotient of bytes rounded half to even; a zero divisor gives 255, or 0
// for 0 ÷ 0.
int Quotient(int dividend, int divisor) {
    if (divisor == 0) return dividend == 0 ? 0 : 255;
    return std::min(255, int(std::nearbyint(double(dividend) / divisor)));
}

struct TCase {
    TKXFrameChangeOperation op;
    std::function<int(int cur, int prev)> expect;
};

const TCase kCases[] = {
    {fcoAdd, [](int c, int p) { return std::min(255, c + p); }},
    {fcoSubtractOld, [](int c, int p) { return std::max(0, p - c); }},
    {fcoSubtractNew, [](int c, int p) { return std::max(0, c - p); }},
    {fcoMultiply, [](int c, int p) { return std::min(255, c * p); }},
    {fcoDivideOld, [](int c, int p) { return Quotient(p, c); }},
    {fcoDivideNew, [](int c, int p) { return Quotient(c, p); }},
    {fcoOr, [](int c, int p) { return c | p; }},
    {fcoAnd, [](int c, int p) { return c & p; }},
    {fcoXor, [](int c, int p) { return c ^ p; }},
    {fcoAbsDiff, [](int c, int p) { return std::abs(c - p); }},
};

// Small values too, so that the products and quotients do not all saturate.
IKXImageBuffer Frame(int w, int h, TKXVideoFormat format, uint32_t seed, bool small) {
    IKXImageBuffer f = RandomFrame(w, h, format, seed);
    if (small) {
        uint8_t* p = f->ModifyPixels();
        for (size_t i = 0; i < f->GetSize(); ++i) p[i] = uint8_t(p[i] % 19);
    }
    return f;
}

TEST(KXFrameChange, EveryOperationOnGreyAndColourFrames) {
    for (TKXVideoFormat format : {vfGray8, vfRGB24})
        for (bool small : {false, true})
            for (const TCase& k : kCases) {
                TRig rig;
                rig.change->SetFrameChangeOperation(k.op);
                rig.source->Start(7, 3, format);
                const IKXImageBuffer previous = Frame(7, 3, format, 1, small);
                const IKXImageBuffer current = Frame(7, 3, format, 2, small);
                rig.source->Send(previous);
                rig.source->Send(current);
                ASSERT_EQ(rig.sink->Frames.size(), 2u);
                const IKXImageBuffer& out = rig.sink->Frames[1];
                ASSERT_EQ(out->VideoFormat(), format);  // grey stays grey
                const int channels = format == vfGray8 ? 1 : 3;
                int wrong = 0;
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 7; ++x)
                        for (int c = 0; c < channels; ++c)
                            wrong += At(out, x, y, c) !=
                                     k.expect(At(current, x, y, c), At(previous, x, y, c));
                EXPECT_EQ(wrong, 0) << "operation " << int(k.op) << " format " << int(format);
            }
}

// Byte n of row y (padding excluded by the callers).
uint8_t RowByte(const IKXImageBuffer& f, int n, int y) {
    return f->ReadPixels()[size_t(y) * f->LineStep() + size_t(n)];
}

bool SamePixels(const IKXImageBuffer& a, const IKXImageBuffer& b) {
    if (a->Width() != b->Width() || a->Height() != b->Height() ||
        a->VideoFormat() != b->VideoFormat())
        return false;
    for (int y = 0; y < a->Height(); ++y)
        for (int n = 0; n < a->Width() * a->BytesPerPixel(); ++n)
            if (RowByte(a, n, y) != RowByte(b, n, y)) return false;
    return true;
}

TEST(KXFrameChange, FirstFramePassesAndAStillSceneGivesBlack) {
    TRig rig;
    EXPECT_EQ(rig.change->GetFrameChangeOperation(), fcoAbsDiff);
    rig.source->Start(5, 4);
    const IKXImageBuffer scene = RandomFrame(5, 4);
    rig.source->Send(scene);
    rig.source->Send(scene);
    ASSERT_EQ(rig.sink->Frames.size(), 2u);
    EXPECT_TRUE(SamePixels(rig.sink->Frames[0], scene));
    int lit = 0;
    for (int y = 0; y < 4; ++y)
        for (int n = 0; n < 15; ++n) lit += RowByte(rig.sink->Frames[1], n, y) != 0;
    EXPECT_EQ(lit, 0);
}

// Each of these starts over: the frame passes as it is, and the next one is
// combined with it.
TEST(KXFrameChange, ANewStreamOrAnotherSizeOrFormatStartsOver) {
    struct TStep {
        const char* what;
        int w, h;
        TKXVideoFormat format;
        bool restart;
    };
    const TStep steps[] = {{"another size", 9, 4, vfRGB24, false},
                           {"another height", 5, 6, vfRGB24, false},
                           {"grey after colour", 5, 4, vfGray8, false},
                           {"a new stream", 5, 4, vfRGB24, true}};
    for (const TStep& s : steps) {
        TRig rig;
        rig.change->SetFrameChangeOperation(fcoAdd);
        rig.source->Start(5, 4);
        rig.source->Send(RandomFrame(5, 4, vfRGB24, 3));
        if (s.restart) {
            rig.source->Stop();
            rig.source->Start(5, 4);
        }
        const IKXImageBuffer first = RandomFrame(s.w, s.h, s.format, 4);
        const IKXImageBuffer second = RandomFrame(s.w, s.h, s.format, 5);
        rig.source->Send(first);
        rig.source->Send(second);
        ASSERT_EQ(rig.sink->Frames.size(), 3u) << s.what;
        EXPECT_TRUE(SamePixels(rig.sink->Frames[1], first)) << s.what;
        const IKXImageBuffer& out = rig.sink->Frames[2];
        EXPECT_EQ(At(out, s.w - 1, s.h - 1),
                  std::min(255, At(first, s.w - 1, s.h - 1) + At(second, s.w - 1, s.h - 1)))
            << s.what;
    }
}

TEST(KXFrameChange, TheSendersNextWriteLeavesTheKeptFrameAlone) {
    TRig rig;
    rig.change->SetFrameChangeOperation(fcoSubtractNew);
    rig.source->Start(4, 2);
    IKXImageBuffer frame = TKXImageBuffer::Create(4, 2, vfGray8);
    std::memset(frame->WritePixels(), 10, frame->GetSize());
    rig.source->Send(frame);
    // A source that reuses its buffer brightens the scene in place.
    std::memset(frame->WritePixels(), 25, frame->GetSize());
    rig.source->Send(frame);
    ASSERT_EQ(rig.sink->Frames.size(), 2u);
    EXPECT_EQ(At(rig.sink->Frames[1], 3, 1), 15);  // the gain in brightness
}

TEST(KXFrameChange, FormFileRoundTrip) {
    KXFrameChange::Register();
    RegisterClass(TDataModule::StaticClass());
    auto root = MakeOwned<TDataModule>(nullptr);
    root->SetName("Graph");
    (new TKXFrameChange(root.get()))->SetName("Still");
    auto* b = new TKXFrameChange(root.get());
    b->SetName("Gain");
    b->SetFrameChangeOperation(fcoSubtractNew);
    const std::string text = WriteComponentText(*root);
    // The declared default is not stored.
    EXPECT_EQ(text.find("fcoAbsDiff"), std::string::npos) << text;
    EXPECT_NE(text.find("FrameChangeOperation = fcoSubtractNew"), std::string::npos) << text;
    auto copy = ReadComponentText(text);
    auto* a2 = dynamic_cast<TKXFrameChange*>(copy->FindComponent("Still"));
    auto* b2 = dynamic_cast<TKXFrameChange*>(copy->FindComponent("Gain"));
    ASSERT_TRUE(a2 && b2);
    EXPECT_EQ(a2->GetFrameChangeOperation(), fcoAbsDiff);
    EXPECT_EQ(b2->GetFrameChangeOperation(), fcoSubtractNew);
    EXPECT_EQ(WriteComponentText(*copy), text);
}

}  // namespace
