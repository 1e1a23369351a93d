#include "platform/com/FaultPlan.h"

#include <atomic>
#include <cassert>

namespace win {

namespace {
std::atomic<TFaultPlan*> g_plan{nullptr};
std::mutex g_planMutex;  // keeps a plan alive while it is consulted
}  // namespace

TFaultPlan::TFaultPlan() {
    std::lock_guard lock(g_planMutex);
    assert(g_plan.load() == nullptr && "one fault plan at a time");
    g_plan.store(this);
}

TFaultPlan::~TFaultPlan() {
    std::lock_guard lock(g_planMutex);
    if (g_plan.load() == this) g_plan.store(nullptr);
}

void TFaultPlan::Fail(const std::string& site, int nth, HRESULT hr) {
    std::lock_guard lock(mutex_);
    rules_.emplace(site, Rule{nth, hr});
}

int TFaultPlan::Calls(const std::string& site) const {
    std::lock_guard lock(mutex_);
    auto it = calls_.find(site);
    return it == calls_.end() ? 0 : it->second;
}

std::vector<std::string> TFaultPlan::SitesSeen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

int TFaultPlan::Fired() const {
    std::lock_guard lock(mutex_);
    return fired_;
}

bool TFaultPlan::Consult(const std::string& site, const std::string& detail, HRESULT* hr) {
    std::lock_guard lock(mutex_);
    const std::string full = detail.empty() ? site : site + ":" + detail;
    auto count = [&](const std::string& key) {
        auto [it, added] = calls_.emplace(key, 0);
        if (added) seen_.push_back(key);
        return ++it->second;
    };
    int nSite = count(site);
    int nFull = detail.empty() ? nSite : count(full);
    auto match = [&](const std::string& key, int n) {
        auto range = rules_.equal_range(key);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second.nth == 0 || it->second.nth == n) {
                *hr = it->second.hr;
                ++fired_;
                return true;
            }
        }
        return false;
    };
    if (!detail.empty() && match(full, nFull)) return true;
    return match(site, nSite);
}

bool FaultPlanned(const char* site, const std::string& detail, HRESULT* hr) {
    if (g_plan.load(std::memory_order_relaxed) == nullptr) return false;
    std::lock_guard lock(g_planMutex);
    TFaultPlan* plan = g_plan.load();
    if (!plan) return false;
    HRESULT dummy;
    return plan->Consult(site, detail, hr ? hr : &dummy);
}

}  // namespace win
