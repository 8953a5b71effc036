#pragma once
// The plan badge of a Codex account and the tints of its two numbers.
//
// CodexPlanPresentation::resolve turns the plan text the service or the command
// line reports into a badge (full name, short name, style): whole-text matches
// after trimming and lower-casing, an unknown text shown as it came. The metric
// colours tint a remaining-quota percentage (a walk along a seven-stop spectrum
// from red at 0% to violet at 100%) and a refresh count. Plan names are the same
// in every language. Pure functions of their arguments; any thread.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessory::boundary {

enum class CodexPlanStyle {
    free,
    go,
    plus,
    pro,
    proMore,
    proMax,
    team,
    business,
    businessPro,
    businessUsage,
    enterprise,
    enterpriseAutomation,
    enterpriseUsage,
    edu,
    eduPlus,
    eduPro,
    academic,
    academicPlus,
    unknown,
};

struct CodexPlanPresentation {
    std::string fullName;
    std::string shortName;
    CodexPlanStyle style = CodexPlanStyle::unknown;

    // Nothing for no text or a text of white space only.
    static std::optional<CodexPlanPresentation> resolve(const std::optional<std::string>& plan);

    friend bool operator==(const CodexPlanPresentation&, const CodexPlanPresentation&) = default;
};

// An sRGB colour, each component an 8-bit value divided by 255.
struct CodexAccountMetricColor {
    double red = 0;
    double green = 0;
    double blue = 0;

    static const CodexAccountMetricColor exhausted;
    static const CodexAccountMetricColor available;
    static const CodexAccountMetricColor resetReady;

    // The tint of a remaining-quota text such as "63%"; nothing unless the text,
    // trimmed, is a number from 0 to 100 directly followed by "%".
    static std::optional<CodexAccountMetricColor> quota(const std::optional<std::string>& remaining);
    // Nothing without a count; exhausted for 0; resetReady for any other count.
    static std::optional<CodexAccountMetricColor> resetCount(std::optional<std::int64_t> count);

    friend bool operator==(const CodexAccountMetricColor&, const CodexAccountMetricColor&) = default;
};

// The value of a percentage text: trimmed of white space and line breaks, ending
// in "%", the rest read as a decimal number that is finite and from 0 to 100.
// Shared by the quota tint and the tile's remaining fraction.
std::optional<double> codexPercentValue(std::string_view text);

} // namespace tessory::boundary

template <>
struct tessory::platform::RawValueTable<tessory::boundary::CodexPlanStyle> {
    using Style = tessory::boundary::CodexPlanStyle;
    static constexpr std::array<std::pair<Style, std::string_view>, 19> entries{{
        {Style::free, "free"},
        {Style::go, "go"},
        {Style::plus, "plus"},
        {Style::pro, "pro"},
        {Style::proMore, "proMore"},
        {Style::proMax, "proMax"},
        {Style::team, "team"},
        {Style::business, "business"},
        {Style::businessPro, "businessPro"},
        {Style::businessUsage, "businessUsage"},
        {Style::enterprise, "enterprise"},
        {Style::enterpriseAutomation, "enterpriseAutomation"},
        {Style::enterpriseUsage, "enterpriseUsage"},
        {Style::edu, "edu"},
        {Style::eduPlus, "eduPlus"},
        {Style::eduPro, "eduPro"},
        {Style::academic, "academic"},
        {Style::academicPlus, "academicPlus"},
        {Style::unknown, "unknown"},
    }};
};
