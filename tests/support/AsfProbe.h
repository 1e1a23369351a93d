// What an independent reader (libavformat and libavcodec) finds in a media
// file: its streams, codecs, sizes, decoded frame and sample counts, and
// whether the file carries a frame index that the demuxer can use.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace kvtest {

struct TProbedStream {
    bool Present = false;
    AVCodecID Codec = AV_CODEC_ID_NONE;
    int Width = 0, Height = 0;         // video
    int SampleRate = 0, Channels = 0;  // audio
    int64_t Frames = 0;                // video frames decoded
    int64_t Samples = 0;               // audio samples decoded (per channel)
    double FirstPixelLuma = -1;        // mean luma of the first decoded frame's top-left 8x8
};

struct TProbedFile {
    bool Opened = false;
    std::string Format;
    int Streams = 0;
    double Seconds = 0;
    TProbedStream Video, Audio;
    bool IndexObject = false;  // the ASF simple index object is in the bytes
    int IndexEntries = 0;      // entries the demuxer built from it for the video stream
};

// The ASF simple index object's GUID as it is stored.
inline bool HasAsfSimpleIndex(const std::string& path) {
    static const unsigned char guid[16] = {0x90, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11,
                                           0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB};
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    for (size_t i = 0; i + 16 <= bytes.size(); ++i)
        if (std::equal(guid, guid + 16, bytes.begin() + long(i))) return true;
    return false;
}

inline void DecodeStream(AVFormatContext* fmt, int index, TProbedStream* out) {
    AVStream* st = fmt->streams[index];
    const AVCodec* dec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* c = dec ? avcodec_alloc_context3(dec) : nullptr;
    if (!c) return;
    avcodec_parameters_to_context(c, st->codecpar);
    if (avcodec_open2(c, dec, nullptr) < 0) {
        avcodec_free_context(&c);
        return;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BACKWARD);
    auto drain = [&] {
        while (avcodec_receive_frame(c, frame) == 0) {
            if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                if (out->Frames++ == 0 && frame->data[0]) {
                    double sum = 0;
                    for (int y = 0; y < 8 && y < frame->height; ++y)
                        for (int x = 0; x < 8 && x < frame->width; ++x)
                            sum += frame->data[0][y * frame->linesize[0] + x];
                    out->FirstPixelLuma = sum / 64;
                }
            } else {
                out->Samples += frame->nb_samples;
            }
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == index && avcodec_send_packet(c, pkt) >= 0) drain();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(c, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&c);
}

inline TProbedFile ProbeFile(const std::string& path) {
    TProbedFile f;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return f;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        avformat_close_input(&fmt);
        return f;
    }
    f.Opened = true;
    f.Format = fmt->iformat->name;
    f.Streams = int(fmt->nb_streams);
    f.Seconds = fmt->duration > 0 ? double(fmt->duration) / AV_TIME_BASE : 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodecParameters* p = fmt->streams[i]->codecpar;
        TProbedStream& s = p->codec_type == AVMEDIA_TYPE_VIDEO ? f.Video : f.Audio;
        if (p->codec_type != AVMEDIA_TYPE_VIDEO && p->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        s.Present = true;
        s.Codec = p->codec_id;
        s.Width = p->width;
        s.Height = p->height;
        s.SampleRate = p->sample_rate;
        s.Channels = p->ch_layout.nb_channels;
        DecodeStream(fmt, int(i), &s);
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            // A seek makes the demuxer read the index object, when there is one.
            const int64_t second = av_rescale_q(1, AVRational{1, 1}, fmt->streams[i]->time_base);
            av_seek_frame(fmt, int(i), second, AVSEEK_FLAG_BACKWARD);
            f.IndexEntries = avformat_index_get_entries_count(fmt->streams[i]);
        }
    }
    avformat_close_input(&fmt);
    f.IndexObject = HasAsfSimpleIndex(path);
    return f;
}

}  // namespace kvtest
