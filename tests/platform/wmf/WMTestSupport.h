// Media fixtures made at test time with libavformat, and a recorder of
// everything a reader reports.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/wmf/AVReader.h"
#include "platform/wmf/WMSampleFile.h"

namespace kvtest {

// A file under the test's temporary directory, made once per process.
inline std::string MediaFixture(const std::string& name, const wmf::TWMSampleFileSpec& spec) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const std::string path = testing::TempDir() + "kv_wmf_" + std::to_string(getpid()) + "_" + name;
    std::ifstream probe(path);
    if (!probe) {
        const std::string err = wmf::WMWriteSampleFile(path, spec);
        if (!err.empty()) ADD_FAILURE() << name << ": " << err;
    }
    return path;
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string WriteBytes(const std::string& name, const std::string& bytes) {
    const std::string path = testing::TempDir() + "kv_wmf_" + std::to_string(getpid()) + "_" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

struct TRecordedSample {
    uint32_t Output;
    int64_t Time, Duration;
    size_t Size;
    uint8_t First;
};

class TReaderRecorder : public wmf::IAVReaderEvents {
public:
    void OnStatus(int status, int32_t hr) override {
        if (closed.load()) late++;
        std::lock_guard lock(mutex);
        statuses.push_back(status);
        results.push_back(hr);
        cv.notify_all();
    }
    void OnSample(uint32_t output, int64_t time, int64_t duration, const uint8_t* data,
                  size_t size) override {
        if (closed.load()) late++;
        std::lock_guard lock(mutex);
        samples.push_back({output, time, duration, size, size ? data[0] : uint8_t(0)});
        cv.notify_all();
    }
    bool OnCredentials(const std::u16string& realm, const std::u16string& s, char16_t* user,
                       uint32_t userCapacity, char16_t* password, uint32_t passwordCapacity) override {
        std::lock_guard lock(mutex);
        ++credentialRequests;
        site = s;
        (void)realm;
        if (!giveCredentials) return false;
        for (uint32_t i = 0; i < userName.size() && i + 1 < userCapacity; ++i) user[i] = userName[i];
        for (uint32_t i = 0; i < secret.size() && i + 1 < passwordCapacity; ++i)
            password[i] = secret[i];
        return true;
    }

    // Waits at most 20 s for pred (called under the lock).
    bool WaitFor(const std::function<bool()>& pred) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(20), pred);
    }
    bool WaitForStatus(int status) {
        return WaitFor([&] {
            for (int s : statuses)
                if (s == status) return true;
            return false;
        });
    }
    bool HasStatus(int status) {
        std::lock_guard lock(mutex);
        for (int s : statuses)
            if (s == status) return true;
        return false;
    }
    std::vector<int> Statuses() {
        std::lock_guard lock(mutex);
        return statuses;
    }
    std::vector<TRecordedSample> Samples() {
        std::lock_guard lock(mutex);
        return samples;
    }

    std::mutex mutex;
    std::condition_variable cv;
    std::vector<int> statuses;
    std::vector<int32_t> results;
    std::vector<TRecordedSample> samples;
    int credentialRequests = 0;
    std::u16string site;
    bool giveCredentials = true;
    std::u16string userName = u"viewer";
    std::u16string secret = u"s3cr%t:pw";
    std::atomic<bool> closed{false};
    std::atomic<int> late{0};
};

inline wmf::TWMSampleFileSpec Spec(const std::string& video, const std::string& audio,
                                   double seconds = 1.0) {
    wmf::TWMSampleFileSpec s;
    s.VideoCodec = video;
    s.AudioCodec = audio;
    s.Seconds = seconds;
    return s;
}

}  // namespace kvtest
