#pragma once
// Two records of the switcher's journal directory that belong to no single
// operation:
// - RetainedArtifactOwnership ("owned-<UUID>.json"): one owner's standing
//   claim on one retained login, written once and never changed;
// - AccountArtifactDeletion ("account-deletion.json"): the deletion journal
//   of forgetting an account, whose exact bytes are the reference for every
//   later check until the deletion has finished and removes it.
// Both are written compactly with sorted keys; decode() reads the plain shape
// (platform::JsonReadError otherwise, unknown members ignored); the rules a
// reader applies belong to the reader. Plain values; thread-compatible.

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::storage {

struct RetainedArtifactOwnership {
    static constexpr std::string_view kMode = "retainedArtifactOwnership";

    std::string mode{kMode};
    std::int64_t version = 1;
    std::string owner;
    std::string artifactName;
    std::string artifactDigest;

    bool operator==(const RetainedArtifactOwnership&) const = default;

    platform::Bytes encode() const;
    static RetainedArtifactOwnership decode(platform::ByteView bytes);
};

struct AccountArtifactDeletion {
    static constexpr std::string_view kFileName = "account-deletion.json";
    static constexpr std::size_t kMaximumArtifacts = 4096;
    static constexpr std::size_t kMaximumDependencies = 8192;

    std::int64_t version = 2;
    std::optional<std::string> owner;
    std::string accountID;
    std::string userID;
    std::optional<std::string> journalDigest;
    bool invalidateJournal = false;
    std::map<std::string, std::string> artifacts;
    std::map<std::string, std::string> dependencies;

    bool operator==(const AccountArtifactDeletion&) const = default;

    platform::Bytes encode() const;
    static AccountArtifactDeletion decode(platform::ByteView bytes);
};

} // namespace tessory::storage
