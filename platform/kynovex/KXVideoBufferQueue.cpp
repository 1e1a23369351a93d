#include "platform/kynovex/KXVideoBufferQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace kx {

void TKXEvent::SetEvent() {
    {
        std::lock_guard lock(mutex_);
        ++set_;
    }
    cv_.notify_one();
}

bool TKXEvent::WaitFor(int64_t ms) {
    std::unique_lock lock(mutex_);
    if (ms < 0) {
        cv_.wait(lock, [&] { return set_ > 0; });
    } else if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return set_ > 0; })) {
        return false;
    }
    --set_;
    return true;
}

TKXVideoBufferQueueThread::TKXVideoBufferQueueThread(qs::TQSNotifyThread* notify, size_t capacity)
    : notify_(notify), capacity_(std::max<size_t>(capacity, 1)) {}

TKXVideoBufferQueueThread::~TKXVideoBufferQueueThread() {
    Terminate();
    // Ends the consumer's thread: after this no delivery runs.
    vcl::TObject::Free(notify_);
}

void TKXVideoBufferQueueThread::SetSize(int width, int height, TKXVideoFormat format) {
    std::lock_guard lock(mutex_);
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    format_ = format;
}

void TKXVideoBufferQueueThread::PushBuffer(const void* data, size_t size, int64_t start,
                                           int64_t stop) {
    int width, height;
    TKXVideoFormat format;
    bool terminated;
    {
        std::lock_guard lock(mutex_);
        width = width_;
        height = height_;
        format = format_;
        terminated = terminated_;
    }
    IKXImageBuffer frame;
    if (!terminated && width > 0 && height > 0 && data) {
        try {
            frame = TKXImageBuffer::Create(width, height, format);
            const size_t row = size_t(LineStepOf(width, format));
            const size_t copy = std::min(size, row * size_t(height));
            uint8_t* pixels = frame->WritePixels();
            // Frame rows are padded to 4 bytes like the bytes given, and
            // LineStep is that padding: one copy, then black for what is short.
            std::memcpy(pixels, data, copy);
            std::memset(pixels + copy, 0, frame->GetSize() - copy);
            frame->TimeStamp = {true, start, stop};
        } catch (const std::exception&) {
            frame.reset();  // a size that does not fit in memory: dropped
        }
    }
    bool queued = false;
    if (frame) {
        std::unique_lock lock(mutex_);
        room_.wait_for(lock, std::chrono::milliseconds(250),
                       [&] { return terminated_ || frames_.size() < capacity_; });
        if (!terminated_) {
            if (frames_.size() >= capacity_) frames_.pop_front();
            frames_.push_back(std::move(frame));
            queued = true;
        }
    }
    event_.SetEvent();
    if (queued && notify_) notify_->Notify();
}

IKXImageBuffer TKXVideoBufferQueueThread::Get() {
    IKXImageBuffer frame;
    {
        std::lock_guard lock(mutex_);
        if (frames_.empty()) return nullptr;
        frame = std::move(frames_.front());
        frames_.pop_front();
    }
    room_.notify_all();
    return frame;
}

size_t TKXVideoBufferQueueThread::Count() const {
    std::lock_guard lock(mutex_);
    return frames_.size();
}

void TKXVideoBufferQueueThread::Terminate() {
    {
        std::lock_guard lock(mutex_);
        terminated_ = true;
    }
    room_.notify_all();
    event_.SetEvent();
}

}  // namespace kx
