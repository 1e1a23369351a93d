// Writes a short synthetic media file with libavformat: a moving test
// pattern and a tone, in any container and with any encoders this machine's
// FFmpeg has. Tests, benchmarks and the demo make their inputs with it, so
// nothing has to come from outside.
#pragma once

#include <string>

namespace wmf {

struct TWMSampleFileSpec {
    std::string Container = "asf";
    std::string VideoCodec = "wmv2";  // empty: no video stream
    std::string AudioCodec = "wmav2";  // empty: no audio stream
    int Width = 160;
    int Height = 120;
    int FramesPerSecond = 25;
    double Seconds = 1.0;
    int SampleRate = 44100;
    int Channels = 2;
    int VideoBitRate = 400000;
};

// Returns an empty string on success, otherwise what failed.
std::string WMWriteSampleFile(const std::string& path, const TWMSampleFileSpec& spec);

}  // namespace wmf
