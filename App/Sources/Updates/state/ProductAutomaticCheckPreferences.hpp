#pragma once
// The persisted automatic-check setting and the time of the last check
// request, in the channel's user defaults:
//   "productAutomaticChecks.v1"   Boolean
//   "productUpdateLastRequest.v1" date
//
// Every write is flushed and read back; a write that is not confirmed is
// undone, so the defaults hold exactly what they held before, and the call
// throws `persistence`. A stored value of the wrong type is never overwritten
// by a read: the reading calls throw `invalidPreference` and leave it.
//
// Holds no lock: one caller at a time (the coordinator, on the main thread).

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace tessory::updates {

class ProductAutomaticCheckPreferences {
public:
    static constexpr std::string_view kEnabledKey = "productAutomaticChecks.v1";
    static constexpr std::string_view kLastRequestKey = "productUpdateLastRequest.v1";

    enum class FailureCase { invalidPreference, persistence };
    class Failure : public platform::CaseError<FailureCase, std::runtime_error> {
    public:
        explicit Failure(Case code);
    };

    // `synchronize` flushes and answers success; absent: the defaults' own.
    explicit ProductAutomaticCheckPreferences(platform::UserDefaults& defaults,
                                              std::function<bool()> synchronize = {});

    // The stored last request if it is a date; never throws.
    std::optional<platform::WallTime> lastRequest() const;
    // The stored setting; on first use, the legacy values are stored and
    // confirmed (a last request already stored is never replaced).
    bool loadOrMigrate(bool legacyEnabled, std::optional<platform::WallTime> legacyLastCheck);
    // The stored last request, clamped to `now` (a later one is rewritten).
    std::optional<platform::WallTime> normalizedLastRequest(platform::WallTime now);
    void recordRequest(platform::WallTime at);
    void setEnabled(bool enabled);

private:
    bool flush();
    void restore(const std::optional<platform::UserDefaultsValue>& previous, std::string_view key);

    platform::UserDefaults& defaults_;
    std::function<bool()> synchronize_;
};

// "invalid_preference" or "persistence".
std::string_view toString(ProductAutomaticCheckPreferences::Failure::Case code) noexcept;

} // namespace tessory::updates
