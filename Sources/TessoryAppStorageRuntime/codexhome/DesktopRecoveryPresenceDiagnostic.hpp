#pragma once
// Which presence check last answered whether recovery is pending in the Codex
// home, and whether the places the channels share (the legacy switch directory
// and the development handoff tree) were inspected and found clear. Holders
// start at (notObserved, false). Plain value, compared field by field.

#include <optional>
#include <string_view>

namespace tessory::storage {

struct DesktopRecoveryPresenceDiagnostic {
    // Raw value = case name.
    enum class Source { notObserved, none, localEngine, localArm, legacyBlocker, handoffBlocker, inspectionFailed };

    Source source = Source::notObserved;
    bool sharedMetadataCheckedClear = false;

    bool operator==(const DesktopRecoveryPresenceDiagnostic&) const = default;

    static std::string_view toRaw(Source source) noexcept;
    static std::optional<Source> fromRaw(std::string_view raw) noexcept;
};

} // namespace tessory::storage
