#pragma once
// Measures the compact account line's texts with Qt's font metrics, in the
// application's font at the requested size and weight (the panel's points
// are the views' logical pixels), rounded up to whole points. The width budget
// fits the line with these widths, so they must be what the views draw.
//
// Requires a QGuiApplication (the font database); use on the GUI thread.

#include "TessoryAppBoundary/accounts/CompactWidthBudget.hpp"

#include <string>

namespace tessory::app {

class QtCompactTextMeasure final : public boundary::CompactTextMeasure {
public:
    double width(std::string_view text, double pointSize, Weight weight) const override;
};

// A product fact's text in the 11-point application font, semibold or
// medium, rounded up to whole points.
double qtProductFactTextWidth(const std::string& text, bool semibold);

} // namespace tessory::app
