// A locked first-in, first-out store of operations.
#pragma once

#include <deque>
#include <functional>

#include "platform/nexolink/NXObject.h"
#include "platform/nexolink/NXOperations.h"

namespace qs {

class TQSOperationList {
public:
    // Guarded by lock's lock object (shared), or a lock of its own.
    explicit TQSOperationList(nx::TNXObject* lock = nullptr);

    // Appends operation and returns the count afterwards. With newestOnly
    // the list holds just this operation afterwards, so the backlog of a
    // stream that must not queue cannot grow.
    int Push(const nx::INXNotifyOperation& operation, bool newestOnly);
    // Returns an operation to the head.
    void PushBack(const nx::INXNotifyOperation& operation);
    // The oldest operation, removed; nullptr when empty.
    nx::INXNotifyOperation Pop();
    // The oldest operation, kept; nullptr when empty.
    nx::INXNotifyOperation Peek() const;
    int ItemsCount() const;
    void Clear();
    // Removes the oldest operation for which match is true; false when none is.
    bool RemoveOldest(const std::function<bool(const nx::INXNotifyOperation&)>& match);
    // Replaces each operation by what replace returns for it (the same one to keep it).
    void ReplaceEach(
        const std::function<nx::INXNotifyOperation(const nx::INXNotifyOperation&)>& replace);

    // Holds the list's lock across several calls.
    void Lock() { held_.push_back(lock_->WriteLock()); }
    void Unlock() {
        if (!held_.empty()) held_.pop_back();
    }

private:
    nx::TNXObject own_;
    nx::TNXObject* lock_;
    std::deque<nx::INXNotifyOperation> items_;
    std::vector<nx::INXLockSection> held_;
};

}  // namespace qs
