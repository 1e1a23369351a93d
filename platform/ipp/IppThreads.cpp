#include "platform/ipp/IppThreads.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

namespace ipp {
namespace {

// A call's bands, on the calling thread's stack for the time of the call.
struct TJob {
    TBandFn fn;
    void* context;
    int first, rows, bands;
    std::atomic<int> next{0};
    std::atomic<int> status{ippStsNoErr};
};

// A place where a call offers its job. `holders` counts the workers that
// may still touch the job; the caller takes the job back out and waits for
// them before its stack frame goes away.
struct alignas(64) TSlot {
    std::atomic<TJob*> job{nullptr};
    std::atomic<int> holders{0};
};

// Runs bands of the job until none is left; true when it ran one.
bool Work(TJob& job) {
    bool ran = false;
    for (int b; (b = job.next.fetch_add(1)) < job.bands;) {
        const long long span = job.rows - job.first;
        const int y0 = job.first + static_cast<int>(span * b / job.bands);
        const int y1 = job.first + static_cast<int>(span * (b + 1) / job.bands);
        const IppStatus s = job.fn(job.context, y0, y1);
        if (s != ippStsNoErr) {
            int expected = ippStsNoErr;
            job.status.compare_exchange_strong(expected, s);
        }
        ran = true;
    }
    return ran;
}

int MachineThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min(n, 256u));
}

class TPool {
public:
    static constexpr int kSlots = 8;

    std::atomic<int> threads{MachineThreads()};

    // Starts workers until there are threads - 1 of them. Workers are never
    // stopped; the ones beyond the current count sleep.
    void EnsureWorkers() {
        const int wanted = threads.load(std::memory_order_relaxed) - 1;
        if (started_.load(std::memory_order_acquire) >= wanted) return;
        std::lock_guard<std::mutex> guard(startLock_);
        for (int i = started_.load(); i < wanted; ++i) {
            try {
                std::thread([this, i] { WorkerMain(i); }).detach();
            } catch (const std::system_error&) {
                break;  // the callers do the work themselves
            }
            started_.store(i + 1, std::memory_order_release);
        }
    }

    IppStatus Run(TJob& job) {
        TSlot* slot = Offer(job);
        if (slot == nullptr) {
            Work(job);
            return static_cast<IppStatus>(job.status.load());
        }
        generation_.fetch_add(1);
        generation_.notify_all();
        Work(job);
        slot->job.store(nullptr);
        for (int h; (h = slot->holders.load()) != 0;) slot->holders.wait(h);
        return static_cast<IppStatus>(job.status.load());
    }

private:
    TSlot* Offer(TJob& job) {
        for (TSlot& slot : slots_) {
            TJob* expected = nullptr;
            if (slot.job.load(std::memory_order_relaxed) == nullptr &&
                slot.job.compare_exchange_strong(expected, &job))
                return &slot;
        }
        return nullptr;
    }

    [[noreturn]] void WorkerMain(int index) {
        for (;;) {
            const unsigned seen = generation_.load();
            bool ran = false;
            if (index < threads.load(std::memory_order_relaxed) - 1)
                for (TSlot& slot : slots_) {
                    slot.holders.fetch_add(1);
                    if (TJob* job = slot.job.load()) ran |= Work(*job);
                    if (slot.holders.fetch_sub(1) == 1) slot.holders.notify_all();
                }
            if (!ran) generation_.wait(seen);
        }
    }

    TSlot slots_[kSlots];
    std::atomic<unsigned> generation_{0};
    std::atomic<int> started_{0};
    std::mutex startLock_;
};

// Never destroyed: workers may still sleep in it while the process exits.
TPool& Pool() {
    static TPool* pool = new TPool;
    return *pool;
}

}  // namespace

int BandsFor(long long pixels, int rows) {
    constexpr long long kMinPixels = 200'000;  // below this the hand-over costs more than it saves
    constexpr int kMinRows = 8;
    const int threads = Pool().threads.load(std::memory_order_relaxed);
    if (threads <= 1 || pixels < kMinPixels || rows < 2 * kMinRows) return 1;
    return std::min(2 * threads, rows / kMinRows);
}

IppStatus RunInBands(int first, int rows, int bands, TBandFn fn, void* context) {
    if (first >= rows) return ippStsNoErr;
    TPool& pool = Pool();
    pool.EnsureWorkers();
    TJob job{fn, context, first, rows, std::max(1, std::min(bands, rows - first))};
    return pool.Run(job);
}

}  // namespace ipp

IppStatus ippSetNumThreads(int numThr) {
    if (numThr <= 0) return ippStsSizeErr;
    ipp::Pool().threads.store(std::min(numThr, 256));
    return ippStsNoErr;
}

IppStatus ippGetNumThreads(int* pNumThr) {
    if (pNumThr == nullptr) return ippStsNullPtrErr;
    *pNumThr = ipp::Pool().threads.load();
    return ippStsNoErr;
}
