// The switching example run by the host program: two generators joined by
// the queued switch, whose active channel a host timer changes, converted
// from 25 to 10 frames a second and written as Y4M; an independent reader
// (ffprobe) reads the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string Capture(const std::string& command) {
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

TEST(SwitchExample, HostWritesTenFramesASecondFromBothGenerators) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kvswitch-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string y4m = (dir / "switch.y4m").string();
    const std::string command = std::string(KV_HOST_PATH) + " --frames 20 --set Recorder.Y4mFile='" +
                                y4m + "' " + KV_EXAMPLES_DIR + "/switch.kvf > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    if (std::system("command -v ffprobe >/dev/null 2>&1") == 0) {
        const std::string probe = Capture(
            "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
            "stream=width,height,r_frame_rate,nb_read_frames -of csv=p=0 '" +
            y4m + "'");
        EXPECT_EQ(probe, "320,240,10/1,20\n");
    }
    // Frames of both channels are in the file: the Jaehne rings average mid
    // grey, the thresholded rings are mostly black.
    std::ifstream in(y4m, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string data = ss.str();
    const size_t header = data.find('\n') + 1;
    const size_t plane = 320 * 240, frame = 6 + 3 * plane;
    ASSERT_EQ((data.size() - header) % frame, 0u);
    std::set<int> means;
    for (size_t at = header; at + frame <= data.size(); at += frame) {
        uint64_t sum = 0;
        for (size_t i = 0; i < plane; ++i) sum += uint8_t(data[at + 6 + i]);
        means.insert(int(sum / plane / 32));  // coarse: blends between channels aside
    }
    EXPECT_GE(means.size(), 2u);
    std::filesystem::remove_all(dir);
}

}  // namespace
