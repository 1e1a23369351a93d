// The video buffer queue: what a push makes of the bytes, and that the
// producer is never left waiting.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/kynovex/KXVideoBufferQueue.h"

namespace {

using namespace kx;

TEST(VideoBufferQueue, FramesOfTheSetSizeWhateverTheBytes) {
    TKXVideoBufferQueueThread queue(nullptr);
    queue.SetSize(5, 3, vfRGB24);  // rows of 15 bytes padded to 16
    std::vector<uint8_t> whole(16 * 3), shortRow(20), longer(16 * 3 + 9);
    for (size_t i = 0; i < longer.size(); ++i) whole[i % whole.size()] = longer[i] = uint8_t(i + 1);
    for (size_t i = 0; i < shortRow.size(); ++i) shortRow[i] = 0xAA;
    queue.PushBuffer(whole.data(), whole.size(), 10, 20);
    queue.PushBuffer(shortRow.data(), shortRow.size(), 20, 30);
    queue.PushBuffer(longer.data(), longer.size(), 30, 40);
    queue.PushBuffer(nullptr, 0, 40, 50);  // nothing to make a frame of
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue.Event().WaitFor(0));  // one setting a push
    EXPECT_FALSE(queue.Event().WaitFor(0));
    ASSERT_EQ(queue.Count(), 3u);
    IKXImageBuffer a = queue.Get(), b = queue.Get(), c = queue.Get();
    EXPECT_EQ(queue.Get(), nullptr);
    EXPECT_EQ(a->Width(), 5);
    EXPECT_EQ(a->TimeStamp.Begin, 10);
    EXPECT_EQ(a->TimeStamp.End, 20);
    EXPECT_EQ(std::memcmp(a->ReadPixels(), whole.data(), whole.size()), 0);
    // Short: what there is, then black.
    EXPECT_EQ(b->ReadPixels()[19], 0xAA);
    EXPECT_EQ(b->ReadPixels()[20], 0);
    EXPECT_EQ(b->ReadPixels()[47], 0);
    EXPECT_EQ(std::memcmp(c->ReadPixels(), longer.data(), 48), 0);
}

// A producer pushing into a full queue that nobody empties is held back
// only briefly, and a terminated queue drops at once: neither waits forever.
TEST(VideoBufferQueueThread, AFullOrTerminatedQueueNeverHoldsTheProducer) {
    TKXVideoBufferQueueThread queue(nullptr, 2);
    queue.SetSize(2, 2, vfRGB24);
    std::vector<uint8_t> bytes(16, 1);
    std::thread producer([&] {
        for (int i = 0; i < 4; ++i) {
            queue.PushBuffer(bytes.data(), bytes.size(), i, i + 1);
            queue.Event().WaitFor();
        }
        queue.Terminate();
        queue.PushBuffer(bytes.data(), bytes.size(), 9, 10);
        queue.Event().WaitFor();
    });
    producer.join();
    ASSERT_EQ(queue.Count(), 2u);
    EXPECT_EQ(queue.Get()->TimeStamp.Begin, 2);  // the oldest gave way
    EXPECT_EQ(queue.Get()->TimeStamp.Begin, 3);
}

}  // namespace
