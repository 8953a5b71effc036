#pragma once
// The account notices the controller words in Chinese, in the panel's
// language. Most are fixed texts and go through the product's table; these
// are composed and are taken apart here:
// - "添加失败：" followed by a refusal;
// - the import batch's summaries with their counts;
// - the stopped switch's notices, "切换停止：" with the phase and the check
//   that changed, the step whose check changed, or the quit that failed;
// - a pending record's status line, "恢复项 <n> · " and its detail (the
//   detail of an unknown refresh outcome is composed of three parts).
// A text none of the rules knows is looked up as it is.
//
// Pure; any thread.

#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <string>
#include <string_view>

namespace tessory::app {

std::string accountNoticeText(std::string_view notice, product::ProductLanguage language);

} // namespace tessory::app
