#pragma once
// The published state of software updates: the ten phases, the offered
// candidate, the snapshot the coordinator publishes after every change, and
// what the views derive from it (buttons, glow, compact cue).
//
// Plain values and pure functions; any thread. Only the coordinator writes a
// snapshot; everything else reads one.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::updates {

// Declaration order matters: the derived rules below name ranges of it.
enum class ProductUpdatePhase : std::uint8_t {
    disabled,
    idle,
    checking,
    available,
    downloading,
    validating,
    waiting,
    installing,
    relaunching,
    failed,
};

struct ProductUpdateCandidate {
    std::string version; // as shown to people
    std::string build; // the build number the feed compares
    std::string downloadURL;
    friend bool operator==(const ProductUpdateCandidate&, const ProductUpdateCandidate&) = default;
};

enum class ProductUpdateCompactCue : std::uint8_t { available, downloading, validating, waiting, installing };

struct ProductUpdateSnapshot {
    static constexpr std::string_view kDevelopmentDetail = "开发版不接入正式更新源。";

    ProductUpdatePhase phase = ProductUpdatePhase::disabled;
    std::optional<ProductUpdateCandidate> candidate;
    std::uint64_t expectedBytes = 0;
    std::uint64_t receivedBytes = 0;
    bool canRetryRelaunch = false;
    bool canCancel = false;
    bool waitsForAccountRecovery = false;
    bool automaticChecks = false;
    // A Simplified Chinese source text; displays translate it. Empty: no line.
    std::string detail;

    // Before the coordinator starts: disabled, and the line says why.
    static ProductUpdateSnapshot initial();

    bool canCheck() const noexcept;
    bool canInstall() const noexcept;
    bool isProcessing() const noexcept;
    bool hasGlow() const noexcept;
    std::optional<ProductUpdateCompactCue> compactCue() const noexcept;
    // Received over expected, 0...1, only while downloading a known length
    // that has not been passed.
    std::optional<double> downloadFraction() const noexcept;

    friend bool operator==(const ProductUpdateSnapshot&, const ProductUpdateSnapshot&) = default;
};

// The compact fact's label, a Chinese source text (title "更新").
std::string_view compactCueLabel(ProductUpdateCompactCue cue) noexcept;

} // namespace tessory::updates

template <>
struct tessory::platform::RawValueTable<tessory::updates::ProductUpdatePhase> {
    using Phase = tessory::updates::ProductUpdatePhase;
    static constexpr std::array<std::pair<Phase, std::string_view>, 10> entries{{
        {Phase::disabled, "disabled"},
        {Phase::idle, "idle"},
        {Phase::checking, "checking"},
        {Phase::available, "available"},
        {Phase::downloading, "downloading"},
        {Phase::validating, "validating"},
        {Phase::waiting, "waiting"},
        {Phase::installing, "installing"},
        {Phase::relaunching, "relaunching"},
        {Phase::failed, "failed"},
    }};
};
