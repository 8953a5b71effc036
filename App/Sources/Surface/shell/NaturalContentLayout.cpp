/*
 * Sizes a child from its ideal width and a height measured at the resulting width, then filters
 * which measurements go on to the panel. The same width rule serves before layout, to propose a
 * width, and after it, to check that the height was taken at that width. Accepted sizes travel in
 * a map by channel, and delivery compares an entry with the identity and last value the caller
 * supplies.
 */
#include "Surface/shell/NaturalContentLayout.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app::NaturalContentLayout {

namespace {
double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }
} // namespace

NaturalSize naturalSize(std::optional<double> idealWidth, double maximumWidth,
                        const std::function<double(double width)>& heightAtWidth) {
    if (!idealWidth) return {};
    const double ideal = std::max(std::ceil(finiteOr(*idealWidth, 0)), 1.0);
    // An infinite or NaN maximum becomes 1, not unlimited. An ideal of 300.2 rounds up to 301,
    // then a maximum of 280 caps it to 280.
    const double width = std::min(ideal, std::max(finiteOr(maximumWidth, 1), 1.0));
    const double height = heightAtWidth ? std::ceil(std::max(finiteOr(heightAtWidth(width), 0), 0.0)) : 0;
    return {width, height};
}

double proposedWidth(double idealWidth, double maximumWidth) {
    // The empty height function is allowed: the height becomes 0 and only the width is used.
    return naturalSize(idealWidth, maximumWidth, nullptr).width;
}

std::optional<NaturalSize> measuredAt(double idealWidth, double maximumWidth, double laidOutWidth,
                                      double heightAtLaidOutWidth) {
    // The frame lays the child out at exactly the proposed width it was
    // given, so anything else is a width of another moment.
    if (!std::isfinite(laidOutWidth) || std::abs(laidOutWidth - proposedWidth(idealWidth, maximumWidth)) > 1e-6)
        return std::nullopt;
    return naturalSize(idealWidth, maximumWidth, [heightAtLaidOutWidth](double) { return heightAtLaidOutWidth; });
}

void merge(PanelNaturalMeasurements& accumulated, const PanelNaturalMeasurements& next) {
    for (const auto& [channel, measurement] : next) accumulated[channel] = measurement;
}

std::optional<PanelNaturalMeasurement> delivery(const PanelNaturalMeasurements& measurements,
                                                const std::string& channel, const std::string& expectedIdentity,
                                                const std::optional<PanelNaturalMeasurement>& lastDelivered) {
    const auto found = measurements.find(channel);
    if (found == measurements.end()) return std::nullopt;
    if (found->second.identity != expectedIdentity) return std::nullopt;
    // Equality covers identity, size and reserved height, so a change in just one of them is still
    // delivered.
    if (lastDelivered && *lastDelivered == found->second) return std::nullopt;
    return found->second;
}

} // namespace tessory::app::NaturalContentLayout
