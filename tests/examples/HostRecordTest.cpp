// The recording example run by the host program itself: the test pattern
// and a tone go into an ASF file that an independent reader agrees with.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/AsfProbe.h"

namespace {

TEST(HostRecord, RecordExampleWritesThePatternAndToneToAnIndexedAsfFile) {
    const std::string path =
        testing::TempDir() + "kv_host_record_" + std::to_string(getpid()) + ".asf";
    const std::string command = std::string("'") + KV_HOST_PATH +
                                "' --frames 60 --set 'Recorder.FileName=" + path + "' '" +
                                KV_SOURCE_DIR + "/examples/record.kvf' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto f = kvtest::ProbeFile(path);
    ASSERT_TRUE(f.Opened);
    EXPECT_EQ(f.Streams, 2);
    EXPECT_EQ(f.Video.Codec, AV_CODEC_ID_WMV2);
    EXPECT_EQ(f.Video.Width, 320);
    EXPECT_EQ(f.Video.Height, 240);
    EXPECT_GE(f.Video.Frames, 60);
    EXPECT_EQ(f.Audio.Codec, AV_CODEC_ID_WMAV2);
    EXPECT_EQ(f.Audio.SampleRate, 44100);
    // The tone keeps step with the frames: one period of samples each.
    EXPECT_NEAR(double(f.Audio.Samples), double(f.Video.Frames) * 1764, 4096);
    EXPECT_TRUE(f.IndexObject);
    std::remove(path.c_str());
}

}  // namespace
