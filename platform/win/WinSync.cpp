#include "platform/win/WinSync.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace win {

// One lock and one condition for every waitable object: waits on several
// objects at once then need no registration, and the objects are few.
namespace {
std::mutex g_mutex;
std::condition_variable g_changed;
}  // namespace

struct TWinWaitable {
    enum Kind { Event, Semaphore } kind;
    bool manualReset = false;
    bool set = false;
    LONG count = 0;
    LONG maximum = 0;
    bool Ready() const { return kind == Event ? set : count > 0; }
    void Take() {
        if (kind == Event) {
            if (!manualReset) set = false;
        } else {
            --count;
        }
    }
};

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, LPCWSTR) {
    auto* h = new TWinWaitable{TWinWaitable::Event};
    h->manualReset = manualReset != FALSE;
    h->set = initialState != FALSE;
    return h;
}

HANDLE CreateSemaphoreW(void*, LONG initial, LONG maximum, LPCWSTR) {
    if (maximum <= 0 || initial < 0 || initial > maximum) return nullptr;
    auto* h = new TWinWaitable{TWinWaitable::Semaphore};
    h->count = initial;
    h->maximum = maximum;
    return h;
}

BOOL SetEvent(HANDLE h) {
    if (!h || h->kind != TWinWaitable::Event) return FALSE;
    {
        std::lock_guard lock(g_mutex);
        h->set = true;
    }
    g_changed.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE h) {
    if (!h || h->kind != TWinWaitable::Event) return FALSE;
    std::lock_guard lock(g_mutex);
    h->set = false;
    return TRUE;
}

BOOL ReleaseSemaphore(HANDLE h, LONG count, LONG* previous) {
    if (!h || h->kind != TWinWaitable::Semaphore || count <= 0) return FALSE;
    {
        std::lock_guard lock(g_mutex);
        if (previous) *previous = h->count;
        if (count > h->maximum - h->count) return FALSE;
        h->count += count;
    }
    g_changed.notify_all();
    return TRUE;
}

DWORD WaitForMultipleObjects(DWORD n, const HANDLE* handles, BOOL waitAll, DWORD ms) {
    if (n == 0 || n > 64 || !handles) return WAIT_FAILED;
    for (DWORD i = 0; i < n; ++i)
        if (!handles[i]) return WAIT_FAILED;
    std::unique_lock lock(g_mutex);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (waitAll) {
            bool all = true;
            for (DWORD i = 0; i < n; ++i) all = all && handles[i]->Ready();
            if (all) {
                for (DWORD i = 0; i < n; ++i) handles[i]->Take();
                return WAIT_OBJECT_0;
            }
        } else {
            for (DWORD i = 0; i < n; ++i)
                if (handles[i]->Ready()) {
                    handles[i]->Take();
                    return WAIT_OBJECT_0 + i;
                }
        }
        if (ms == 0) return WAIT_TIMEOUT;
        if (ms == INFINITE)
            g_changed.wait(lock);
        else if (g_changed.wait_until(lock, deadline) == std::cv_status::timeout &&
                 std::chrono::steady_clock::now() >= deadline) {
            // one last look, then give up
            for (DWORD i = 0; i < n && !waitAll; ++i)
                if (handles[i]->Ready()) {
                    handles[i]->Take();
                    return WAIT_OBJECT_0 + i;
                }
            return WAIT_TIMEOUT;
        }
    }
}

DWORD WaitForSingleObject(HANDLE h, DWORD ms) {
    return WaitForMultipleObjects(1, &h, FALSE, ms);
}

BOOL CloseHandle(HANDLE h) {
    if (!h) return FALSE;
    std::lock_guard lock(g_mutex);
    delete h;
    return TRUE;
}

}  // namespace win
