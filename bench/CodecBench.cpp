// The video compressor and decompressor at 1080p with FFV1 and MJPG, beside
// libavcodec and libswscale called directly with the same settings on the
// same frames, in the same run: the ratio is what our layers (pins, the
// codec manager, the bitmap rows) add to the codec's own work. The DirectShow
// compressor (its graph, grabber and block queue on top of the same codecs,
// at the default quality, which is the 7500 of the rows above) is measured
// the same way.
//
//   kv_codec_bench [--frames N]     (N: frames per measurement, default 30)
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
#include <libswscale/swscale.h>
}

#include "media/KXDSVideoCompressor.h"
#include "media/KXVideoCompressor.h"
#include "media/KXVideoDecompressor.h"
#include "required/Kynovex.h"

namespace {

using namespace kv;
using Clock = std::chrono::steady_clock;

constexpr int kW = 1920, kH = 1080;

// Rings and a little noise: neither flat nor random.
IKXImageBuffer Pattern(unsigned seed) {
    auto f = TKXImageBuffer::Create(kW, kH, vfRGB24);
    uint8_t* p = f->WritePixels();
    unsigned r = seed * 2654435761u;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double d = std::hypot(x - kW / 2.0, y - kH / 2.0);
            r = r * 1103515245u + 12345u;
            uint8_t* q = p + size_t(y) * f->LineStep() + size_t(x) * 3;
            q[0] = uint8_t(128 + 100 * std::sin(d / (12.0 + seed)) + ((r >> 16) & 7));
            q[1] = uint8_t(x * 255 / kW);
            q[2] = uint8_t(y * 255 / kH);
        }
    return f;
}

// Keeps what reaches a binary or an image input.
class TCollector : public TComponent {
public:
    TCollector()
        : TComponent(nullptr),
          Blocks(new TQSNXBinarySinkPin(this, Keep())),
          Frames(new TKXNXImageSinkPin(this, Keep())) {}
    ~TCollector() override {
        TObject::Free(Blocks);
        TObject::Free(Frames);
    }
    TNXDispatchEvent Keep() {
        return [this](TNXPin*, void*, const INXNotifyOperation& op, TNXNotifyState) {
            if (auto* s = OperationAs<TNXSuppliedBufferOperation>(op)) {
                Last = s->Buffer;
                ++Received;
            }
            else Announcements.push_back(op);
            return TNXNotifyResult{};
        };
    }
    TQSNXBinarySinkPin* Blocks;
    TKXNXImageSinkPin* Frames;
    IQSDataBuffer Last;
    int Received = 0;
    std::vector<INXNotifyOperation> Announcements;
};

// libavcodec and libswscale with the codec manager's settings.
struct TDirect {
    TDirect(AVCodecID id, AVPixelFormat fmt, bool quantised) {
        const AVCodec* enc = avcodec_find_encoder(id);
        e = avcodec_alloc_context3(enc);
        e->width = kW;
        e->height = kH;
        e->pix_fmt = fmt;
        e->time_base = {1, 25};
        e->framerate = {25, 1};
        e->max_b_frames = 0;
        e->thread_count = 1;
        e->gop_size = 1;
        if (id == AV_CODEC_ID_FFV1) e->level = 1;  // tables in the stream, as the codec manager has
        if (quantised) {
            e->flags |= AV_CODEC_FLAG_QSCALE;
            e->global_quality = FF_QP2LAMBDA * 9;
            e->color_range = AVCOL_RANGE_JPEG;
        }
        avcodec_open2(e, enc, nullptr);
        const AVCodec* dec = avcodec_find_decoder(id);
        d = avcodec_alloc_context3(dec);
        d->thread_count = 1;
        d->width = kW;  // FFV1 keeps the size in the container, not the stream
        d->height = kH;
        avcodec_open2(d, dec, nullptr);
        frame = av_frame_alloc();
        frame->format = fmt;
        frame->width = kW;
        frame->height = kH;
        av_frame_get_buffer(frame, 0);
        decoded = av_frame_alloc();
        packet = av_packet_alloc();
        toCodec = sws_getContext(kW, kH, AV_PIX_FMT_BGR24, kW, kH, fmt, SWS_BILINEAR, nullptr,
                                 nullptr, nullptr);
        fromCodec = sws_getContext(kW, kH, fmt, kW, kH, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr,
                                   nullptr, nullptr);
        out.resize(size_t(kW) * 3 * kH);
    }
    ~TDirect() {
        sws_freeContext(toCodec);
        sws_freeContext(fromCodec);
        av_packet_free(&packet);
        av_frame_free(&frame);
        av_frame_free(&decoded);
        avcodec_free_context(&e);
        avcodec_free_context(&d);
    }
    void Compress(const IKXImageBuffer& in) {
        av_frame_make_writable(frame);
        const uint8_t* src[4] = {in->ReadPixels()};
        const int stride[4] = {in->LineStep()};
        sws_scale(toCodec, src, stride, 0, kH, frame->data, frame->linesize);
        frame->quality = e->global_quality;
        avcodec_send_frame(e, frame);
        av_packet_unref(packet);
        avcodec_receive_packet(e, packet);
        block.assign(packet->data, packet->data + packet->size);
    }
    void Decompress() {
        AVPacket* p = av_packet_alloc();
        p->data = packet->data;
        p->size = packet->size;
        avcodec_send_packet(d, p);
        av_packet_free(&p);
        avcodec_receive_frame(d, decoded);
        uint8_t* dst[4] = {out.data()};
        const int stride[4] = {kW * 3};
        sws_scale(fromCodec, decoded->data, decoded->linesize, 0, kH, dst, stride);
        av_frame_unref(decoded);
    }
    AVCodecContext *e, *d;
    AVFrame *frame, *decoded;
    AVPacket* packet;
    SwsContext *toCodec, *fromCodec;
    std::vector<uint8_t> block, out;
};

template <class F>
double MsPerFrame(int frames, F&& f) {
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) f(i);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The DirectShow compressor against libavcodec on the same frames; its notify thread is driven
// here, once per frame, so a block is counted only once it has left the component.
bool DirectShowCompressor(int frames, const IKXImageBuffer (&inputs)[2]) {
    struct Codec {
        const char* prefix;
        AVCodecID id;
        AVPixelFormat fmt;
        bool quantised;
    } codecs[] = {{"FFV1 - ", AV_CODEC_ID_FFV1, AV_PIX_FMT_BGR0, false},
                  {"MJPG - ", AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUV420P, true}};
    std::printf("DirectShow compressor, 1080p, one core: milliseconds a frame\n");
    for (const Codec& c : codecs) {
        std::string name;
        for (auto& n : win::DSRegisterVideoCompressors())
            if (win::ToUtf8(n).rfind(c.prefix, 0) == 0) name = win::ToUtf8(n);
        qs::QSSetManualThreads(true);
        auto coder = MakeOwned<TKXDSVideoCompressor>(nullptr);
        qs::QSSetManualThreads(false);
        auto source = MakeOwned<TDataModule>(nullptr);
        TKXNXImageSourcePin feed(source.get(), [](TNXPin*, void*, const INXNotifyOperation&,
                                                  TNXNotifyState) { return TNXNotifyResult{}; });
        auto collector = MakeOwned<TCollector>();
        coder->GetCompressions()->AddCompressor(name);
        coder->GetInputPin()->Link(&feed);
        collector->Blocks->Link(coder->GetOutputPin());
        feed.Notify(MakeOperation<TNXStartFrameOperation>(kW, kH, 400000, vfRGB24));
        if (name.empty() || coder->CompressorInUse() != name) {
            std::printf("%-5.4s not installed\n", c.prefix);
            continue;
        }
        TDirect direct(c.id, c.fmt, c.quantised);
        std::vector<double> ours, theirs;
        for (int rep = 0; rep < 5; ++rep) {
            const int before = collector->Received;
            ours.push_back(MsPerFrame(frames, [&](int i) {
                feed.SubmitBuffer(inputs[i & 1]);
                coder->NotifyThread()->RunPending();
            }));
            if (collector->Received - before != frames) {
                std::printf("%.4s: %d of %d blocks\n", c.prefix, collector->Received - before,
                            frames);
                return false;
            }
            theirs.push_back(MsPerFrame(frames, [&](int i) { direct.Compress(inputs[i & 1]); }));
        }
        const double o = Median(ours), t = Median(theirs);
        std::printf("%-5.4s %-10s %8.2f %8.2f %7.3f\n", c.prefix, "compress", o, t, o / t);
        feed.Stop();
        feed.Disconnect();
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 30;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--frames") frames = std::max(1, std::atoi(argv[i + 1]));
    const IKXImageBuffer inputs[2] = {Pattern(1), Pattern(2)};

    struct Codec {
        const char* fourCC;
        AVCodecID id;
        AVPixelFormat fmt;
        bool quantised;
    } codecs[] = {{"FFV1", AV_CODEC_ID_FFV1, AV_PIX_FMT_BGR0, false},
                  {"MJPG", AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUV420P, true}};

    std::printf("1080p, one core: milliseconds a frame\n%-5s %-10s %8s %8s %7s\n", "codec",
                "direction", "ours", "libav", "ratio");
    for (const Codec& c : codecs) {
        auto source = MakeOwned<TDataModule>(nullptr);  // owns the feeding pins
        TKXNXImageSourcePin feed(source.get(), [](TNXPin*, void*, const INXNotifyOperation&,
                                                  TNXNotifyState) { return TNXNotifyResult{}; });
        auto coder = MakeOwned<TKXVideoCompressor>(nullptr);
        auto decoder = MakeOwned<TKXVideoDecompressor>(nullptr);
        auto collector = MakeOwned<TCollector>();
        coder->GetCompressions()->AddCodec(KXStringToFOURCC(c.fourCC), 7500);
        coder->GetInputPin()->Link(&feed);
        collector->Blocks->Link(coder->GetOutputPin());
        feed.Notify(MakeOperation<TNXStartFrameOperation>(kW, kH, 400000, vfRGB24));
        if (!coder->CodecOpen()) {
            std::printf("%-5s not installed\n", c.fourCC);
            continue;
        }
        TQSNXBinarySourcePin blocks(source.get(), [](TNXPin*, void*, const INXNotifyOperation&,
                                                     TNXNotifyState) { return TNXNotifyResult{}; });
        decoder->GetInputPin()->Link(&blocks);
        collector->Frames->Link(decoder->GetOutputPin());
        blocks.Notify(collector->Announcements.back());
        TDirect direct(c.id, c.fmt, c.quantised);

        std::vector<double> ours[2], theirs[2];
        for (int rep = 0; rep < 5; ++rep) {
            ours[0].push_back(MsPerFrame(frames, [&](int i) { feed.SubmitBuffer(inputs[i & 1]); }));
            const IQSDataBuffer block = collector->Last;
            theirs[0].push_back(MsPerFrame(frames, [&](int i) { direct.Compress(inputs[i & 1]); }));
            const int before = collector->Received;
            ours[1].push_back(MsPerFrame(frames, [&](int) { blocks.SubmitBuffer(block); }));
            if (collector->Received - before != frames) {
                std::printf("%s: %d of %d blocks decoded\n", c.fourCC, collector->Received - before,
                            frames);
                return 1;
            }
            theirs[1].push_back(MsPerFrame(frames, [&](int) { direct.Decompress(); }));
        }
        const char* names[2] = {"compress", "decompress"};
        for (int k = 0; k < 2; ++k) {
            const double o = Median(ours[k]), t = Median(theirs[k]);
            std::printf("%-5s %-10s %8.2f %8.2f %7.3f\n", c.fourCC, names[k], o, t, o / t);
        }
        feed.Disconnect();
        blocks.Disconnect();
    }
    return DirectShowCompressor(frames, inputs) ? 0 : 1;
}
