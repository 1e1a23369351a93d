// The ASF recorder at 1080p beside libavformat and libavcodec called
// directly, in the same run, on the same frames with the same settings
// (WMV2 at 8 Mbit/s and a key frame a second, BGR to 4:2:0 by libswscale's
// bilinear scaler, WMA 2 at 128 kbit/s, the asf muxer with its index): the
// ratio is what our layers (pins, the recorder base, the graph model, the
// push source's copy, the writer) add to the codec's and muxer's own work.
//
//   kv_recorder_bench [--frames N]     (N: frames per measurement, default 50)
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include "media/KXASFLogger.h"
#include "required/Kynovex.h"
#include "required/Sonaric.h"

namespace {

using namespace kv;
using Clock = std::chrono::steady_clock;

constexpr int kW = 1920, kH = 1080, kRate = 44100, kBlock = 1764;  // one 25 fps period of samples
constexpr int kBitRate = 8000000, kAudioBitRate = 128000;

IKXImageBuffer Pattern(unsigned seed) {
    auto f = TKXImageBuffer::Create(kW, kH, vfRGB24);
    uint8_t* p = f->WritePixels();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double d = std::hypot(x - kW / 2.0, y - kH / 2.0);
            uint8_t* q = p + size_t(y) * f->LineStep() + size_t(x) * 3;
            q[0] = uint8_t(128 + 100 * std::sin(d / (12.0 + seed)));
            q[1] = uint8_t((x + 8 * seed) * 255 / kW);
            q[2] = uint8_t(y * 255 / kH);
        }
    return f;
}

std::vector<int16_t> Tone() {
    std::vector<int16_t> t(size_t(kBlock) * 2);
    for (int i = 0; i < kBlock; ++i)
        t[2 * size_t(i)] = t[2 * size_t(i) + 1] =
            int16_t(8000 * std::sin(2 * M_PI * 440 * i / kRate));
    return t;
}

// Through the recorder: a stream of frames and audio blocks, start to stop.
double Ours(const std::vector<IKXImageBuffer>& frames, int count, const std::string& path) {
    TOwned<TComponent> owner(new TComponent(nullptr));
    auto* logger = new TKXASFLogger(owner.get());
    logger->SetFileName(path);
    TXEASFStreams* streams = logger->GetProfile()->GetStreams();
    streams->Clear();
    streams->AddStream("wmv2", 0, 0, 25, 0, kBitRate);
    streams->AddStream("wmav2", 0, 0, 0, 0, kAudioBitRate);
    auto none = [](TNXPin*, void*, const INXNotifyOperation&, TNXNotifyState) {
        return TNXNotifyResult{};
    };
    auto* videoPin = new TKXNXImageSourcePin(owner.get(), none);
    auto* audioPin = new TZQNXAudioSourcePin(owner.get(), none);
    TKXNXImageSourcePin& video = *videoPin;
    TZQNXAudioSourcePin& audio = *audioPin;
    logger->GetInputPin()->Link(videoPin);
    logger->GetAudioInputPin()->Link(audioPin);
    const std::vector<int16_t> tone = Tone();
    TZQWaveFormat wave;
    wave.Channels = 2;
    wave.SamplesPerSec = kRate;
    wave.BitsPerSample = 16;
    const auto start = Clock::now();
    video.Notify(MakeOperation<TNXStartFrameOperation>(kW, kH, 400000, vfRGB24));
    audio.Notify(MakeOperation<TNXStartWaveOperation>(double(kRate), wave));
    for (int i = 0; i < count; ++i) {
        auto block = TZQAudioBuffer::Create(kRate, 16, 2, kBlock);
        std::memcpy(block->Write(), tone.data(), tone.size() * 2);
        audio.SubmitBuffer(block);
        video.SubmitBuffer(frames[size_t(i) % frames.size()]);
    }
    video.Stop();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (logger->FramesRecorded() != count || !logger->GetGraph()->Reports().empty()) {
        std::fprintf(stderr, "the recorder recorded %ld of %d frames\n", logger->FramesRecorded(),
                     count);
        std::exit(1);
    }
    logger->GetInputPin()->Disconnect();
    logger->GetAudioInputPin()->Disconnect();
    TObject::Free(videoPin);
    TObject::Free(audioPin);
    return ms / count;
}

struct TDirect {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* v = nullptr;
    AVCodecContext* a = nullptr;
    AVStream *vs = nullptr, *as = nullptr;
    AVFrame *vf = nullptr, *af = nullptr;
    AVPacket* pkt = nullptr;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    ~TDirect() {
        sws_freeContext(sws);
        av_frame_free(&vf);
        av_frame_free(&af);
        av_packet_free(&pkt);
        avcodec_free_context(&v);
        avcodec_free_context(&a);
        if (fmt) {
            if (fmt->pb) avio_closep(&fmt->pb);
            avformat_free_context(fmt);
        }
    }
    void Drain(AVCodecContext* c, AVStream* s, AVFrame* f) {
        avcodec_send_frame(c, f);
        while (avcodec_receive_packet(c, pkt) == 0) {
            av_packet_rescale_ts(pkt, c->time_base, s->time_base);
            pkt->stream_index = s->index;
            av_interleaved_write_frame(fmt, pkt);
        }
    }
};

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "libav: %s failed\n", what);
    std::exit(1);
}

// The same work with libav alone: convert, encode, mux; start to trailer.
double Direct(const std::vector<IKXImageBuffer>& frames, int count, const std::string& path) {
    const std::vector<int16_t> tone = Tone();
    const auto start = Clock::now();
    TDirect d;
    Check(avformat_alloc_output_context2(&d.fmt, nullptr, "asf", path.c_str()) >= 0, "muxer");
    const AVCodec* venc = avcodec_find_encoder(AV_CODEC_ID_WMV2);
    const AVCodec* aenc = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    d.vs = avformat_new_stream(d.fmt, nullptr);
    d.as = avformat_new_stream(d.fmt, nullptr);
    d.v = avcodec_alloc_context3(venc);
    d.a = avcodec_alloc_context3(aenc);
    d.v->width = kW;
    d.v->height = kH;
    d.v->pix_fmt = AV_PIX_FMT_YUV420P;
    d.v->time_base = AVRational{1, 25};
    d.v->framerate = AVRational{25, 1};
    d.v->gop_size = 25;
    d.v->max_b_frames = 0;
    d.v->bit_rate = kBitRate;
    d.a->sample_fmt = aenc->sample_fmts[0];
    d.a->sample_rate = kRate;
    av_channel_layout_default(&d.a->ch_layout, 2);
    d.a->time_base = AVRational{1, kRate};
    d.a->bit_rate = kAudioBitRate;
    Check(avcodec_open2(d.v, venc, nullptr) >= 0 && avcodec_open2(d.a, aenc, nullptr) >= 0, "open");
    avcodec_parameters_from_context(d.vs->codecpar, d.v);
    avcodec_parameters_from_context(d.as->codecpar, d.a);
    d.vs->time_base = d.v->time_base;
    d.as->time_base = d.a->time_base;
    Check(avio_open(&d.fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0, "file");
    Check(avformat_write_header(d.fmt, nullptr) >= 0, "header");
    d.vf = av_frame_alloc();
    d.af = av_frame_alloc();
    d.pkt = av_packet_alloc();
    d.vf->format = AV_PIX_FMT_YUV420P;
    d.vf->width = kW;
    d.vf->height = kH;
    av_frame_get_buffer(d.vf, 0);
    d.af->format = d.a->sample_fmt;
    d.af->sample_rate = kRate;
    av_channel_layout_copy(&d.af->ch_layout, &d.a->ch_layout);
    d.af->nb_samples = d.a->frame_size;
    av_frame_get_buffer(d.af, 0);
    d.sws = sws_getContext(kW, kH, AV_PIX_FMT_BGR24, kW, kH, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                           nullptr, nullptr, nullptr);
    int64_t samples = 0, audioPts = 0;
    for (int i = 0; i < count; ++i) {
        // The tone, as planar floats, a whole encoder frame at a time.
        samples += kBlock;
        while (samples - audioPts >= d.a->frame_size) {
            av_frame_make_writable(d.af);
            for (int ch = 0; ch < 2; ++ch) {
                auto* out = reinterpret_cast<float*>(d.af->data[ch]);
                for (int k = 0; k < d.a->frame_size; ++k)
                    out[k] = float(tone[2 * size_t((audioPts + k) % kBlock)]) / 32768.0f;
            }
            d.af->pts = audioPts;
            audioPts += d.a->frame_size;
            d.Drain(d.a, d.as, d.af);
        }
        const TKXImageBuffer& f = *frames[size_t(i) % frames.size()];
        av_frame_make_writable(d.vf);
        const uint8_t* src[4] = {f.ReadPixels(), nullptr, nullptr, nullptr};
        const int lines[4] = {f.LineStep(), 0, 0, 0};
        sws_scale(d.sws, src, lines, 0, kH, d.vf->data, d.vf->linesize);
        d.vf->pts = i;
        d.Drain(d.v, d.vs, d.vf);
    }
    d.Drain(d.a, d.as, nullptr);
    d.Drain(d.v, d.vs, nullptr);
    Check(av_write_trailer(d.fmt) >= 0, "trailer");
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / count;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 50;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--frames") count = std::max(1, std::atoi(argv[i + 1]));
    std::vector<IKXImageBuffer> frames;
    for (unsigned s = 0; s < 4; ++s) frames.push_back(Pattern(s));
    const std::string dir = "/tmp/kv_recorder_bench_" + std::to_string(getpid());
    const std::string ours = dir + "_ours.asf", direct = dir + "_libav.asf";
    Ours(frames, 5, ours);  // warms the encoders' tables and the page cache
    Direct(frames, 5, direct);
    double bestOurs = 1e300, bestDirect = 1e300;
    for (int round = 0; round < 3; ++round) {
        bestOurs = std::min(bestOurs, Ours(frames, count, ours));
        bestDirect = std::min(bestDirect, Direct(frames, count, direct));
    }
    std::printf("ASF recording, 1080p WMV2 8 Mbit/s + WMA2, %d frames, best of 3, one core\n",
                count);
    std::printf("%-22s %10s\n", "", "ms/frame");
    std::printf("%-22s %10.2f\n", "recorder", bestOurs);
    std::printf("%-22s %10.2f\n", "libavformat/libavcodec", bestDirect);
    std::printf("ratio %.3f\n", bestOurs / bestDirect);
    std::remove(ours.c_str());
    std::remove(direct.c_str());
    return 0;
}
