// The media reader on arbitrary bytes: whatever the file holds, opening and
// playing it ends in a status, without a crash, a hang or a leak.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/wmf/AVReader.h"

namespace {

class TEvents : public wmf::IAVReaderEvents {
public:
    void OnStatus(int status, int32_t) override {
        std::lock_guard lock(mutex);
        if (status == wmf::avsOpened) opened = true;
        if (status == wmf::avsError || status == wmf::avsEndOfFile) ended = true;
        cv.notify_all();
    }
    void OnSample(uint32_t, int64_t, int64_t, const uint8_t* data, size_t size) override {
        // Touch every byte so that an undersized buffer shows under ASan.
        unsigned sum = 0;
        for (size_t i = 0; i < size; ++i) sum += data[i];
        checksum += sum;
    }
    bool OnCredentials(const std::u16string&, const std::u16string&, char16_t*, uint32_t,
                       char16_t*, uint32_t) override {
        return false;
    }
    bool Wait(bool& flag) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return flag || ended; });
    }
    std::mutex mutex;
    std::condition_variable cv;
    bool opened = false, ended = false;
    unsigned checksum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (wmf::AVSetLogSink(nullptr, -8), true);  // libav says nothing
    (void)quiet;
    static const std::string path =
        "/tmp/kv_wmf_fuzz_" + std::to_string(getpid()) + ".bin";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    TEvents events;
    {
        wmf::TAVReader reader(events, std::make_shared<wmf::TWMFreeClock>());
        if (reader.Open(path) == 0 && events.Wait(events.opened) && events.opened &&
            reader.Start() == 0) {
            bool never = false;
            events.Wait(never);
        }
    }
    return 0;
}
