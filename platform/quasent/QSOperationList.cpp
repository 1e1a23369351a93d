#include "platform/quasent/QSOperationList.h"

namespace qs {

TQSOperationList::TQSOperationList(nx::TNXObject* lock) : lock_(lock ? lock : &own_) {}

int TQSOperationList::Push(const nx::INXNotifyOperation& operation, bool newestOnly) {
    auto guard = lock_->WriteLock();
    if (newestOnly) items_.clear();
    items_.push_back(operation);
    return static_cast<int>(items_.size());
}

void TQSOperationList::PushBack(const nx::INXNotifyOperation& operation) {
    auto guard = lock_->WriteLock();
    items_.push_front(operation);
}

nx::INXNotifyOperation TQSOperationList::Pop() {
    auto guard = lock_->WriteLock();
    if (items_.empty()) return nullptr;
    auto op = std::move(items_.front());
    items_.pop_front();
    return op;
}

nx::INXNotifyOperation TQSOperationList::Peek() const {
    auto guard = lock_->ReadLock();
    return items_.empty() ? nullptr : items_.front();
}

int TQSOperationList::ItemsCount() const {
    auto guard = lock_->ReadLock();
    return static_cast<int>(items_.size());
}

void TQSOperationList::Clear() {
    auto guard = lock_->WriteLock();
    items_.clear();
}

bool TQSOperationList::RemoveOldest(
    const std::function<bool(const nx::INXNotifyOperation&)>& match) {
    auto guard = lock_->WriteLock();
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (match(*it)) {
            items_.erase(it);
            return true;
        }
    return false;
}

void TQSOperationList::ReplaceEach(
    const std::function<nx::INXNotifyOperation(const nx::INXNotifyOperation&)>& replace) {
    auto guard = lock_->WriteLock();
    for (auto& item : items_) item = replace(item);
}

}  // namespace qs
