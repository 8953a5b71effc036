#pragma once
// The time to an account's next reset as a tile speaks it to assistive
// technologies: the tile presentation's countdown ("3H", "2D", "5M", or
// "待更新" and "—") in the reader's language. Chinese speaks the unit as its
// word ("3小时", "2天", "5分钟"); English keeps the letter. The tiles draw the
// letter in both languages: beside "重置 2" a 64-point tile's line has no
// room for a Chinese unit at the readable floor.
//
// Pure; any thread.

#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <string>
#include <string_view>

namespace tessory::app {

std::string spokenResetCountdown(std::string_view countdown, product::ProductLanguage language);

} // namespace tessory::app
