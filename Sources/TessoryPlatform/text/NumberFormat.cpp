/*
 * Formats a double with a fresh ICU decimal formatter for the chosen locale and returns the result
 * as UTF-8.
 */
#include "TessoryPlatform/text/NumberFormat.hpp"

#include "TessoryPlatform/text/TextIcu.hpp"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace tessory::platform {

std::string formatDecimalNumber(double value, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale chosen = locale.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(locale).c_str());
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(chosen, UNUM_DECIMAL, status));
    icu_support::check(status, "number format");
    // An upper limit only, so no zeros are added: in en_US 1234.5678 gives 1,234.568 and 2.5 stays
    // 2.5.
    format->setMaximumFractionDigits(3);
    icu::UnicodeString text;
    format->format(value, text);
    return icu_support::toUtf8(text);
}

} // namespace tessory::platform
