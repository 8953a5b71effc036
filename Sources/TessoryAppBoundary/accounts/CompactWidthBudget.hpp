#pragma once
// Fits the compact strip into the width the panel allows: which facts are
// shown, how wide the identity block and the trailing block may be, and how
// wide the surface becomes; the same for the wider identity line of the
// expanded panel; and the sizes and ring rules of the compact avatar.
//
// Nothing here measures text: widths come in measured (in points). The panel
// measures through CompactTextMeasure (Qt's font metrics in the application,
// fixed widths in tests). Pure values and functions; any thread.

#include "TessoryAppBoundary/accounts/CompactAccountPresentation.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tessory::boundary {

// The width of a text set in the system font. Implementations must be usable
// from the thread that calls the budget (the application's main thread).
class CompactTextMeasure {
public:
    enum class Weight { regular, medium };

    virtual ~CompactTextMeasure() = default;
    virtual double width(std::string_view text, double pointSize, Weight weight) const = 0;
};

struct CompactMeasuredItem {
    std::string id;
    double width = 0;
    bool utility = false;

    // Negative widths and NaN become 0.
    CompactMeasuredItem(std::string id, double width, bool utility);

    // A notch fact measured as the panel measures it: its notch value at 11
    // points, medium weight, rounded up, plus the avatar slot (18) for the
    // account fact, plus 4. Items "shelf" and "clipboard" are utilities.
    static CompactMeasuredItem notchFact(const CompactAccountFact& fact, const CompactTextMeasure& measure);

    friend bool operator==(const CompactMeasuredItem&, const CompactMeasuredItem&) = default;
};

struct CompactWidthBudget {
    enum class Typography { standard, formalNotch };

    struct TypographyMetrics {
        double innerGap;
        double groupGap;
        double itemGap;
        double fontSize;
        double factPadding;
    };
    static TypographyMetrics metrics(Typography typography) noexcept;

    static constexpr double shellInset = 44;

    std::vector<std::string> visibleIDs;
    std::vector<std::string> hiddenIDs;
    double identityWidth = 0;
    double surfaceWidth = 0;
    bool nameFits = false;
    double trailingWidth = 0;

    struct Request {
        double maximumWidth;
        double identityPreferred;
        double identityMinimum;
        std::vector<CompactMeasuredItem> items;
        Typography typography;
        double trailingPreferred;
        double trailingMinimum;
    };
    // The "account" items are always visible; the others in input order while
    // they fit, a later narrower item still getting its chance.
    explicit CompactWidthBudget(const Request& request);

    friend bool operator==(const CompactWidthBudget&, const CompactWidthBudget&) = default;
};

struct ExpandedIdentityLineLayout {
    static constexpr double fontSize = 13;
    static constexpr double itemGap = 12;
    static constexpr double controlSize = 24;
    static constexpr double horizontalPadding = 4;
    static constexpr double contentHeight = 28;
    static constexpr double viewportHeight = 44;
    static constexpr double businessGap = 12;
    static constexpr double contribution = 56;

    double contentWidth = 0;
    double surfaceWidth = 0;
    bool requiresHorizontalScroll = false;

    ExpandedIdentityLineLayout(double maximumWidth, double preferredWidth, double compactSurfaceWidth,
                               const std::vector<double>& textWidths, const std::vector<double>& controlWidths);

    friend bool operator==(const ExpandedIdentityLineLayout&, const ExpandedIdentityLineLayout&) = default;
};

enum class CompactAvatarLightMode { none, staticContour, animated };

namespace CompactAvatarMetrics {

inline constexpr double slot = 18;
inline constexpr double avatar = 14;
inline constexpr double ring = 18;
inline constexpr double ringStroke = 1;
inline constexpr double secondsPerRevolution = 4;
inline constexpr double minimumFrameInterval = 1.0 / 24.0;

bool isCompactVisible(bool notchVisible, bool surfaceVisible, bool motionVisible, bool targetIsPresence,
                      double expansion) noexcept;
CompactAvatarLightMode mode(bool authenticated, bool compactVisible, bool reducedMotion) noexcept;
// The fraction of a four-second turn at time t, in [0, 1); 0 for a non-finite t.
double phase(double t) noexcept;

} // namespace CompactAvatarMetrics

} // namespace tessory::boundary
