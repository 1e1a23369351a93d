// kvmkmedia: writes a short synthetic media file (a moving test pattern and
// a tone) with libavformat, so the demo and the tests need no outside file.
//
//   kvmkmedia [--seconds S] [--size WxH] [--fps N] [--video CODEC|none]
//             [--audio CODEC|none] [--format CONTAINER] FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/wmf/WMSampleFile.h"

int main(int argc, char** argv) {
    wmf::TWMSampleFileSpec spec;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--seconds" && hasValue) {
            spec.Seconds = std::atof(argv[++i]);
        } else if (a == "--size" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &spec.Width, &spec.Height) != 2) path.clear();
        } else if (a == "--fps" && hasValue) {
            spec.FramesPerSecond = std::atoi(argv[++i]);
        } else if (a == "--video" && hasValue) {
            spec.VideoCodec = std::strcmp(argv[++i], "none") ? argv[i] : "";
        } else if (a == "--audio" && hasValue) {
            spec.AudioCodec = std::strcmp(argv[++i], "none") ? argv[i] : "";
        } else if (a == "--format" && hasValue) {
            spec.Container = argv[++i];
        } else if (!a.empty() && a[0] != '-' && path.empty()) {
            path = a;
        } else {
            path.clear();
            break;
        }
    }
    if (path.empty() || spec.Seconds <= 0 || spec.Seconds > 3600 || spec.FramesPerSecond <= 0 ||
        spec.FramesPerSecond > 240 || spec.Width <= 0 || spec.Height <= 0 || spec.Width > 8192 ||
        spec.Height > 8192) {
        std::fprintf(stderr,
                     "usage: kvmkmedia [--seconds S] [--size WxH] [--fps N] [--video CODEC|none] "
                     "[--audio CODEC|none] [--format CONTAINER] FILE\n");
        return 2;
    }
    const std::string err = wmf::WMWriteSampleFile(path, spec);
    if (!err.empty()) {
        std::fprintf(stderr, "kvmkmedia: %s\n", err.c_str());
        return 1;
    }
    return 0;
}
