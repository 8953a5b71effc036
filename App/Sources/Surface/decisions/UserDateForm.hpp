#pragma once
// How the panel writes a date or a time of its own (the news card's, the AI
// page's): in the user's time locale whatever the panel's language, with the
// fields the caller names. Pure over values and ICU's locale data: no Qt, no
// clock, no environment, no state.

#include "TessoryPlatform/runtime/Clock.hpp"

#include <string>
#include <string_view>

namespace tessory::app {

// `skeleton` names the fields as an ICU skeleton with 'j' for the hour in the
// locale's own cycle (its AM/PM marker where it uses one): "MMMdjmm",
// "yMMMdjmm", or "yMMMd" for a date alone. `timeLocale` is the POSIX name of
// the user's time locale ("en_GB.UTF-8", "de_DE@euro"; LC_ALL, else LC_TIME,
// else LANG), which gives both the words and the hour form. Exceptions: an
// English panel never shows Chinese, so a Chinese time locale ("zh_CN",
// "zh_TW", "yue_HK") gives English words with that locale's hour cycle; no
// locale (empty, "C", "POSIX") gives the panel's language on the POSIX
// locale's 24-hour clock; a name ICU does not know gives the panel's language
// with its own cycle. Where the hour is fixed, each 'j' becomes 'h' (12-hour)
// or 'H' (24-hour); a skeleton without one is kept as it is.
struct UserDateForm {
    std::string locale; // the ICU locale: the user's ("en_GB", "de_DE"), or "en" / "zh_Hans"
    std::string skeleton;
    bool operator==(const UserDateForm&) const = default;
};

UserDateForm userDateForm(bool english, std::string_view timeLocale, std::string_view skeleton);

// The moment written in that form in the named time zone (empty: the
// process's); empty when ICU cannot write it.
std::string userDateText(platform::WallTime moment, const UserDateForm& form, std::string_view timeZone = {});

} // namespace tessory::app
