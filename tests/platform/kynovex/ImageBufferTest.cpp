#include <gtest/gtest.h>

#include "tests/support/Graph.h"

namespace {

using namespace kv;
using kvtest::At;
using kvtest::RandomFrame;

TEST(ImageBuffer, LayoutPadsRowsToFourBytes) {
    struct Case {
        int w;
        TKXVideoFormat f;
        int bpp, step;
    } cases[] = {{5, vfRGB24, 3, 16},
                 {4, vfRGB24, 3, 12},
                 {5, vfGray8, 1, 8},
                 {3, vfYUY2, 2, 8},
                 {0, vfRGB24, 3, 0}};
    for (const Case& c : cases) {
        auto f = TKXImageBuffer::Create(c.w, 3, c.f);
        EXPECT_EQ(f->BytesPerPixel(), c.bpp);
        EXPECT_EQ(f->LineStep(), c.step) << c.w;
        EXPECT_EQ(f->GetSize(), size_t(c.step) * 3);
    }
    EXPECT_THROW(TKXImageBuffer::Create(-1, 2, vfRGB24), EConvertError);
    EXPECT_THROW(TKXImageBuffer::Create(2, 2, TKXVideoFormat(7)), EConvertError);
    // Frames that memory cannot hold are refused before anything is taken.
    EXPECT_THROW(TKXImageBuffer::Create(60000, 60000 * 10, vfRGB24), EOutOfMemory);
    try {
        TKXImageBuffer::Create(65535, 65535, vfRGB24);
        ADD_FAILURE() << "made a 12 GB frame";
    } catch (const EOutOfMemory& e) {
        EXPECT_NE(std::string(e.what()).find("65535 x 65535"), std::string::npos) << e.what();
    }
}

TEST(ImageBuffer, EmptyFramesConvertAndFillAtOnceWhateverTheirOtherSide) {
    for (auto [w, h] : {std::pair{0, 1 << 30}, std::pair{1 << 28, 0}}) {
        auto f = TKXImageBuffer::Create(w, h, vfRGB24);
        f->SetVideoFormat(vfGray8);
        EXPECT_EQ(f->VideoFormat(), vfGray8);
        EXPECT_EQ(f->Width(), w);
        EXPECT_EQ(f->Height(), h);
        f->Fill(clRed);
        f->SetVideoFormat(vfRGB24);
        EXPECT_TRUE(f->IsEmpty());
    }
}

TEST(ImageBuffer, FillStoresColourBlueGreenRed) {
    auto f = TKXImageBuffer::Create(3, 2, vfRGB24);
    f->Fill(clRed);  // TColor: red in the lowest byte
    EXPECT_EQ(At(f, 2, 1, 0), 0);
    EXPECT_EQ(At(f, 2, 1, 2), 255);
    auto g = TKXImageBuffer::Create(3, 2, vfGray8);
    g->Fill(clWhite);
    EXPECT_EQ(At(g, 1, 1), 255);
}

TEST(ImageBuffer, FormatConversionsRoundTripWithinTolerance) {
    auto grey = RandomFrame(7, 5, vfGray8, 3);
    auto colour = TKXImageBuffer::CreateCopy(*grey);
    colour->SetVideoFormat(vfRGB24);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(At(colour, x, y, 0), At(grey, x, y));
            EXPECT_EQ(At(colour, x, y, 2), At(grey, x, y));
        }
    colour->SetVideoFormat(vfGray8);  // equal channels give the same grey back
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(At(colour, x, y), At(grey, x, y));

    auto rgb = TKXImageBuffer::Create(6, 2, vfRGB24);
    rgb->Fill(TColor(0x2080C0));
    auto yuy = TKXImageBuffer::CreateCopy(*rgb);
    yuy->SetVideoFormat(vfYUY2);
    EXPECT_EQ(yuy->BytesPerPixel(), 2);
    yuy->SetVideoFormat(vfRGB24);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(At(yuy, 5, 1, c), At(rgb, 5, 1, c), 3);
}

TEST(ImageBuffer, ViewFormatChangeDoesNotReachOtherReceivers) {
    auto sent = RandomFrame(9, 4, vfGray8, 9);
    auto before = TKXImageBuffer::CreateCopy(*sent);
    qs::IQSDataBuffer asData = sent;
    auto viewA = TKXImageBuffer::CreateView(asData);
    auto viewB = TKXImageBuffer::CreateView(asData);
    viewA->SetVideoFormat(vfRGB24);
    viewA->Fill(clBlue);
    EXPECT_EQ(viewB->VideoFormat(), vfGray8);
    EXPECT_EQ(sent->VideoFormat(), vfGray8);
    EXPECT_EQ(std::memcmp(sent->ReadPixels(), before->ReadPixels(), sent->GetSize()), 0);
    EXPECT_EQ(std::memcmp(viewB->ReadPixels(), before->ReadPixels(), sent->GetSize()), 0);
}

TEST(ImageBuffer, ViewOfNonImageBufferIsEmptyAndAssignTakesShape) {
    auto block = TQSBlockBuffer::Create(10);
    auto view = TKXImageBuffer::CreateView(block);
    EXPECT_TRUE(view->IsEmpty());
    auto a = RandomFrame(4, 4, vfRGB24, 1);
    auto b = TKXImageBuffer::Create();
    b->Assign(*a);
    EXPECT_EQ(b->Width(), 4);
    EXPECT_EQ(At(b, 3, 3, 2), At(a, 3, 3, 2));
    b->SetSize(2, 2);
    EXPECT_EQ(At(b, 1, 1, 1), 0);
    EXPECT_EQ(a->Width(), 4);
}

TEST(ImageBuffer, RawRowsAreCopiedWithTheirStride) {
    const uint8_t raw[] = {1, 2, 3, 4, 5, 6, 99, 99, 7, 8, 9, 10, 11, 12, 99, 99};
    auto f = TKXImageBuffer::CreateFromRaw(raw, 2, 2, vfRGB24, 8);
    EXPECT_EQ(At(f, 1, 0, 2), 6);
    EXPECT_EQ(At(f, 0, 1, 0), 7);
    EXPECT_EQ(At(f, 1, 1, 2), 12);
}

}  // namespace
