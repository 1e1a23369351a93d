#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <unistd.h>

#include "filters/KXGammaFilter.h"
#include "media/KXASFPlayer.h"
#include "media/KXDSVideoOut.h"
#include "platform/wmf/WMSampleFile.h"
#include "required/DirectShow.h"

#include "tests/support/DVFile.h"

namespace {

using namespace kv;

// Counts the frames that reach it, beside the output on the same pin.
class TFrameCounter : public TComponent {
public:
    explicit TFrameCounter(TKXNXImageSourcePin* source)
        : TComponent(nullptr),
          In(new TKXNXImageSinkPin(this, [this](TNXPin*, void*, const INXNotifyOperation& op,
                                                TNXNotifyState) {
              if (OperationAs<TNXSuppliedBufferOperation>(op)) {
                  std::lock_guard lock(mutex);
                  ++frames;
                  cv.notify_all();
              }
              return TNXNotifyResult{};
          })) {
        In->LinkTo(source);
    }
    ~TFrameCounter() override { TObject::Free(In); }
    bool WaitFor(int n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(30), [&] { return frames >= n; });
    }
    TKXNXImageSinkPin* In;
    std::mutex mutex;
    std::condition_variable cv;
    int frames = 0;
};

// A generated 3-second file plays through a filter into the video output and
// a DV file whose length matches the file's within one frame.
TEST(PlayerToVideoOutThreadTest, AFilePlaysThroughAFilterIntoADVFile) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string base = testing::TempDir() + "kv_e2e_" + std::to_string(getpid());
    wmf::TWMSampleFileSpec spec;
    spec.Width = 720;
    spec.Height = 576;
    spec.Seconds = 3.0;
    spec.VideoBitRate = 2000000;
    ASSERT_EQ(wmf::WMWriteSampleFile(base + ".asf", spec), "");
    DSRegisterMediaFilters();
    const DWORD device = DSRegisterDVFileDevice(base + ".dv");
    {
        auto player = std::make_unique<TKXASFPlayer>(nullptr);
        player->SetEnabled(false);
        player->SetFileName(base + ".asf");
        auto gamma = std::make_unique<TKXGammaFilter>(nullptr);
        gamma->InputPin()->LinkTo(player->OutputPin());
        std::unique_ptr<TKXDSVideoOut, void (*)(TKXDSVideoOut*)> out(
            new TKXDSVideoOut(nullptr), [](TKXDSVideoOut* o) { TObject::Free(o); });
        out->GetVideoOutputDevice()->SetDeviceName("DV File Device");
        out->GetDVFormat()->SetUseCurrent(false);
        out->GetDVFormat()->SetFormat(dvfPAL);
        out->GetInputPin()->LinkTo(gamma->OutputPin());
        out->GetAudioInputPin()->LinkTo(player->AudioOutputPin());
        TFrameCounter counter(gamma->OutputPin());
        player->SetEnabled(true);
        ASSERT_TRUE(player->GetEnabled());
        ASSERT_TRUE(counter.WaitFor(75)) << counter.frames << " frames";
        player->SetEnabled(false);
        std::vector<std::string> errors;
        for (auto& r : out->GetGraph()->Reports()) errors.push_back(r.Message);
        EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
        EXPECT_NEAR(out->FramesRendered(), 75, 1);
        out->Disconnect();  // the DV file is closed whole
        out.reset();
        counter.In->Disconnect();
        gamma.reset();
        player.reset();
    }
    DSRevokeDevice(device);
    const kvtest::TDVFileInfo dv = kvtest::ReadDVFile(base + ".dv");
    EXPECT_NEAR(dv.videoPackets, 75, 1);
    EXPECT_EQ(dv.height, 576);
    EXPECT_EQ(dv.rate, 48000);
    std::remove((base + ".asf").c_str());
    std::remove((base + ".dv").c_str());
    while (QSProcessMainThreadQueue()) {
    }
}

}  // namespace
