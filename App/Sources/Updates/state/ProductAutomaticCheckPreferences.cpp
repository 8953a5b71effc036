/*
 * Makes every change to a stored preference in one sequence: remember the old object, set the new
 * one, flush, read back, then either return or put the old object back and throw. loadOrMigrate,
 * recordRequest and setEnabled each run that sequence themselves and share flush and restore.
 * normalizedLastRequest writes through recordRequest, so a call that looks like a read can also
 * throw `persistence`. No value is cached here: the object keeps a reference to the defaults,
 * which must outlive it.
 */
#include "Updates/state/ProductAutomaticCheckPreferences.hpp"

#include "TessoryPlatform/runtime/WallDate.hpp"

#include <cmath>

namespace tessory::updates {

using platform::UserDefaultsValue;
using AutomaticCheckPreferencesCode = ProductAutomaticCheckPreferences::Failure::Case;

namespace {


// Subtracts the earlier time from the later one, so the difference is never negative. With a plain
// `stored - wanted`, a stored time an hour too early would pass the test below.
bool sameInstant(platform::WallTime stored, platform::WallTime wanted) {
    // The stored form keeps seconds in a double: allow its rounding.
    const auto difference = stored > wanted ? stored - wanted : wanted - stored;
    return difference <= std::chrono::microseconds(1);
}

} // namespace

ProductAutomaticCheckPreferences::Failure::Failure(Case code) : CaseError(code, std::string(toString(code))) {}

ProductAutomaticCheckPreferences::ProductAutomaticCheckPreferences(platform::UserDefaults& defaults,
                                                                   std::function<bool()> synchronize)
    : defaults_(defaults), synchronize_(std::move(synchronize)) {}

std::string_view toString(AutomaticCheckPreferencesCode code) noexcept {
    return code == AutomaticCheckPreferencesCode::invalidPreference ? "invalid_preference" : "persistence";
}

bool ProductAutomaticCheckPreferences::flush() { return synchronize_ ? synchronize_() : defaults_.synchronize(); }

// A key that held nothing is removed rather than set, so loadOrMigrate still finds it absent next
// time. The result of the flush is dropped because the callers throw `persistence` whatever it
// says.
void ProductAutomaticCheckPreferences::restore(const std::optional<UserDefaultsValue>& previous,
                                               std::string_view key) {
    if (previous) {
        defaults_.set(key, *previous);
    } else {
        defaults_.removeObject(key);
    }
    (void)flush();
}

std::optional<platform::WallTime> ProductAutomaticCheckPreferences::lastRequest() const {
    const auto date = defaults_.date(kLastRequestKey);
    // An infinite or NaN number of seconds has no time point to convert to, so it is turned away
    // before the conversion.
    if (!date || !std::isfinite(date->secondsSinceReferenceDate)) return std::nullopt;
    return platform::wallTime(*date);
}

bool ProductAutomaticCheckPreferences::loadOrMigrate(bool legacyEnabled,
                                                     std::optional<platform::WallTime> legacyLastCheck) {
    // A stored setting wins: the legacy arguments are then ignored and nothing is written.
    if (const auto stored = defaults_.object(kEnabledKey)) {
        if (stored->type() != UserDefaultsValue::Type::boolean) throw Failure(AutomaticCheckPreferencesCode::invalidPreference);
        return *defaults_.boolean(kEnabledKey);
    }
    // Taken before any write, for the undo below. An object of whatever type under this key keeps
    // the legacy date from being stored.
    const auto previousLastRequest = defaults_.object(kLastRequestKey);
    defaults_.set(kEnabledKey, UserDefaultsValue::boolean(legacyEnabled));
    if (!previousLastRequest && legacyLastCheck) {
        defaults_.set(kLastRequestKey, UserDefaultsValue::date(platform::swiftDate(*legacyLastCheck)));
    }
    // An absent value equals neither bool, so a lost key fails this test even when `legacyEnabled`
    // is false.
    if (flush() && defaults_.boolean(kEnabledKey) == legacyEnabled) return legacyEnabled;
    // The key was absent on entry, so removing it is the undo. It comes before restore, whose
    // flush then covers both keys.
    defaults_.removeObject(kEnabledKey);
    restore(previousLastRequest, kLastRequestKey);
    throw Failure(AutomaticCheckPreferencesCode::persistence);
}

std::optional<platform::WallTime> ProductAutomaticCheckPreferences::normalizedLastRequest(platform::WallTime now) {
    const auto stored = defaults_.object(kLastRequestKey);
    if (!stored) return std::nullopt;
    const auto date = defaults_.date(kLastRequestKey);
    // Unlike lastRequest, which answers nothing in both cases, this tells a malformed value from
    // an absent one.
    if (!date || !std::isfinite(date->secondsSinceReferenceDate)) throw Failure(AutomaticCheckPreferencesCode::invalidPreference);
    const auto when = platform::wallTime(*date);
    // After the clock is set back, a stored 15:00 read at 14:00 becomes 14:00; otherwise the last
    // request would lie in the future. `now` is returned only once recordRequest has confirmed the
    // write.
    if (when > now) {
        recordRequest(now);
        return now;
    }
    return when;
}

void ProductAutomaticCheckPreferences::recordRequest(platform::WallTime at) {
    const auto previous = defaults_.object(kLastRequestKey);
    defaults_.set(kLastRequestKey, UserDefaultsValue::date(platform::swiftDate(at)));
    const bool flushed = flush();
    const auto readBack = lastRequest();
    if (flushed && readBack && sameInstant(*readBack, at)) return;
    restore(previous, kLastRequestKey);
    throw Failure(AutomaticCheckPreferencesCode::persistence);
}

void ProductAutomaticCheckPreferences::setEnabled(bool enabled) {
    const auto previous = defaults_.object(kEnabledKey);
    defaults_.set(kEnabledKey, UserDefaultsValue::boolean(enabled));
    if (flush() && defaults_.boolean(kEnabledKey) == enabled) return;
    restore(previous, kEnabledKey);
    throw Failure(AutomaticCheckPreferencesCode::persistence);
}

} // namespace tessory::updates
