// What libavformat, a reader we did not write, finds in a DV file.
#pragma once

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace kvtest {

struct TDVFileInfo {
    bool opened = false;
    int codec = 0, width = 0, height = 0;  // the video stream
    int rate = 0, channels = 0;            // the audio stream
    int videoPackets = 0;                  // DV frames
};

inline TDVFileInfo ReadDVFile(const std::string& path) {
    TDVFileInfo info;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) != 0) return info;
    info.opened = true;
    avformat_find_stream_info(fmt, nullptr);
    int video = -1;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodecParameters* par = fmt->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            video = int(i);
            info.codec = par->codec_id;
            info.width = par->width;
            info.height = par->height;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            info.rate = par->sample_rate;
            info.channels = par->ch_layout.nb_channels;
        }
    }
    AVPacket* pkt = av_packet_alloc();
    while (pkt && av_read_frame(fmt, pkt) >= 0) {
        info.videoPackets += pkt->stream_index == video;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return info;
}

}  // namespace kvtest
