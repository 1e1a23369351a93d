// The Windows Media player against the scriptable fake reader (what it
// asks, what it announces, what it sends) and against real files.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "media/KXASFPlayer.h"
#include "platform/wmf/WMFakeReader.h"
#include "platform/wmf/WMSampleFile.h"

namespace kvtest {
namespace {

using namespace kv;
using wmf::TWMFakeReader;

// Records, in order and from any thread, what reaches a video and an audio
// input linked to the player.
class TRecorder : public TComponent {
public:
    explicit TRecorder(TKXASFPlayer& player) : TComponent(nullptr) {
        video = new TKXNXImageSinkPin(this, Handler("V"));
        audio = new TZQNXAudioSinkPin(this, Handler("A"));
        video->Link(player.OutputPin());
        audio->Link(player.AudioOutputPin());
    }
    ~TRecorder() override {
        TObject::Free(video);
        TObject::Free(audio);
    }
    TNXDispatchEvent Handler(std::string side) {
        return [this, side](TNXPin*, void*, const INXNotifyOperation& op, TNXNotifyState) {
            std::lock_guard lock(mutex);
            std::string name;
            if (OperationAs<TNXStartPumpOperation>(op)) name = "StartPump";
            else if (auto* f = OperationAs<TNXStartFrameOperation>(op)) {
                name = "StartFrame " + std::to_string(f->Width) + "x" + std::to_string(f->Height) +
                       " " + std::to_string(f->FramePeriod);
            } else if (auto* w = OperationAs<TNXStartWaveOperation>(op)) {
                name = "StartWave " + std::to_string(w->Format.Channels) + "/" +
                       std::to_string(w->Format.BitsPerSample) + "/" +
                       std::to_string(w->Format.SamplesPerSec) + " tag " +
                       std::to_string(w->Format.FormatTag) + " rate " +
                       std::to_string(int(w->Rate * 100 + 0.5));
            } else if (OperationAs<TNXQSPauseOperation>(op)) name = "Pause";
            else if (OperationAs<TNXQSResumeOperation>(op)) name = "Resume";
            else if (OperationAs<TNXIgnoreStreamOperation>(op)) name = "Ignore";
            else if (OperationAs<TNXStopOperation>(op)) name = "Stop";
            else if (auto* b = OperationAs<TNXSuppliedBufferOperation>(op)) {
                name = "Buffer";
                if (side == "V") frames.push_back(TKXImageBuffer::CreateView(b->Buffer));
                else blocks.push_back(TZQAudioBuffer::CreateView(b->Buffer));
            } else name = "Other";
            log.push_back(side + " " + name);
            cv.notify_all();
            return TNXNotifyResult{};
        };
    }
    std::vector<std::string> Log(const std::string& side) {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (auto& l : log)
            if (l.rfind(side + " ", 0) == 0) out.push_back(l.substr(2));
        return out;
    }
    bool WaitFor(const std::function<bool()>& pred) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(20), pred);
    }
    TKXNXImageSinkPin* video;
    TZQNXAudioSinkPin* audio;
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> log;
    std::vector<IKXImageBuffer> frames;
    std::vector<IZQAudioBuffer> blocks;
};

// Installs fakes as what the runtime makes, one per reader asked for, and
// runs threads by hand unless a test wants real ones.
class PlayerTest : public testing::Test {
protected:
    void SetUp() override {
        QSSetManualThreads(manualThreads);
        wmf::WMSetReaderFactory([this](IWMReader** reader) -> HRESULT {
            if (FAILED(createResult)) return createResult;
            ComPtr<TWMFakeReader> fake = MakeCom<TWMFakeReader>();
            fake->Outputs = outputs;
            fake->StatusesOnOpen = statusesOnOpen;
            fake->OffersAdvanced = offersAdvanced;
            fake->OpenResult = openResult;
            fake->StartResult = startResult;
            fakes.push_back(fake);
            *reader = static_cast<IWMReader*>(fake.Detach());
            return S_OK;
        });
        while (QSProcessMainThreadQueue()) {
        }
    }
    void TearDown() override {
        player.reset();
        fakes.clear();
        wmf::WMSetReaderFactory({});
        QSSetManualThreads(false);
        while (QSProcessMainThreadQueue()) {
        }
    }
    TKXASFPlayer& Make(const std::string& fileName = "movie.wmv") {
        player = std::make_unique<TKXASFPlayer>(nullptr);
        player->SetTimeout(200);
        player->OnPlayerStatus = [this](TObject*, TKXASFPlayerStatus s) { relayed.push_back(s); };
        recorder = std::make_unique<TRecorder>(*player);
        if (!fileName.empty()) {
            // Stored while disabled: setting a name opens nothing.
            player->SetEnabled(false);
            player->SetFileName(fileName);
        }
        return *player;
    }
    TWMFakeReader& Fake(size_t i = 0) { return *fakes.at(i).Get(); }

    bool manualThreads = true;
    HRESULT createResult = S_OK;
    HRESULT openResult = S_OK;
    HRESULT startResult = S_OK;
    bool offersAdvanced = true;
    std::vector<WMT_STATUS> statusesOnOpen{WMT_CONNECTING, WMT_OPENED};
    std::vector<wmf::TWMFakeOutput> outputs{wmf::WMFakeVideoOutput(64, 48, 400000),
                                            wmf::WMFakeAudioOutput(2, 44100, 16)};
    std::vector<ComPtr<TWMFakeReader>> fakes;
    std::vector<TKXASFPlayerStatus> relayed;
    std::unique_ptr<TRecorder> recorder;  // declared after player: freed first
    std::unique_ptr<TKXASFPlayer> player;
};

// ---- failures ----------------------------------------------------------------

TEST_F(PlayerTest, FailuresRaiseTheMessageWithTheCodeInDecimalAndHex) {
    struct {
        HRESULT create, open;
        bool advanced;
        std::string fileName, text;
    } cases[] = {
        {E_FAIL, S_OK, true, "movie.wmv", "Failed to create reader. - 2147500037 - 80004005"},
        {S_OK, S_OK, false, "movie.wmv",
         "Failed to query for advanced reader. - 2147500034 - 80004002"},
        {S_OK, E_INVALIDARG, true, "movie.wmv", "Failed to open movie.wmv - 2147942487 - 80070057"},
        // A password in the address is never shown.
        {S_OK, E_FAIL, true, "http://bob:hunter2@example.com/live.asf",
         "Failed to open http://***@example.com/live.asf - 2147500037 - 80004005"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        createResult = c.create;
        openResult = c.open;
        offersAdvanced = c.advanced;
        TKXASFPlayer& p = Make(c.fileName);
        try {
            p.SetEnabled(true);
            ADD_FAILURE() << "no exception";
        } catch (const EDSException& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
            EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos);
        }
        // Raised out of the setter: Enabled stays true, the pin unchanged.
        EXPECT_TRUE(p.GetEnabled());
        EXPECT_FALSE(p.EnablePin()->Value());
    }
}

TEST_F(PlayerTest, AHandlerThatTakesTheErrorSuppressesTheException) {
    createResult = E_FAIL;
    TKXASFPlayer& p = Make();
    std::vector<std::pair<std::string, int32_t>> seen;
    p.SetOnError([&](TDSErrorEvent& report) {
        EXPECT_EQ(report.Sender, &p);
        seen.emplace_back(report.Message, report.Code);
        report.Handled = true;
    });
    EXPECT_NO_THROW(p.SetEnabled(true));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "Failed to create reader.");
    EXPECT_EQ(seen[0].second, E_FAIL);
    EXPECT_FALSE(p.GetEnabled());  // not started: back to false
    EXPECT_TRUE(recorder->Log("V").empty());
}

TEST_F(PlayerTest, EmptyFileNameOpensNothingAndEnabledReadsFalse) {
    TKXASFPlayer& p = Make("");
    p.SetEnabled(false);
    p.SetEnabled(true);
    EXPECT_FALSE(p.GetEnabled());
    EXPECT_FALSE(p.EnablePin()->Value());
    EXPECT_TRUE(fakes.empty());
}

// An opening that hears nothing in time, or hears an error, is not opened
// and reports nothing; a negative timeout does not wait forever.
TEST_F(PlayerTest, NoVerdictOrAnErrorLeavesThePlayerStopped) {
    for (auto statuses : {std::vector<WMT_STATUS>{}, std::vector<WMT_STATUS>{WMT_ERROR}}) {
        statusesOnOpen = statuses;
        TKXASFPlayer& p = Make();
        p.SetTimeout(statuses.empty() ? -1 : 30000);
        p.SetEnabled(true);
        EXPECT_FALSE(p.GetEnabled());
        EXPECT_EQ(Fake(fakes.size() - 1).CountOf("Close"), 1);  // the failed reader is closed
    }
}

// ---- output selection --------------------------------------------------------

TEST_F(PlayerTest, SelectionDecidesWhatEachPinAnnounces) {
    auto rgbNot = wmf::WMFakeVideoOutput(64, 48, 400000);
    rgbNot.SubType = FOURCCMap(MAKEFOURCC('Y', 'U', 'Y', '2'));
    auto failing = wmf::WMFakeVideoOutput(32, 32, 1);
    failing.MediaTypeResult = E_FAIL;
    auto noRate = wmf::WMFakeAudioOutput(2, 0, 16);
    struct {
        const char* name;
        std::vector<wmf::TWMFakeOutput> outputs;
        std::vector<std::string> video, audio;
    } cases[] = {
        {"video and audio",
         {wmf::WMFakeVideoOutput(64, 48, 400000), wmf::WMFakeAudioOutput(2, 44100, 16)},
         {"StartPump", "StartFrame 64x48 400000"},
         {"StartPump", "StartWave 2/16/44100 tag 65534 rate 2500"}},
        {"audio only: no phantom video, the audio's own block rate",
         {wmf::WMFakeAudioOutput(1, 48000, 16)},
         {"StartPump", "StartFrame 0x0 0"},
         {"StartPump", "StartWave 1/16/48000 tag 65534 rate 4695"}},
        {"video only", {wmf::WMFakeVideoOutput(8, 6, 333667)},
         {"StartPump", "StartFrame 8x6 333667"}, {}},
        {"video not RGB24 is not taken; audio still plays",
         {rgbNot, wmf::WMFakeAudioOutput(2, 22050, 16)},
         {"StartPump", "StartFrame 0x0 0"},
         {"StartPump", "StartWave 2/16/22050 tag 65534 rate 2156"}},
        {"a failing query skips that output", {failing, wmf::WMFakeVideoOutput(16, 16, 400000)},
         {"StartPump", "StartFrame 16x16 400000"}, {}},
        {"audio of rate 0 is not played", {noRate}, {"StartPump", "StartFrame 0x0 0"}, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One player for all cases: nothing of an earlier file stays.
        if (!player) Make();
        outputs = c.outputs;
        player->SetEnabled(false);
        player->SetFileName(std::string("file_") + c.name);
        recorder->log.clear();
        player->SetEnabled(true);
        EXPECT_TRUE(player->GetEnabled());
        EXPECT_EQ(recorder->Log("V"), c.video);
        EXPECT_EQ(recorder->Log("A"), c.audio);
    }
}

// ---- start, stop, pause ------------------------------------------------------

TEST_F(PlayerTest, StartStopPauseResumeAndQueryStream) {
    TKXASFPlayer& p = Make();
    // Paused while stopped is only shown; the next start plays.
    p.SetPaused(true);
    EXPECT_TRUE(p.PausePin()->Value());
    p.SetEnabled(true);
    TWMFakeReader& r = Fake();
    EXPECT_EQ(r.CountOf("Start"), 1);
    EXPECT_EQ(r.CountOf("Pause"), 0);
    EXPECT_TRUE(p.GetPaused());
    p.SetPaused(false);  // started: resumes the reader and tells downstream
    EXPECT_EQ(r.CountOf("Resume"), 1);
    p.SetPaused(true);
    EXPECT_EQ(r.CountOf("Pause"), 1);
    EXPECT_EQ(recorder->Log("V"),
              (std::vector<std::string>{"StartPump", "StartFrame 64x48 400000", "Resume", "Pause"}));

    p.SetEnabled(false);  // stops the reader, sends nothing
    EXPECT_EQ(r.CountOf("Stop"), 1);
    recorder->log.clear();
    p.Pause();  // disabled: the reader pauses, nobody is told
    EXPECT_EQ(r.CountOf("Pause"), 2);
    p.Resume();  // always told
    EXPECT_EQ(recorder->Log("V"), (std::vector<std::string>{"Resume"}));
    EXPECT_EQ(recorder->Log("A"), (std::vector<std::string>{"Resume"}));

    recorder->log.clear();
    recorder->video->Notify(MakeOperation<TNXQueryStreamOperation>());
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"V Ignore", "A Ignore"}));
    // A start request from downstream starts the same open reader again.
    recorder->audio->Notify(MakeOperation<TNXStartSampleRateOperation>(0, 0.0));
    EXPECT_EQ(r.CountOf("Start"), 2);
    EXPECT_EQ(r.CountOf("Open"), 1);
    recorder->video->Notify(MakeOperation<TNXStopOperation>());
    EXPECT_EQ(r.CountOf("Stop"), 2);
}

TEST_F(PlayerTest, AFailedStartStopsTheReaderAndEnabledReadsFalse) {
    startResult = E_FAIL;
    TKXASFPlayer& p = Make();
    p.SetPaused(true);
    p.SetEnabled(true);
    EXPECT_FALSE(p.GetEnabled());
    std::vector<std::string> calls;
    for (auto& c : Fake().Calls()) calls.push_back(c.Name);
    // The failed start stops the reader; the setter, finding Enabled false
    // again, stops it once more.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
              (std::vector<std::string>{"Start", "Pause", "Stop", "Stop"}));
    EXPECT_TRUE(recorder->Log("V").empty());
}

TEST_F(PlayerTest, FileNameChangeWhilePlayingSwitchesToTheNewFile) {
    TKXASFPlayer& p = Make("first.wmv");
    p.SetEnabled(true);
    p.SetFileName("second.wmv");
    ASSERT_EQ(fakes.size(), 2u);
    EXPECT_EQ(Fake(0).CountOf("Close"), 1);
    EXPECT_EQ(Fake(1).Calls()[0].Url, u"second.wmv");
    EXPECT_EQ(Fake(1).CountOf("Start"), 1);
    EXPECT_TRUE(p.GetEnabled());
    // A status of the closed reader reaches nobody.
    EXPECT_FALSE(Fake(0).Status(WMT_OPENED));
}

// ---- statuses ------------------------------------------------------------------

TEST_F(PlayerTest, StatusesReachTheApplicationOnlyFromTheMainLoopInOrder) {
    statusesOnOpen = {WMT_CONNECTING, WMT_LOCATING, WMT_OPENED};
    TKXASFPlayer& p = Make();
    p.SetEnabled(true);
    Fake().Status(WMT_STARTED);
    Fake().Status(WMT_STATUS(0x100 | WMT_EOF));  // only the low byte counts
    EXPECT_TRUE(relayed.empty());
    QSProcessMainThreadQueue();
    EXPECT_EQ(relayed, (std::vector<TKXASFPlayerStatus>{apsConnecting, apsLocating, apsOpened,
                                                         apsStarted, apsEndOfFile}));
    // The end of the file changes nothing: still started.
    EXPECT_TRUE(p.GetEnabled());
}

// A reader that timed out and speaks up later decides nothing: the next
// opening waits for its own reader's verdict.
TEST_F(PlayerTest, ALateStatusFromATimedOutReaderNeverDecidesTheNextOpen) {
    statusesOnOpen = {};
    TKXASFPlayer& p = Make();
    p.SetTimeout(0);
    p.SetEnabled(true);
    EXPECT_FALSE(p.GetEnabled());
    TWMFakeReader& stale = Fake(0);
    stale.Status(WMT_OPENED);  // closed at the timeout: goes nowhere
    // The next reader answers late too; the stale verdict must not count.
    p.SetEnabled(true);
    EXPECT_FALSE(p.GetEnabled());
    ASSERT_EQ(fakes.size(), 2u);
    EXPECT_EQ(Fake(1).CountOf("GetOutputCount"), 0);
    EXPECT_EQ(stale.CountOf("GetOutputCount"), 0);
}

// ---- credentials -----------------------------------------------------------------

TEST_F(PlayerTest, CredentialsAreCutToEachBufferAndStayTerminated) {
    TKXASFPlayer& p = Make();
    p.Credentials()->SetUserName("viewer");
    p.Credentials()->SetPassword("pa55word");
    p.SetEnabled(true);
    struct {
        DWORD userCap, passCap;
        std::u16string user, pass;
    } cases[] = {
        {0, 0, u"", u""}, {1, 1, u"", u""},         {7, 9, u"viewer", u"pa55word"},
        {4, 3, u"vie", u"pa"}, {64, 64, u"viewer", u"pa55word"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.userCap);
        std::u16string user, pass;
        std::vector<char16_t> raw;
        ASSERT_TRUE(Fake().AskCredentials(c.userCap, c.passCap, &user, &pass, &raw));
        EXPECT_EQ(user, c.user);
        EXPECT_EQ(pass, c.pass);
        for (DWORD i = DWORD(c.pass.size()); i < c.passCap; ++i) EXPECT_EQ(raw[i], u'\0');
    }
}

TEST_F(PlayerTest, FormFilesReadThePasswordButNeverWriteIt) {
    RegisterClass(TKXASFPlayer::StaticClass());
    const std::string text =
        "object Player1: TKXASFPlayer\n"
        "  Enabled = False\n"
        "  FileName = 'http://example.com/live.asf'\n"
        "  Credentials.UserName = 'viewer'\n"
        "  Credentials.Password = 'hunter2'\n"
        "  Timeout = 5000\n"
        "  Paused = False\n"
        "end\n";
    TOwned<TComponent> root = ReadComponentText(text);
    auto* p = dynamic_cast<TKXASFPlayer*>(root.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Credentials()->GetPassword(), "hunter2");
    EXPECT_EQ(p->GetTimeout(), 5000);
    const std::string saved = WriteComponentText(*p);
    EXPECT_NE(saved.find("Credentials.UserName = 'viewer'"), std::string::npos);
    EXPECT_NE(saved.find("FileName = 'http://example.com/live.asf'"), std::string::npos);
    EXPECT_NE(saved.find("Paused = False"), std::string::npos);
    EXPECT_EQ(saved.find("hunter2"), std::string::npos);
    EXPECT_EQ(saved.find("Password"), std::string::npos);
    EXPECT_TRUE(fakes.empty());  // loaded disabled: nothing opened
}

// ---- delivery -------------------------------------------------------------------

TEST_F(PlayerTest, DeliveryFramesAudioBlocksAndOneResumeAfterTheThird) {
    TKXASFPlayer& p = Make();
    p.SetEnabled(true);
    recorder->log.clear();
    TWMFakeReader& r = Fake();
    std::vector<uint8_t> frame(LineStepOf(64, vfRGB24) * 48);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7);
    ASSERT_TRUE(r.Sample(0, 1000, 400000, frame));
    std::vector<uint8_t> block(4096 + 3, 0x11);  // 1024 stereo 16-bit frames and a stray tail
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(r.Sample(1, 2000 + i * 232199, 232199, block));
    r.Sample(1, 0, 1, block, true);  // data that cannot be had is dropped
    r.Sample(7, 0, 1, block);        // an output not selected is ignored
    while (p.RunDelivery()) {
    }
    EXPECT_EQ(recorder->Log("V"), (std::vector<std::string>{"Buffer"}));
    EXPECT_EQ(recorder->Log("A"), (std::vector<std::string>{"Buffer", "Buffer", "Buffer", "Resume",
                                                             "Buffer", "Buffer"}));
    ASSERT_EQ(recorder->frames.size(), 1u);
    const IKXImageBuffer& f = recorder->frames[0];
    EXPECT_EQ(f->Width(), 64);
    EXPECT_EQ(f->Height(), 48);
    EXPECT_EQ(std::memcmp(f->ReadPixels(), frame.data(), frame.size()), 0);
    EXPECT_EQ(f->TimeStamp.Begin, 1000);
    EXPECT_EQ(f->TimeStamp.End, 401000);
    ASSERT_EQ(recorder->blocks.size(), 5u);
    EXPECT_EQ(recorder->blocks[0]->SampleFrames(), 1024u);
    EXPECT_EQ(recorder->blocks[0]->TimeStamp.Begin, 2000);
    EXPECT_EQ(recorder->blocks[0]->TimeStamp.End, 2000 + 232199);

    // A new start counts its own three buffers.
    p.SetEnabled(false);
    p.SetEnabled(true);
    recorder->log.clear();
    for (int i = 0; i < 3; ++i) r.Sample(1, i, 1, block);
    while (p.RunDelivery()) {
    }
    EXPECT_EQ(recorder->Log("A"),
              (std::vector<std::string>{"Buffer", "Buffer", "Buffer", "Resume"}));
}

// One delivery call sends at most eleven frames and eleven blocks; the rest
// wait for the next call.
TEST_F(PlayerTest, OneDeliveryCallMakesAtMostElevenPasses) {
    TKXASFPlayer& p = Make();
    p.SetEnabled(true);
    std::vector<uint8_t> block(64, 0);
    for (int i = 0; i < 15; ++i) Fake().Sample(1, i, 1, block);
    recorder->log.clear();
    p.RunDelivery();
    EXPECT_EQ(recorder->Log("A").size(), 11u + 1);  // the resume after the third
    EXPECT_EQ(p.PendingAudioBlocks(), 4u);
    while (p.RunDelivery()) {
    }
    EXPECT_EQ(p.PendingAudioBlocks(), 0u);
}

TEST_F(PlayerTest, PumpsChangeNothingOutsideUserClockMode) {
    TKXASFPlayer& p = Make();
    p.SetEnabled(true);
    p.Pump();
    recorder->video->Notify(MakeOperation<TNXMasterPumpOperation>(recorder.get(), 5));
    EXPECT_EQ(Fake().CountOf("DeliverTime"), 0);
    EXPECT_EQ(Fake().CountOf("SetUserProvidedClock(TRUE)"), 0);
    int32_t percent = 0;
    int64_t remaining = 0;
    EXPECT_TRUE(p.GetBufferingState(percent, remaining));
    EXPECT_EQ(percent, 40);
    EXPECT_EQ(remaining, 1234567);
}

// ---- real files, real threads --------------------------------------------------

std::string RealFixture(const std::string& name, const wmf::TWMSampleFileSpec& spec) {
    const std::string path = testing::TempDir() + "kv_player_" + std::to_string(getpid()) + name;
    const std::string err = wmf::WMWriteSampleFile(path, spec);
    EXPECT_EQ(err, "");
    return path;
}

class PlayerThreadTest : public PlayerTest {
protected:
    void SetUp() override {
        manualThreads = false;
        PlayerTest::SetUp();
        // Real readers, as fast as they decode.
        wmf::WMSetReaderFactory([](IWMReader** r) {
            return wmf::WMCreateLibavReader(std::make_shared<wmf::TWMFreeClock>(), r);
        });
    }
};

TEST_F(PlayerThreadTest, PlaysARealFileToItsEnd) {
    wmf::TWMSampleFileSpec spec;
    const std::string path = RealFixture("a.asf", spec);
    TKXASFPlayer& p = Make(path);
    p.SetEnabled(true);
    ASSERT_TRUE(p.GetEnabled());
    ASSERT_TRUE(recorder->WaitFor([&] {
        size_t audio = 0;
        for (auto& b : recorder->blocks) audio += b->SampleFrames();
        return recorder->frames.size() == 25 && audio >= 44100 - 2048;
    }));
    // Each stream is announced before its first buffer; what the pins log
    // ahead of the announcement depends on the threads' timing.
    auto announcedFirst = [](const auto& log, const std::string& want) {
        for (const auto& entry : log) {
            if (entry == want) return true;
            if (entry == "Buffer") return false;
        }
        return false;
    };
    EXPECT_TRUE(announcedFirst(recorder->Log("V"), "StartFrame 160x120 400000"));
    EXPECT_TRUE(announcedFirst(recorder->Log("A"), "StartWave 2/16/44100 tag 65534 rate 2500"));
    for (size_t i = 1; i < recorder->frames.size(); ++i)
        EXPECT_EQ(recorder->frames[i]->TimeStamp.Begin - recorder->frames[i - 1]->TimeStamp.Begin,
                  400000);
}

// Destroying the player, or changing its file, while the reader delivers
// leaves nothing running on freed objects.
TEST_F(PlayerThreadTest, DestructionAndFileNameChangesInTheMiddleOfDeliveryRace) {
    wmf::TWMSampleFileSpec spec;
    spec.Seconds = 2;
    const std::string a = RealFixture("b.asf", spec);
    spec.AudioCodec = "pcm_s16le";
    const std::string b = RealFixture("c.asf", spec);
    for (int round = 0; round < 4; ++round) {
        TKXASFPlayer& p = Make(a);
        p.SetEnabled(true);
        ASSERT_TRUE(recorder->WaitFor([&] { return recorder->frames.size() >= size_t(round * 3); }));
        p.SetFileName(b);
        ASSERT_TRUE(recorder->WaitFor([&] { return recorder->frames.size() > size_t(round * 3); }));
        player.reset();  // in the middle of the second file
        recorder.reset();
    }
}

}  // namespace
}  // namespace kvtest
