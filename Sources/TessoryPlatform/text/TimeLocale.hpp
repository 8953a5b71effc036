#pragma once
// The user's time locale: the one POSIX has write dates and times (LC_ALL,
// else LC_TIME, else LANG), which need not be the one that chooses the
// language of messages (LC_MESSAGES), and what ICU knows of it.
//
// Thread-safe; the process's environment is only read, never changed.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::platform {

// The first of LC_ALL, LC_TIME and LANG that is set and not empty, as
// `variable` reads them; empty when none is (the POSIX locale).
std::string timeLocaleName(const std::function<std::optional<std::string>(std::string_view name)>& variable);

// The same from this process's environment.
std::string processTimeLocaleName();

// Whether ICU holds data for the locale's language ("de_AT" falls back to
// "de", which it holds); false for a name it does not know, which it would
// otherwise write in its default locale.
bool localeIsKnown(std::string_view locale);

// Whether the locale writes the hour on a 12-hour clock with an AM/PM marker
// ("en_US", "zh_TW") rather than a 24-hour one ("en_GB", "zh_CN").
bool localeUsesTwelveHourClock(std::string_view locale);

} // namespace tessory::platform
