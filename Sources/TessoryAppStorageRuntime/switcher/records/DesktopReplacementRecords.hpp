#pragma once
// The records of a held-source replacement and of the on-disk state an account
// update is derived from.
//
// JSON-coded records (operation, snapshot, update source) use their field
// names as keys; optional fields are written only when present and read as
// absent when missing; unknown keys are ignored; a missing required key, a
// wrong JSON type or an unknown stage text fails the whole record
// (platform::JsonReadError). UUIDs are written upper-case; digests are not
// checked for form here. The embedding record chooses the writer's options.
// Plain values; thread-compatible.

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace tessory::storage {

// The identity of one replacement, chosen by the caller that starts it.
struct DesktopReplacementOperation {
    platform::Uuid id;
    platform::Uuid targetBindingID;
    std::string accountID;
    std::string userID;

    bool operator==(const DesktopReplacementOperation&) const = default;

    nlohmann::json encodeJson() const;
    static DesktopReplacementOperation decodeJson(const nlohmann::json& value);
};

struct DesktopReplacementSnapshot {
    // Writers move forward from stopping to launched in this order; they never
    // store resumeInspecting or activationUnknown.
    enum class Stage {
        stopping,
        qualifying,
        qualified,
        writing,
        written,
        resumeInspecting,
        launching,
        launched,
        activationUnknown,
    };

    DesktopReplacementOperation operation;
    Stage stage = Stage::stopping;
    std::optional<std::string> qualifiedGrantDigest;

    bool operator==(const DesktopReplacementSnapshot&) const = default;

    nlohmann::json encodeJson() const;
    static DesktopReplacementSnapshot decodeJson(const nlohmann::json& value);
};

// Where a replacement asks its caller whether to go on. Not coded.
enum class DesktopReplacementCheckpoint { preserving, preparing, resuming, writing, launching, handoff };

// The identity of the on-disk state an account update was derived from.
struct DesktopAccountUpdateSource {
    std::string owner;
    std::string channel;
    std::uint64_t rootDevice = 0;
    std::uint64_t rootInode = 0;
    std::string configurationGeneration;
    std::optional<std::string> authDigest;
    std::optional<std::string> journalDigest;
    std::optional<std::string> journalOwner;
    std::optional<std::string> journalStage;
    std::optional<std::string> backupDigest;
    std::optional<std::string> originalGrantDigest;
    std::optional<std::string> replacementTargetDigest;
    std::optional<DesktopReplacementSnapshot> priorReplacement;

    bool operator==(const DesktopAccountUpdateSource&) const = default;

    nlohmann::json encodeJson() const;
    static DesktopAccountUpdateSource decodeJson(const nlohmann::json& value);
};

// The held-login state of the Codex home at one moment; equal tokens mean
// nothing changed in between.
struct DesktopHeldGateCapability {
    std::string generation;
    std::string stage;

    bool operator==(const DesktopHeldGateCapability&) const = default;
};

} // namespace tessory::storage

template <>
struct tessory::platform::RawValueTable<tessory::storage::DesktopReplacementSnapshot::Stage> {
    using Stage = tessory::storage::DesktopReplacementSnapshot::Stage;
    static constexpr std::array<std::pair<Stage, std::string_view>, 9> entries{{
        {Stage::stopping, "stopping"},
        {Stage::qualifying, "qualifying"},
        {Stage::qualified, "qualified"},
        {Stage::writing, "writing"},
        {Stage::written, "written"},
        {Stage::resumeInspecting, "resumeInspecting"},
        {Stage::launching, "launching"},
        {Stage::launched, "launched"},
        {Stage::activationUnknown, "activationUnknown"},
    }};
};
