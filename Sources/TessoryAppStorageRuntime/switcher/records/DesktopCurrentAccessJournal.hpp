#pragma once
// The two records a current-access handoff keeps in the switcher's journal
// directory: its journal (in "journal.json" while it runs, later kept as
// "handoff-<ID>.history" or "handoff-<ID>.journal") and its artefact manifest
// "handoff-<ID>.manifest", which lists the files the handoff placed beside the
// journal with their digests.
//
// Both are written compactly with sorted keys, optional members left out and
// UUIDs upper-case; readers accept any member order and ignore unknown
// members. Every later comparison is against the bytes actually written (or
// their digest), never a re-serialisation. decode() reads the plain shape
// (platform::JsonReadError otherwise); the rules a reader applies (mode,
// version, owner, names) are the switcher's accessJournal/accessManifest.
// Plain values; thread-compatible.

#include "TessoryAppStorageRuntime/switcher/records/DesktopCurrentAccessRecords.hpp"
#include "TessoryAppStorageRuntime/switcher/records/DesktopReplacementRecords.hpp"
#include "TessoryPlatform/base/Bytes.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::storage {

struct CurrentAccessJournal {
    static constexpr std::string_view kMode = "currentAccessHandoff";
    static constexpr std::size_t kMaximumDependencies = 8192;

    std::string mode{kMode};
    std::int64_t version = 1;
    std::string owner;
    DesktopReplacementOperation operation;
    std::string configurationGeneration;
    std::uint64_t rootDevice = 0;
    std::uint64_t rootInode = 0;
    std::string descriptor;
    std::optional<std::string> originalDigest;
    std::string targetDigest;
    std::optional<std::string> originalName;
    std::string targetName;
    std::optional<std::string> priorJournalName;
    std::map<std::string, std::string> dependencies;
    DesktopCurrentAccessSnapshot::Stage stage = DesktopCurrentAccessSnapshot::Stage::prepared;
    bool revoked = false;

    bool operator==(const CurrentAccessJournal&) const = default;

    DesktopCurrentAccessSnapshot snapshot() const { return {operation, stage, targetDigest, descriptor}; }

    platform::Bytes encode() const;
    static CurrentAccessJournal decode(platform::ByteView bytes);
    // The same from the document the strict reader made of such bytes.
    static CurrentAccessJournal decodeJson(const nlohmann::json& document);
};

struct CurrentAccessArtifactManifest {
    static constexpr std::string_view kMode = "currentAccessArtifacts";

    struct Artifact {
        std::string name;
        std::string digest;
        std::optional<std::string> accountID;
        std::optional<std::string> userID;
        std::string role; // "auth" or "journal"

        bool operator==(const Artifact&) const = default;
    };

    std::string mode{kMode};
    std::int64_t version = 1;
    std::string owner;
    DesktopReplacementOperation operation;
    std::vector<Artifact> artifacts;

    bool operator==(const CurrentAccessArtifactManifest&) const = default;

    platform::Bytes encode() const;
    static CurrentAccessArtifactManifest decode(platform::ByteView bytes);
    // The same from the document the strict reader made of such bytes.
    static CurrentAccessArtifactManifest decodeJson(const nlohmann::json& document);
};

// The file names of one handoff's operation identifier (upper-case UUID).
namespace CurrentAccessNames {
std::string target(const platform::Uuid& id);
std::string original(const platform::Uuid& id);
std::string priorJournal(const platform::Uuid& id);
std::string manifest(const platform::Uuid& id);
std::string history(const platform::Uuid& id);
} // namespace CurrentAccessNames

} // namespace tessory::storage
