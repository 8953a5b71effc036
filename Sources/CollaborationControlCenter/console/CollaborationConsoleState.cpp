/*
 * Maps each console state and each freshness class to a fixed label and a fixed symbol name
 * through four independent switches. The returned views point at string literals, so they stay
 * valid for the whole run and callers need not copy them. A new enumerator needs a case in both
 * switches of its enum.
 */
#include "CollaborationControlCenter/console/CollaborationConsoleState.hpp"

namespace tessory::collaboration {

std::string_view label(CollaborationConsoleState state) noexcept {
    using State = CollaborationConsoleState;
    switch (state) {
    case State::active: return "进行中";
    case State::awaiting: return "等待";
    case State::blocked: return "阻塞";
    case State::stale: return "陈旧";
    case State::receipt: return "回执";
    case State::manualFallback: return "手动接力";
    case State::empty: return "空";
    case State::degraded: return "受限";
    case State::unavailable: return "不可用";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast; it then reads
    // like unavailable. Leaving out a default label lets compiler warnings point at a missing
    // case.
    return "不可用";
}

std::string_view symbolName(CollaborationConsoleState state) noexcept {
    using State = CollaborationConsoleState;
    switch (state) {
    case State::active: return "bolt.fill";
    case State::awaiting: return "clock.fill";
    case State::blocked: return "exclamationmark.octagon.fill";
    case State::stale: return "clock.badge.exclamationmark";
    case State::receipt: return "checkmark.seal.fill";
    case State::manualFallback: return "hand.raised.fill";
    case State::empty: return "tray";
    case State::degraded: return "exclamationmark.triangle.fill";
    case State::unavailable: return "questionmark.circle";
    }
    return "questionmark.circle";
}

std::string_view label(CollaborationMetadataFreshness freshness) noexcept {
    using Freshness = CollaborationMetadataFreshness;
    switch (freshness) {
    case Freshness::fresh: return "状态已更新";
    case Freshness::degraded: return "部分状态不可用";
    case Freshness::stale: return "状态已过期";
    case Freshness::unknown: return "状态未知";
    }
    // An out-of-range value reads like unknown, so it never passes for a fresh board.
    return "状态未知";
}

std::string_view symbolName(CollaborationMetadataFreshness freshness) noexcept {
    using Freshness = CollaborationMetadataFreshness;
    switch (freshness) {
    case Freshness::fresh: return "checkmark.circle.fill";
    case Freshness::degraded: return "exclamationmark.triangle.fill";
    case Freshness::stale: return "clock.badge.exclamationmark";
    case Freshness::unknown: return "questionmark.circle";
    }
    return "questionmark.circle";
}

} // namespace tessory::collaboration
