#include "platform/sonaric/DSBufferQueue.h"

#include <cstring>

namespace zq {

TKXDSBufferQueue::~TKXDSBufferQueue() {
    for (TKXDSBufferBlock* b : blocks_) delete b;
}

void TKXDSBufferQueue::Add(int64_t start, int64_t stop, const void* data, size_t size) {
    auto* block = new TKXDSBufferBlock{start, stop, std::vector<uint8_t>(size)};
    if (size) std::memcpy(block->Data.data(), data, size);
    std::lock_guard lock(mutex_);
    blocks_.push_back(block);
}

TKXDSBufferBlock* TKXDSBufferQueue::Get() {
    std::lock_guard lock(mutex_);
    if (blocks_.empty()) return nullptr;
    TKXDSBufferBlock* b = blocks_.front();
    blocks_.pop_front();
    return b;
}

void TKXDSBufferQueue::DestroyBlock(TKXDSBufferBlock* block) { delete block; }

size_t TKXDSBufferQueue::Count() const {
    std::lock_guard lock(mutex_);
    return blocks_.size();
}

}  // namespace zq
