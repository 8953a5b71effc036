/*
 * Converts a Source to its text and back by searching one table in both directions, so the two
 * conversions cannot drift apart.
 */
#include "TessoryAppStorageRuntime/codexhome/DesktopRecoveryPresenceDiagnostic.hpp"

#include <array>
#include <utility>

namespace tessory::storage {

namespace {

using Source = DesktopRecoveryPresenceDiagnostic::Source;

constexpr std::array<std::pair<Source, std::string_view>, 7> kRawValues{{
    {Source::notObserved, "notObserved"},
    {Source::none, "none"},
    {Source::localEngine, "localEngine"},
    {Source::localArm, "localArm"},
    {Source::legacyBlocker, "legacyBlocker"},
    {Source::handoffBlocker, "handoffBlocker"},
    {Source::inspectionFailed, "inspectionFailed"},
}};

} // namespace

std::string_view DesktopRecoveryPresenceDiagnostic::toRaw(Source source) noexcept {
    for (const auto& [candidate, raw] : kRawValues) {
        if (candidate == source) return raw;
    }
    // Reached only for a value without a row in the table, so a new case needs its own row to
    // survive a round trip.
    return "notObserved";
}

std::optional<Source> DesktopRecoveryPresenceDiagnostic::fromRaw(std::string_view raw) noexcept {
    for (const auto& [source, text] : kRawValues) {
        // Compares exactly, including letter case.
        if (text == raw) return source;
    }
    return std::nullopt;
}

} // namespace tessory::storage
