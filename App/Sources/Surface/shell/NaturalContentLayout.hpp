#pragma once
// The natural size of a page or a modal: its ideal width capped by the
// panel's maximum width, and its height at that width, both whole points;
// and the rule that delivers a measurement to the panel model only when it
// carries the identity of what is shown now (a late report from the page
// just left is dropped) and differs from the last one delivered.
//
// Pure functions; any thread. The QML frame supplies the two answers of the
// child (its implicit width, its height at a width).

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tessory::app {

struct NaturalSize {
    double width = 0;
    double height = 0;

    friend bool operator==(const NaturalSize&, const NaturalSize&) = default;
};

struct PanelNaturalMeasurement {
    std::string identity;
    NaturalSize size;
    std::optional<double> reservedBodyHeight;

    friend bool operator==(const PanelNaturalMeasurement&, const PanelNaturalMeasurement&) = default;
};

// Measurements by channel ("modal", "page-panel"); a later report on the same
// channel replaces the earlier one.
using PanelNaturalMeasurements = std::map<std::string, PanelNaturalMeasurement>;

namespace NaturalContentLayout {

// Width = min(max(ceil(ideal), 1), max(maximum, 1)); height = ceil of the
// child's height at that width. No child: zero by zero.
NaturalSize naturalSize(std::optional<double> idealWidth, double maximumWidth,
                        const std::function<double(double width)>& heightAtWidth);

// The width the layout proposes its child: the first half of
// `naturalSize`, for the frame to lay the child out at before it measures.
double proposedWidth(double idealWidth, double maximumWidth);

// What the frame measured of a child it laid out `laidOutWidth` wide: its
// natural size when that is the width the layout proposes, nothing otherwise
// (a height taken at any other width, as while the panel's frame is still
// moving, is not the child's natural height and must never size the panel).
std::optional<NaturalSize> measuredAt(double idealWidth, double maximumWidth, double laidOutWidth,
                                      double heightAtLaidOutWidth);

void merge(PanelNaturalMeasurements& accumulated, const PanelNaturalMeasurements& next);

// The measurement to hand on for `channel`, or nothing: the channel is
// absent, its identity is not `expectedIdentity`, or it equals `lastDelivered`.
std::optional<PanelNaturalMeasurement> delivery(const PanelNaturalMeasurements& measurements,
                                                const std::string& channel, const std::string& expectedIdentity,
                                                const std::optional<PanelNaturalMeasurement>& lastDelivered);

} // namespace NaturalContentLayout

} // namespace tessory::app
