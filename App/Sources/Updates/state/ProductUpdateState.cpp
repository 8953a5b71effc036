/*
 * Derives what the views show from a snapshot's phase, candidate and byte counts, without changing
 * the snapshot. offeredOrUnderway and isProcessing compare phases by their order in the enum, so
 * moving or inserting a phase changes their answers; the other rules name phases singly.
 */
#include "Updates/state/ProductUpdateState.hpp"

namespace tessory::updates {

namespace {

// Phases 3 to 7: an update is offered or on its way in.
bool offeredOrUnderway(ProductUpdatePhase phase) noexcept {
    return phase >= ProductUpdatePhase::available && phase <= ProductUpdatePhase::installing;
}

} // namespace

ProductUpdateSnapshot ProductUpdateSnapshot::initial() {
    ProductUpdateSnapshot snapshot;
    snapshot.detail = std::string(kDevelopmentDetail);
    return snapshot;
}

bool ProductUpdateSnapshot::canCheck() const noexcept {
    // A failed update may be checked again, while a disabled one may not.
    return phase == ProductUpdatePhase::idle || phase == ProductUpdatePhase::failed;
}

bool ProductUpdateSnapshot::canInstall() const noexcept {
    return phase == ProductUpdatePhase::available && candidate.has_value();
}

bool ProductUpdateSnapshot::isProcessing() const noexcept {
    return phase >= ProductUpdatePhase::downloading && phase <= ProductUpdatePhase::installing;
}

// Covers the same phases as compactCue, so glow and cue come and go together; a phase added to one
// belongs in the other.
bool ProductUpdateSnapshot::hasGlow() const noexcept { return candidate.has_value() && offeredOrUnderway(phase); }

std::optional<ProductUpdateCompactCue> ProductUpdateSnapshot::compactCue() const noexcept {
    if (!candidate) return std::nullopt;
    switch (phase) {
    case ProductUpdatePhase::available: return ProductUpdateCompactCue::available;
    case ProductUpdatePhase::downloading: return ProductUpdateCompactCue::downloading;
    case ProductUpdatePhase::validating: return ProductUpdateCompactCue::validating;
    case ProductUpdatePhase::waiting: return ProductUpdateCompactCue::waiting;
    case ProductUpdatePhase::installing: return ProductUpdateCompactCue::installing;
    // Because of this default, a new phase compiles without a warning and shows no cue.
    default: return std::nullopt;
    }
}

std::optional<double> ProductUpdateSnapshot::downloadFraction() const noexcept {
    // The zero test also guards the division. 300 of 1200 bytes gives 0.25; 1201 of 1200 gives
    // nothing rather than a value above 1.
    if (phase != ProductUpdatePhase::downloading || expectedBytes == 0 || receivedBytes > expectedBytes) {
        return std::nullopt;
    }
    return static_cast<double>(receivedBytes) / static_cast<double>(expectedBytes);
}

std::string_view compactCueLabel(ProductUpdateCompactCue cue) noexcept {
    switch (cue) {
    case ProductUpdateCompactCue::available: return "可更新";
    case ProductUpdateCompactCue::downloading: return "下载中";
    case ProductUpdateCompactCue::validating: return "验证中";
    case ProductUpdateCompactCue::waiting: return "等待更新";
    case ProductUpdateCompactCue::installing: return "安装中";
    }
    // Reached only by a value outside the enum. With no default above, compilers can warn about a
    // cue that lacks a label.
    return {};
}

} // namespace tessory::updates
