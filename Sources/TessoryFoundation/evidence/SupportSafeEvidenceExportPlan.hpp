#pragma once
// What may be done with an evidence export: nothing. There is exactly one
// plan: a preview only, nothing executes, and saving, copying, sharing and
// uploading are deferred. No constructor or decoding yields any other plan.

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"

#include <cstddef>
#include <functional>

namespace tessory::foundation {

class SupportSafeEvidenceExportPlan {
public:
    SupportSafeEvidenceExportPlan() = default;

    bool previewOnly() const noexcept { return true; }
    bool willExecute() const noexcept { return false; }
    bool savingDeferred() const noexcept { return true; }
    bool copyingDeferred() const noexcept { return true; }
    bool sharingDeferred() const noexcept { return true; }
    bool uploadingDeferred() const noexcept { return true; }

    // True for the one plan; the export's check asks it.
    bool isPreviewOnlyPlan() const noexcept {
        return previewOnly() && !willExecute() && savingDeferred() && copyingDeferred() && sharingDeferred() &&
            uploadingDeferred();
    }

    friend bool operator==(const SupportSafeEvidenceExportPlan&, const SupportSafeEvidenceExportPlan&) = default;
};

// The six booleans "previewOnly", "willExecute", "savingDeferred",
// "copyingDeferred", "sharingDeferred", "uploadingDeferred", all required.
// Decoding anything but the one plan throws
// SupportSafeEvidenceError::executablePlanRejected.
template <>
struct JsonCoding<SupportSafeEvidenceExportPlan> {
    static nlohmann::json encode(const SupportSafeEvidenceExportPlan& plan);
    static SupportSafeEvidenceExportPlan decode(JsonValueReader reader);
};

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::SupportSafeEvidenceExportPlan> {
    std::size_t operator()(const tessory::foundation::SupportSafeEvidenceExportPlan& plan) const noexcept {
        std::size_t seed = 0;
        for (const bool flag : {plan.previewOnly(), plan.willExecute(), plan.savingDeferred(), plan.copyingDeferred(),
                                plan.sharingDeferred(), plan.uploadingDeferred()}) {
            seed = seed * 2u + (flag ? 1u : 0u);
        }
        return seed;
    }
};
