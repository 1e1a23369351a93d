// The image generator: the picture's size and pixels in every frame, a new
// picture shown at once, an empty picture, and the picture in form files.
#include <gtest/gtest.h>

#include "combiners/KXImageGen.h"
#include "tests/support/Graph.h"

namespace {

using namespace kv;
using kvtest::At;
using kvtest::TTestSink;

struct TManualThreads {
    TManualThreads() { qs::QSSetManualThreads(true); }
    ~TManualThreads() { qs::QSSetManualThreads(false); }
};

// A w x h bitmap whose pixel (x, y) is red x, green y, blue 7.
TBitmap Gradient(int w, int h) {
    TBitmap b;
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.Canvas()->SetPixel(x, y, RGB(uint8_t(x), uint8_t(y), 7));
    return b;
}

TEST(KXImageGen, SendsThePictureAtItsSizeAndANewPictureAtOnce) {
    TManualThreads manual;
    auto gen = MakeOwned<TKXImageGen>(nullptr);
    auto sink = MakeOwned<TTestSink>();
    sink->In->Link(gen->OutputPin());
    gen->ImageSize()->SetWidth(320);  // ignored: the picture's size rules
    TPicture picture;
    picture.SetBitmap(Gradient(100, 50));
    gen->SetPicture(&picture);
    sink->In->Notify(MakeOperation<TNXStartOperation>());
    ASSERT_NE(sink->LastStart(), nullptr);
    EXPECT_EQ(sink->LastStart()->Width, 100);
    EXPECT_EQ(sink->LastStart()->Height, 50);
    gen->Clock()->Tick();
    ASSERT_EQ(sink->Frames.size(), 1u);
    const IKXImageBuffer f = sink->Frames[0];
    ASSERT_EQ(f->Width(), 100);
    EXPECT_EQ(At(f, 37, 21, 2), 37);  // stored blue, green, red
    EXPECT_EQ(At(f, 37, 21, 1), 21);
    EXPECT_EQ(At(f, 37, 21, 0), 7);

    // Edited directly, mid-stream: the next frame shows it, at its own size,
    // while the announcement stays until the next start.
    picture.SetBitmap(Gradient(8, 4));
    gen->GetPicture()->Assign(picture);
    gen->Clock()->Tick();
    ASSERT_EQ(sink->Frames.size(), 2u);
    EXPECT_EQ(sink->Frames[1]->Width(), 8);
    EXPECT_EQ(sink->Count<TNXStartFrameOperation>(), 1);
    EXPECT_EQ(sink->Frames[0]->Width(), 100);  // the frame sent before is unchanged
    gen->StopStream();
}

TEST(KXImageGen, AnEmptyPictureGivesEmptyFrames) {
    TManualThreads manual;
    auto gen = MakeOwned<TKXImageGen>(nullptr);
    auto sink = MakeOwned<TTestSink>();
    sink->In->Link(gen->OutputPin());
    sink->In->Notify(MakeOperation<TNXStartOperation>());
    EXPECT_EQ(sink->LastStart()->Width, 0);
    gen->Clock()->Tick();
    ASSERT_EQ(sink->Frames.size(), 1u);
    EXPECT_TRUE(sink->Frames[0]->IsEmpty());
    gen->StopStream();
}

TEST(KXImageGen, PictureIsStoredInFormFiles) {
    KXImageGen::Register();
    RegisterClass(TDataModule::StaticClass());
    auto root = MakeOwned<TDataModule>(nullptr);
    root->SetName("Graph");
    auto* gen = new TKXImageGen(root.get());
    gen->SetName("Still");
    TPicture picture;
    picture.SetBitmap(Gradient(3, 2));
    gen->SetPicture(&picture);
    auto* blank = new TKXImageGen(root.get());
    blank->SetName("Blank");
    const std::string text = WriteComponentText(*root);
    EXPECT_NE(text.find("Picture.Data = {"), std::string::npos) << text;
    EXPECT_EQ(text.find("Picture.Data"), text.rfind("Picture.Data"))
        << "an empty picture stores nothing";
    auto copy = ReadComponentText(text);
    auto* gen2 = dynamic_cast<TKXImageGen*>(copy->FindComponent("Still"));
    ASSERT_NE(gen2, nullptr);
    ASSERT_EQ(gen2->GetPicture()->GetWidth(), 3);
    EXPECT_EQ(gen2->GetPicture()->Bitmap().ScanLine(1)[3 * 2 + 2], 2);
    EXPECT_EQ(WriteComponentText(*copy), text);
    // A corrupt picture is an error with the line, and nothing half-built.
    std::string broken = text;
    const size_t name = broken.find("0754426974");  // 7, "TBit"
    ASSERT_NE(name, std::string::npos) << text;
    broken.replace(name, 10, "0754466F6F");  // 7, "TFoo"
    try {
        ReadComponentText(broken);
        ADD_FAILURE() << "an unknown graphic class was read";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("TFoomap"), std::string::npos) << e.what();
    }
}

}  // namespace
