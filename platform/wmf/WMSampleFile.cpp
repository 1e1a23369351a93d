#include "platform/wmf/WMSampleFile.h"

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace wmf {

namespace {

struct TEncoder {
    AVStream* Stream = nullptr;
    AVCodecContext* Context = nullptr;
    AVFrame* Frame = nullptr;
    int64_t Next = 0;  // pts of the next frame, in the encoder's time base
    ~TEncoder() {
        avcodec_free_context(&Context);
        av_frame_free(&Frame);
    }
};

std::string AvText(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

int Drain(AVFormatContext* fmt, TEncoder& e, AVFrame* frame) {
    int r = avcodec_send_frame(e.Context, frame);
    if (r < 0) return r;
    AVPacket* pkt = av_packet_alloc();
    while ((r = avcodec_receive_packet(e.Context, pkt)) == 0) {
        av_packet_rescale_ts(pkt, e.Context->time_base, e.Stream->time_base);
        pkt->stream_index = e.Stream->index;
        r = av_interleaved_write_frame(fmt, pkt);
        if (r < 0) break;
    }
    av_packet_free(&pkt);
    return (r == AVERROR(EAGAIN) || r == AVERROR_EOF) ? 0 : r;
}

}  // namespace

std::string WMWriteSampleFile(const std::string& path, const TWMSampleFileSpec& spec) {
    AVFormatContext* fmt = nullptr;
    int r = avformat_alloc_output_context2(&fmt, nullptr, spec.Container.c_str(), path.c_str());
    if (r < 0 || !fmt) return "container " + spec.Container + ": " + AvText(r);
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> owner(fmt, [](AVFormatContext* f) {
        if (f->pb) avio_closep(&f->pb);
        avformat_free_context(f);
    });
    TEncoder video, audio;
    auto open = [&](TEncoder& e, const std::string& name, bool isVideo) -> std::string {
        const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
        if (!codec) return "no encoder " + name;
        e.Stream = avformat_new_stream(fmt, nullptr);
        e.Context = avcodec_alloc_context3(codec);
        e.Frame = av_frame_alloc();
        if (!e.Stream || !e.Context || !e.Frame) return "out of memory";
        AVCodecContext* c = e.Context;
        if (isVideo) {
            c->width = spec.Width;
            c->height = spec.Height;
            c->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
            c->time_base = AVRational{1, spec.FramesPerSecond};
            c->framerate = AVRational{spec.FramesPerSecond, 1};
            c->bit_rate = spec.VideoBitRate;
            c->gop_size = spec.FramesPerSecond;
        } else {
            c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
            c->sample_rate = spec.SampleRate;
            av_channel_layout_default(&c->ch_layout, spec.Channels);
            c->time_base = AVRational{1, spec.SampleRate};
            c->bit_rate = 128000;
        }
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int rr = avcodec_open2(c, codec, nullptr);
        if (rr < 0) return "encoder " + name + ": " + AvText(rr);
        rr = avcodec_parameters_from_context(e.Stream->codecpar, c);
        if (rr < 0) return AvText(rr);
        e.Stream->time_base = c->time_base;
        if (isVideo) {
            e.Stream->avg_frame_rate = c->framerate;
            e.Frame->format = c->pix_fmt;
            e.Frame->width = c->width;
            e.Frame->height = c->height;
        } else {
            e.Frame->format = c->sample_fmt;
            e.Frame->sample_rate = c->sample_rate;
            av_channel_layout_copy(&e.Frame->ch_layout, &c->ch_layout);
            e.Frame->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
        }
        rr = av_frame_get_buffer(e.Frame, 0);
        return rr < 0 ? AvText(rr) : std::string();
    };
    std::string err;
    if (!spec.VideoCodec.empty() && !(err = open(video, spec.VideoCodec, true)).empty()) return err;
    if (!spec.AudioCodec.empty() && !(err = open(audio, spec.AudioCodec, false)).empty()) return err;
    if (!video.Context && !audio.Context) return "no stream to write";
    if (!(fmt->oformat->flags & AVFMT_NOFILE)) {
        r = avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) return "cannot create " + path + ": " + AvText(r);
    }
    r = avformat_write_header(fmt, nullptr);
    if (r < 0) return "header: " + AvText(r);

    const int64_t frames = std::llround(spec.Seconds * spec.FramesPerSecond);
    const int64_t samples = std::llround(spec.Seconds * spec.SampleRate);
    for (;;) {
        // Whichever stream is behind in time writes next.
        const double vt = video.Context ? double(video.Next) / spec.FramesPerSecond : 1e300;
        const double at = audio.Context ? double(audio.Next) / spec.SampleRate : 1e300;
        const bool videoLeft = video.Context && video.Next < frames;
        const bool audioLeft = audio.Context && audio.Next < samples;
        if (!videoLeft && !audioLeft) break;
        if (videoLeft && (!audioLeft || vt <= at)) {
            AVFrame* f = video.Frame;
            if ((r = av_frame_make_writable(f)) < 0) return AvText(r);
            const int n = int(video.Next);
            // A diagonal ramp that moves by two pixels a frame, and a bright
            // bar whose row gives the frame number.
            for (int y = 0; y < f->height; ++y)
                for (int x = 0; x < f->width; ++x) f->data[0][y * f->linesize[0] + x] =
                        uint8_t((x + y + 2 * n) & 0xFF);
            for (int p = 1; p < 3 && f->data[p]; ++p)
                for (int y = 0; y < (f->height + 1) / 2; ++y)
                    for (int x = 0; x < (f->width + 1) / 2; ++x)
                        f->data[p][y * f->linesize[p] + x] = uint8_t(128 + (p == 1 ? n : -n));
            f->pts = video.Next++;
            if ((r = Drain(fmt, video, f)) < 0) return "video: " + AvText(r);
        } else {
            AVFrame* f = audio.Frame;
            if ((r = av_frame_make_writable(f)) < 0) return AvText(r);
            const int count = f->nb_samples;
            const int channels = f->ch_layout.nb_channels;
            for (int i = 0; i < count; ++i) {
                const double v = 0.25 * std::sin(2 * M_PI * 440.0 * double(audio.Next + i) /
                                                 spec.SampleRate);
                for (int ch = 0; ch < channels; ++ch) {
                    switch (f->format) {
                        case AV_SAMPLE_FMT_FLTP:
                            reinterpret_cast<float*>(f->data[ch])[i] = float(v);
                            break;
                        case AV_SAMPLE_FMT_S16P:
                            reinterpret_cast<int16_t*>(f->data[ch])[i] = int16_t(v * 32767);
                            break;
                        case AV_SAMPLE_FMT_S16:
                            reinterpret_cast<int16_t*>(f->data[0])[i * channels + ch] =
                                int16_t(v * 32767);
                            break;
                        case AV_SAMPLE_FMT_FLT:
                            reinterpret_cast<float*>(f->data[0])[i * channels + ch] = float(v);
                            break;
                        default:
                            return "unsupported sample format";
                    }
                }
            }
            f->pts = audio.Next;
            audio.Next += count;
            if ((r = Drain(fmt, audio, f)) < 0) return "audio: " + AvText(r);
        }
    }
    if (video.Context && (r = Drain(fmt, video, nullptr)) < 0) return AvText(r);
    if (audio.Context && (r = Drain(fmt, audio, nullptr)) < 0) return AvText(r);
    r = av_write_trailer(fmt);
    if (r < 0) return "trailer: " + AvText(r);
    return {};
}

}  // namespace wmf
