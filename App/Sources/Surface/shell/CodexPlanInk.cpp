/*
 * Looks up a plan's colour in a switch and, on request, formats that same colour as hexadecimal
 * text, so the two forms cannot drift apart. Components are fractions from 0 to 1.
 */
#include "Surface/shell/CodexPlanInk.hpp"

#include <cmath>
#include <cstdio>

namespace tessory::app::CodexPlanInk {

using boundary::CodexPlanStyle;

PlanInkColour colour(CodexPlanStyle style) noexcept {
    switch (style) {
    case CodexPlanStyle::free: return {0.82, 0.84, 0.86};
    case CodexPlanStyle::go: return {0.37, 0.92, 0.83};
    case CodexPlanStyle::plus: return {0.58, 0.77, 0.99};
    case CodexPlanStyle::pro: return {0.85, 0.71, 1.0};
    case CodexPlanStyle::proMore: return {0.99, 0.9, 0.54};
    case CodexPlanStyle::proMax: return {0.99, 0.73, 0.45};
    case CodexPlanStyle::team: return {0.42, 0.86, 0.92};
    case CodexPlanStyle::business: return {0.4, 0.91, 0.98};
    case CodexPlanStyle::businessPro: return {0.64, 0.95, 0.99};
    case CodexPlanStyle::businessUsage: return {0.3, 0.82, 0.9};
    case CodexPlanStyle::enterprise: return {0.65, 0.71, 0.99};
    case CodexPlanStyle::enterpriseAutomation: return {0.78, 0.82, 1.0};
    case CodexPlanStyle::enterpriseUsage: return {0.56, 0.63, 0.97};
    case CodexPlanStyle::edu: return {0.53, 0.94, 0.67};
    case CodexPlanStyle::eduPlus: return {0.29, 0.87, 0.5};
    case CodexPlanStyle::eduPro: return {0.73, 0.97, 0.82};
    case CodexPlanStyle::academic: return {0.65, 0.95, 0.82};
    case CodexPlanStyle::academicPlus: return {0.43, 0.91, 0.72};
    case CodexPlanStyle::unknown: return {0.82, 0.84, 0.86};
    }
    // Catches a value outside the enumerators with the grey of `free` and `unknown`. The switch
    // has no default label, so a compiler that checks enum switches can still report a style
    // without a case.
    return {0.82, 0.84, 0.86};
}

std::string hexColour(CodexPlanStyle style) {
    const auto ink = colour(style);
    // Rounds where a plain cast would cut off: for `plus`, red 0.58 * 255 = 147.9 becomes 148, and
    // the whole colour reads #94C4FC.
    const auto byte = [](double component) { return static_cast<int>(std::lround(component * 255)); };
    // Room for the hash sign, six digits and the terminating null. This holds only while
    // components stay within 0 to 1, as a larger one could need a third digit and the text would
    // be cut.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(ink.red), byte(ink.green), byte(ink.blue));
    return text;
}

} // namespace tessory::app::CodexPlanInk
