#pragma once
// The time to an account's next reset as a tile speaks it to assistive
// technologies: the tile presentation's countdown ("3H", "2D", "5M", or
// "待更新" and "—") in the reader's language. Chinese speaks the unit as its
// word ("3小时", "2天", "5分钟"): a Chinese voice reads a Latin "H" as the
// letter's name, so "3H" would not be heard as a time at all. English keeps
// the tile's letter, which its voices read as the number and the letter.
//
// `tileResetCountdown` is the same time as a tile draws it: the letters
// stay in both languages ("3H"), only "待更新" has its English.
//
// Pure; any thread.

#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <string>
#include <string_view>

namespace tessory::app {

std::string spokenResetCountdown(std::string_view countdown, product::ProductLanguage language);
std::string tileResetCountdown(std::string_view countdown, product::ProductLanguage language);

} // namespace tessory::app
