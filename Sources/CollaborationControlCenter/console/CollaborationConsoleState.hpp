#pragma once
// The two vocabularies the console shares: the state in which the console, a
// count, a metric, an object, a status-board lane or a receipt shows itself,
// and the age class of a project's status board, each with its short label
// (Chinese, looked up for English where it is shown) and its symbol name.
// Constant tables; any thread.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace tessory::collaboration {

enum class CollaborationConsoleState { active, awaiting, blocked, stale, receipt, manualFallback, empty, degraded, unavailable };

enum class CollaborationMetadataFreshness { fresh, degraded, stale, unknown };

std::string_view label(CollaborationConsoleState state) noexcept;
std::string_view symbolName(CollaborationConsoleState state) noexcept;
std::string_view label(CollaborationMetadataFreshness freshness) noexcept;
std::string_view symbolName(CollaborationMetadataFreshness freshness) noexcept;

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::CollaborationConsoleState> {
    using State = collaboration::CollaborationConsoleState;
    static constexpr std::array<std::pair<State, std::string_view>, 9> entries{{
        {State::active, "active"},
        {State::awaiting, "awaiting"},
        {State::blocked, "blocked"},
        {State::stale, "stale"},
        {State::receipt, "receipt"},
        {State::manualFallback, "manual_fallback"},
        {State::empty, "empty"},
        {State::degraded, "degraded"},
        {State::unavailable, "unavailable"},
    }};
};

template <>
struct RawValueTable<collaboration::CollaborationMetadataFreshness> {
    using Freshness = collaboration::CollaborationMetadataFreshness;
    static constexpr std::array<std::pair<Freshness, std::string_view>, 4> entries{{
        {Freshness::fresh, "fresh"},
        {Freshness::degraded, "degraded"},
        {Freshness::stale, "stale"},
        {Freshness::unknown, "unknown"},
    }};
};

} // namespace tessory::platform
