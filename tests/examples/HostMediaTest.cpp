#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "examples/host/Host.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

std::string TempDir(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / ("kvhost-media-" + std::string(name) + "-" +
                                                         std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

int RunExample(const std::string& form, std::vector<std::string> settings, int64_t frames,
        std::string* errors) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    kvhost::THostOptions options;
    options.formFile = std::string(KV_EXAMPLES_DIR) + "/" + form;
    options.frames = frames;
    options.settings = std::move(settings);
    std::ostringstream out, err;
    const int rc = kvhost::RunHost(options, out, err);
    *errors = err.str();
    return rc;
}

// The DV example through the host: libavformat reads back PAL DV with its
// tone as 48 kHz stereo PCM, one DV frame per frame shown.
TEST(HostMedia, DVExampleWritesADVFileThatLibavformatReads) {
    const std::string path = TempDir("dv") + "/demo.dv";
    std::string errors;
    ASSERT_EQ(RunExample("dv.kvf", {"File.FileName=" + path}, 25, &errors), 0) << errors;
    AVFormatContext* fmt = nullptr;
    ASSERT_EQ(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(fmt, nullptr), 0);
    int video = -1, audio = -1;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodecParameters* par = fmt->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) video = int(i);
        if (par->codec_type == AVMEDIA_TYPE_AUDIO) audio = int(i);
    }
    ASSERT_GE(video, 0);
    ASSERT_GE(audio, 0);
    EXPECT_EQ(fmt->streams[video]->codecpar->codec_id, AV_CODEC_ID_DVVIDEO);
    EXPECT_EQ(fmt->streams[video]->codecpar->width, 720);
    EXPECT_EQ(fmt->streams[video]->codecpar->height, 576);
    EXPECT_EQ(fmt->streams[audio]->codecpar->sample_rate, 48000);
    EXPECT_EQ(fmt->streams[audio]->codecpar->ch_layout.nb_channels, 2);
    int frames = 0;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        frames += pkt->stream_index == video;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    EXPECT_NEAR(frames, 25, 1);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

TEST(HostMedia, WindowExampleShowsItsFramesOffscreen) {
    std::string errors;
    EXPECT_EQ(RunExample("window.kvf", {}, 10, &errors), 0) << errors;
}

TEST(HostMedia, AMissingTransmitDeviceIsReportedByName) {
    std::string errors;
    EXPECT_EQ(RunExample("window.kvf", {"Out1.VideoOutputDevice.DeviceName=No Such Device"}, 10, &errors),
              1);
    EXPECT_NE(errors.find("Out1: Can't open the DV Device."), std::string::npos) << errors;
}

}  // namespace
