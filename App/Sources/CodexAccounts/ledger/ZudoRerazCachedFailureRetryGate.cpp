#include "CodexAccounts/ledger/ZudoRerazCachedFailureRetryGate.hpp"

#include <cmath>
#include <optional>

namespace tessory::app {

namespace {

// Negative zero compares equal to zero, so it counts as a valid uptime.
bool isUsableUptime(double uptime) noexcept { return std::isfinite(uptime) && uptime >= 0; }

std::optional<double> deadlineAfter(double uptime) noexcept {
    const double deadline = uptime + ZudoRerazCachedFailureRetryGate::kRetryDelaySeconds;
    if (!std::isfinite(deadline)) return std::nullopt;
    return deadline;
}

} // namespace

bool ZudoRerazCachedFailureRetryGate::permits(const ZudoRerazCachedFailureKey& key, bool hasDurableWitness,
                                              double uptime) {
    if (!isUsableUptime(uptime)) return false;
    if (!hasDurableWitness) return true;
    if (const auto found = deadlines_.find(key); found != deadlines_.end()) return found->second <= uptime;
    const auto deadline = deadlineAfter(uptime);
    if (!deadline) return false;
    deadlines_.emplace(key, *deadline);
    return false;
}

void ZudoRerazCachedFailureRetryGate::recordFailure(const ZudoRerazCachedFailureKey& key, double uptime) {
    if (!isUsableUptime(uptime)) return;
    const auto deadline = deadlineAfter(uptime);
    if (!deadline) return;
    auto [entry, inserted] = deadlines_.try_emplace(key, *deadline);
    if (!inserted && entry->second < *deadline) entry->second = *deadline;
}

} // namespace tessory::app

std::size_t std::hash<tessory::app::ZudoRerazCachedFailureKey>::operator()(
    const tessory::app::ZudoRerazCachedFailureKey& key) const noexcept {
    std::size_t seed = 0;
    for (const std::string* field : {&key.owner, &key.channel, &key.namespace_, &key.credentialDigest}) {
        seed ^= std::hash<std::string>{}(*field) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}
