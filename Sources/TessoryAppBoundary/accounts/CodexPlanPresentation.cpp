/*
 * Turns reported plan texts, percentages and counts into badges and colours, keeping no state
 * between calls. A plan text is trimmed, lower-cased and looked up in a fixed table, with the
 * trimmed text itself as the fallback. A percentage text is first parsed to a number from 0 to 100
 * and then placed on a colour spectrum by linear interpolation. Input that cannot be read yields
 * nothing instead of an error.
 */
#include "TessoryAppBoundary/accounts/CodexPlanPresentation.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <charconv>
#include <cmath>
#include <initializer_list>

namespace tessory::boundary {

namespace {

// `keys` does not own its texts: it refers to an array that lives as long as the table because the
// rows are brace-initialised in place. A key with an upper-case letter would never match, since
// the lookup text is lower-cased.
struct PlanRow {
    std::initializer_list<std::string_view> keys;
    std::string_view fullName;
    std::string_view shortName;
    CodexPlanStyle style;
};

// First row that lists the key decides; keys are whole lower-cased texts.
const PlanRow kPlanRows[] = {
    {{"free"}, "Free", "Free", CodexPlanStyle::free},
    {{"go"}, "Go", "Go", CodexPlanStyle::go},
    {{"plus"}, "Plus", "Plus", CodexPlanStyle::plus},
    {{"prolite", "pro_lite", "pro-lite", "pro lite", "pro 100"}, "Pro 100", "Pro 100", CodexPlanStyle::pro},
    {{"pro", "pro 200"}, "Pro 200", "Pro 200", CodexPlanStyle::proMore},
    {{"promax", "pro 500"}, "Pro 500", "Pro 500", CodexPlanStyle::proMax},
    {{"team"}, "Business", "Biz", CodexPlanStyle::team},
    {{"self_serve_business_prolite"}, "Business", "Biz", CodexPlanStyle::businessPro},
    {{"self_serve_business_usage_based"}, "Business", "Biz", CodexPlanStyle::businessUsage},
    {{"business"}, "Business", "Biz", CodexPlanStyle::business},
    {{"business standard"}, "Business Standard", "Biz Std", CodexPlanStyle::business},
    {{"business premium"}, "Business Premium", "Biz Prem", CodexPlanStyle::businessPro},
    {{"ent26", "enterprise", "hc"}, "Enterprise", "Enterprise", CodexPlanStyle::enterprise},
    {{"enterprise_cbp_automation"}, "Enterprise (Automation)", "Ent. Auto", CodexPlanStyle::enterpriseAutomation},
    {{"enterprise_cbp_usage_based"}, "Enterprise CBP Usage Based", "Ent. Usage", CodexPlanStyle::enterpriseUsage},
    {{"edu", "education"}, "Edu", "Edu", CodexPlanStyle::edu},
    {{"edu_plus"}, "Edu Plus", "Edu Plus", CodexPlanStyle::eduPlus},
    {{"edu_pro"}, "Edu Pro", "Edu Pro", CodexPlanStyle::eduPro},
    {{"sci"}, "Academic Researchers", "Academic", CodexPlanStyle::academic},
    {{"sci_plus"}, "Academic Researchers Plus", "Acad. Plus", CodexPlanStyle::academicPlus},
};

// Scales 8-bit components to the range 0 to 1: 255 becomes 1.0 and 124 about 0.486.
constexpr CodexAccountMetricColor rgb(double red, double green, double blue) {
    return {red / 255.0, green / 255.0, blue / 255.0};
}

// Seven stops make six equal segments. quota() has the 6 and the last segment index 5 written out,
// so changing the number of stops means changing both there.
constexpr CodexAccountMetricColor kSpectrum[] = {
    rgb(255, 124, 131), rgb(255, 180, 86), rgb(255, 232, 90), rgb(106, 239, 150),
    rgb(88, 205, 255),  rgb(163, 174, 255), rgb(207, 156, 255),
};

// A decimal number as a whole text, optionally signed; "inf" and "nan" read but
// are refused later as not finite.
std::optional<double> parseDouble(std::string_view text) {
    // from_chars accepts a leading minus but no plus, so the plus is removed by hand. A second
    // sign is refused, otherwise "+-5" would read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text, so "63abc" is refused, as is a value outside the
    // range of double.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

// The exhausted and available colours repeat the first and last stops of the spectrum; keep them
// equal, or the tint jumps next to 0% and 100%.
const CodexAccountMetricColor CodexAccountMetricColor::exhausted = rgb(255, 124, 131);
const CodexAccountMetricColor CodexAccountMetricColor::available = rgb(207, 156, 255);
const CodexAccountMetricColor CodexAccountMetricColor::resetReady = rgb(80, 218, 255);

std::optional<CodexPlanPresentation> CodexPlanPresentation::resolve(const std::optional<std::string>& plan) {
    // Invalid UTF-8 gives no badge at all, not an unknown one, and is ruled out before trimming
    // and lower-casing.
    if (!plan || !platform::isValidUtf8(*plan)) return std::nullopt;
    const std::string_view trimmed = platform::trimWhitespaceAndNewlines(*plan);
    if (trimmed.empty()) return std::nullopt;
    // Lower-casing serves the lookup only. " Team " finds the key "team" and shows "Business",
    // while an unlisted " Foo " shows "Foo" with its capital kept.
    const std::string key = platform::lowercased(trimmed);
    for (const auto& row : kPlanRows) {
        for (const auto accepted : row.keys) {
            if (accepted == key) return CodexPlanPresentation{std::string(row.fullName), std::string(row.shortName), row.style};
        }
    }
    return CodexPlanPresentation{std::string(trimmed), std::string(trimmed), CodexPlanStyle::unknown};
}

std::optional<double> codexPercentValue(std::string_view text) {
    if (!platform::isValidUtf8(text)) return std::nullopt;
    const std::string_view trimmed = platform::trimWhitespaceAndNewlines(text);
    if (!trimmed.ends_with('%')) return std::nullopt;
    // Only the outer white space has been trimmed, so "63 %" leaves "63 " and is refused; "%"
    // alone leaves an empty text and is refused too.
    const auto value = parseDouble(trimmed.substr(0, trimmed.size() - 1));
    // The finite test is needed besides the range test, because both comparisons are false for
    // NaN.
    if (!value || !std::isfinite(*value) || *value < 0 || *value > 100) return std::nullopt;
    return *value;
}

std::optional<CodexAccountMetricColor> CodexAccountMetricColor::quota(const std::optional<std::string>& remaining) {
    if (!remaining) return std::nullopt;
    const auto value = codexPercentValue(*remaining);
    if (!value) return std::nullopt;
    // The two ends return their named colours exactly, without interpolation rounding.
    if (*value == 0) return exhausted;
    if (*value == 100) return available;
    // For "63%" the position is 3.78: index 3, fraction 0.78, so the colour lies 78% of the way
    // from the fourth stop to the fifth, about (92, 212, 232) in 8-bit terms.
    const double position = *value / 100.0 * 6.0;
    // The cap keeps index + 1 inside the table even if a value just under 100 rounds up to
    // position 6.
    const int index = std::min(static_cast<int>(position), 5);
    const double fraction = position - index;
    const auto& low = kSpectrum[index];
    const auto& high = kSpectrum[index + 1];
    return CodexAccountMetricColor{low.red + (high.red - low.red) * fraction,
                                   low.green + (high.green - low.green) * fraction,
                                   low.blue + (high.blue - low.blue) * fraction};
}

std::optional<CodexAccountMetricColor> CodexAccountMetricColor::resetCount(std::optional<std::int64_t> count) {
    if (!count) return std::nullopt;
    return *count == 0 ? exhausted : resetReady;
}

} // namespace tessory::boundary
