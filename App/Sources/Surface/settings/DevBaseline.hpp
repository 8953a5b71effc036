#pragma once
// The development identity of the running build and its rollback state, read
// from the bundle description once per process, and the texts its summary
// shows. Values; `current()` is guarded for concurrent first use.

#include "TessoryProductModel/strings/ProductLanguage.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryProductModel/preferences/ProductBuildInfo.hpp"

#include <string>
#include <vector>

namespace tessory::app {

struct DevCandidateIdentity {
    std::string devName;
    std::string candidateVersion;
    std::string buildTimeUTC;
    std::string candidateHashSummary;
    std::string validationStatus;
    std::string previousCandidateVersion;
    std::string previousCandidateHashSummary;
    friend bool operator==(const DevCandidateIdentity&, const DevCandidateIdentity&) = default;
};

enum class DevBaselineRollbackState { unavailable, available, prepared };

struct DevBaselineProjection {
    DevCandidateIdentity identity;
    DevBaselineRollbackState rollbackState = DevBaselineRollbackState::unavailable;

    // From the bundle's information keys; a missing key or one that is not
    // text gives the default.
    static DevBaselineProjection fromBundle(const product::ProductBundle& bundle);
    // fromBundle of the running build, computed once.
    static const DevBaselineProjection& current();

    // `available` becomes `prepared`; the other states stay.
    DevBaselineProjection preparingRollback() const;

    friend bool operator==(const DevBaselineProjection&, const DevBaselineProjection&) = default;
};

// The sizes the summary's rows are drawn at: its facts, the rollback state
// and button at the panel's caption size, the build's name a step above.
inline constexpr double kBaselineFactPixels = 11;
inline constexpr double kBaselineNamePixels = 12;

struct DevBaselineSummaryText {
    std::vector<std::string> lines; // the five text rows, in order
    // The pixel size each row is drawn at, and the rollback button's: none
    // under the caption size the panel's texts are read at.
    std::vector<double> linePixels;
    double rollbackButtonPixels = 0;
    std::string rollbackText;
    std::string accessibilityLabel;
    std::string rollbackButtonTitle;
    std::string rollbackButtonLabel;
    bool rollbackButtonEnabled = false;
};

std::string_view rollbackText(DevBaselineRollbackState state);
// In `language`: the fixed texts and the bundle's missing values are
// translated, the bundle's own values are shown as they are.
DevBaselineSummaryText devBaselineSummary(const DevBaselineProjection& baseline,
                                          product::ProductLanguage language = product::ProductLanguage::simplifiedChinese);

} // namespace tessory::app

namespace tessory::platform {

template <>
struct RawValueTable<app::DevBaselineRollbackState> {
    static constexpr std::array<std::pair<app::DevBaselineRollbackState, std::string_view>, 3> entries{{
        {app::DevBaselineRollbackState::unavailable, "unavailable"},
        {app::DevBaselineRollbackState::available, "available"},
        {app::DevBaselineRollbackState::prepared, "prepared"},
    }};
};

} // namespace tessory::platform
