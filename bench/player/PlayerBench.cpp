// The Windows Media player decoding a 1080p file and delivering every frame
// to a sink that does nothing, beside libavcodec decoding the same file
// directly, in the same run. Both open the file, probe it and decode every
// frame; the player also converts each picture to 24-bit colour and hands it
// through its queue and notify thread to the pin. Prints the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "media/KXASFPlayer.h"
#include "platform/wmf/WMSampleFile.h"

namespace {

using namespace kv;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 50;

const std::string& File1080p() {
    static const std::string path = [] {
        std::string p = "/tmp/kv_player_bench_1080p_" + std::to_string(getpid()) + ".asf";
        wmf::TWMSampleFileSpec spec;
        spec.Width = 1920;
        spec.Height = 1080;
        spec.Seconds = double(kFrames) / spec.FramesPerSecond;
        spec.AudioCodec = "";
        spec.VideoBitRate = 8000000;
        const std::string err = wmf::WMWriteSampleFile(p, spec);
        if (!err.empty()) std::fprintf(stderr, "bench file: %s\n", err.c_str());
        return p;
    }();
    return path;
}

// libavcodec alone: open, probe, decode every frame, as a player would
// without converting or delivering.
double DecodeDirectly(const std::string& path) {
    const auto t0 = Clock::now();
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return 0;
    avformat_find_stream_info(fmt, nullptr);
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[index]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, fmt->streams[index]->codecpar);
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int frames = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(dec, frame) == 0) {
            ++frames;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) >= 0) drain();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (frames != kFrames) std::fprintf(stderr, "direct decode gave %d frames\n", frames);
    return s;
}

class TNullSink : public TComponent {
public:
    explicit TNullSink(TKXASFPlayer& player) : TComponent(nullptr) {
        in_ = new TKXNXImageSinkPin(
            this, [this](TNXPin*, void*, const INXNotifyOperation& op, TNXNotifyState) {
                if (OperationAs<TNXSuppliedBufferOperation>(op)) {
                    std::lock_guard lock(mutex_);
                    ++frames_;
                    cv_.notify_all();
                }
                return TNXNotifyResult{};
            });
        in_->Link(player.OutputPin());
    }
    ~TNullSink() override { TObject::Free(in_); }
    bool WaitFor(int frames) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(60), [&] { return frames_ >= frames; });
    }

private:
    TKXNXImageSinkPin* in_;
    std::mutex mutex_;
    std::condition_variable cv_;
    int frames_ = 0;
};

double PlayThroughThePlayer(const std::string& path) {
    wmf::WMSetReaderFactory([](IWMReader** r) {
        return wmf::WMCreateLibavReader(std::make_shared<wmf::TWMFreeClock>(), r);
    });
    TKXASFPlayer player(nullptr);
    player.SetEnabled(false);
    player.SetFileName(path);
    TNullSink sink(player);
    const auto t0 = Clock::now();
    player.SetEnabled(true);
    const bool all = sink.WaitFor(kFrames);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!all) std::fprintf(stderr, "the player delivered fewer than %d frames\n", kFrames);
    wmf::WMSetReaderFactory({});
    return s;
}

void BM_Player1080pToNullSinkVsLibavcodec(benchmark::State& state) {
    const std::string& path = File1080p();
    double ours = 0, peer = 0;
    for (auto _ : state) {
        // In turn, so that both see the same machine.
        peer += DecodeDirectly(path);
        ours += PlayThroughThePlayer(path);
    }
    const double n = double(state.iterations());
    state.counters["ours_ms_per_frame"] = 1000.0 * ours / n / kFrames;
    state.counters["libavcodec_ms_per_frame"] = 1000.0 * peer / n / kFrames;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
    std::printf("player / libavcodec at 1080p: %.3f (%.2f ms vs %.2f ms a frame)\n",
                peer > 0 ? ours / peer : 0.0, 1000.0 * ours / n / kFrames,
                1000.0 * peer / n / kFrames);
}
BENCHMARK(BM_Player1080pToNullSinkVsLibavcodec)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
