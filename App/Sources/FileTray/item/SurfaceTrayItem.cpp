/*
 * Maps each drop state to a string literal, so the returned pointer stays valid for the whole run
 * and must not be freed.
 */
#include "FileTray/item/SurfaceTrayItem.hpp"

namespace tessory::filetray {

const char* caseName(SurfaceTrayDropState::Case value) noexcept {
    using Case = SurfaceTrayDropState::Case;
    // Without a default label, a compiler that checks enum switches can point out a new case that
    // has no name here. A value outside the enum ends at the fallback below.
    switch (value) {
    case Case::accepted: return "accepted";
    case Case::partial: return "partial";
    case Case::idle: return "idle";
    case Case::hovering: return "hovering";
    case Case::processing: return "processing";
    case Case::rejected: return "rejected";
    case Case::duplicate: return "duplicate";
    case Case::invalid: return "invalid";
    case Case::locked: return "locked";
    }
    return "idle";
}

} // namespace tessory::filetray
