// The dependency map of the journal in "journal.json" (every retained file it
// relies on, name to digest) and the walk of the whole journal chain behind a
// handoff journal that collects the logins those files hold.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <set>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;
using Map = std::map<std::string, std::string>;

[[noreturn]] void failAccountSwitcherHandoffDependencies(Code code) { throw DesktopSwitchError(code); }

constexpr int kMaximumChainDepth = 127;

} // namespace

// The accumulators of one walk: every file read with its digest, and the
// logins collected, oldest journal first.
struct DesktopAccountSwitcher::DependencyWalk {
    const DesktopSecureDirectory& directory;
    Map read;
    std::vector<DesktopLoginGrant> grants;
};

std::string DesktopAccountSwitcher::dependencyDigest(const Map& dependencies) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [name, value] : dependencies) object[name] = value;
    return *digest(platform::canonicalJsonBytes(object));
}

Map DesktopAccountSwitcher::accessDependencies(const std::optional<platform::Bytes>& journal,
                                               const DesktopSecureDirectory& directory) const {
    requireNoOrdinaryFinalizationArtifacts();
    if (!journal) return {};
    Map map;
    if (const auto ordinary = Journal::decode(*journal)) {
        if (!owns(*ordinary)) failAccountSwitcherHandoffDependencies(Code::conflict);
        if (ordinary->original) map["previous.auth"] = *ordinary->original;
    } else if (std::optional<ReplacementJournal> held = [&]() -> std::optional<ReplacementJournal> {
                   try {
                       return replacement(*journal, true);
                   } catch (const DesktopSwitchError&) {
                       return std::nullopt;
                   }
               }()) {
        map[held->originalArtifactName.value_or("previous.auth")] = held->originalDigest;
        if (held->qualifiedAuthDigest) map["replacement.auth"] = *held->qualifiedAuthDigest;
    } else {
        const auto access = accessJournal(*journal, true);
        map = access.dependencies;
        if (access.originalName && access.originalDigest) map[*access.originalName] = *access.originalDigest;
        map[access.targetName] = access.targetDigest;
        const auto manifestName = CurrentAccessNames::manifest(access.operation.id);
        const auto manifestBytes = directory.read(manifestName, true, false);
        if (!manifestBytes) failAccountSwitcherHandoffDependencies(Code::conflict);
        const auto manifest = accessManifest(*manifestBytes, true);
        if (!(manifest.operation == access.operation)) failAccountSwitcherHandoffDependencies(Code::conflict);
        map[manifestName] = *digest(manifestBytes);
        for (const auto& artifact : manifest.artifacts) {
            const auto found = map.find(artifact.name);
            if (found != map.end() && found->second != artifact.digest) failAccountSwitcherHandoffDependencies(Code::conflict);
            map[artifact.name] = artifact.digest;
        }
    }
    for (const auto& [name, value] : map) {
        const auto bytes = directory.read(name, true, false);
        if (!bytes || *digest(bytes) != value) failAccountSwitcherHandoffDependencies(Code::conflict);
    }
    return map;
}

std::vector<DesktopLoginGrant> DesktopAccountSwitcher::transferDependencyGrants(
    const std::optional<platform::Bytes>& journal, const Map& dependencies,
    const DesktopSecureDirectory& directory) const {
    DependencyWalk walk{directory, {}, {}};

    const auto read = [&](const std::string& name, const std::string& expected) {
        if (!isAccountArtifactName(name)) failAccountSwitcherHandoffDependencies(Code::conflict);
        auto bytes = directory.read(name, true, false);
        if (!bytes || *digest(bytes) != expected) failAccountSwitcherHandoffDependencies(Code::conflict);
        const auto [found, inserted] = walk.read.emplace(name, expected);
        if (!inserted && found->second != expected) failAccountSwitcherHandoffDependencies(Code::conflict);
        return std::move(*bytes);
    };
    const auto decode = [&](const platform::Bytes& bytes) {
        return DesktopLoginGrant::decodeAuth(bytes, true, allowsOwnedSelectedWorkspace());
    };

    std::function<Map(const platform::Bytes&, int)> chain = [&](const platform::Bytes& bytes, int depth) -> Map {
        if (depth > kMaximumChainDepth) failAccountSwitcherHandoffDependencies(Code::recoveryRequired);
        Map own;
        if (const auto ordinary = Journal::decode(bytes)) {
            if (!owns(*ordinary)) failAccountSwitcherHandoffDependencies(Code::conflict);
            if (ordinary->original) {
                walk.grants.push_back(decode(read("previous.auth", *ordinary->original)));
                own["previous.auth"] = *ordinary->original;
            }
        } else if (std::optional<ReplacementJournal> held = [&]() -> std::optional<ReplacementJournal> {
                       try {
                           return replacement(bytes, true);
                       } catch (const DesktopSwitchError&) {
                           return std::nullopt;
                       }
                   }()) {
            const auto originalName = held->originalArtifactName.value_or("previous.auth");
            walk.grants.push_back(decode(read(originalName, held->originalDigest)));
            own[originalName] = held->originalDigest;
            if (held->qualifiedAuthDigest.has_value() != held->qualifiedGrantDigest.has_value()) failAccountSwitcherHandoffDependencies(Code::conflict);
            if (held->qualifiedAuthDigest) {
                auto grant = decode(read("replacement.auth", *held->qualifiedAuthDigest));
                if (grant.accountID != held->operation.accountID || grant.userID != held->operation.userID) {
                    failAccountSwitcherHandoffDependencies(Code::conflict);
                }
                if (grant.replacementDigest() != *held->qualifiedGrantDigest) failAccountSwitcherHandoffDependencies(Code::conflict);
                walk.grants.push_back(std::move(grant));
                own["replacement.auth"] = *held->qualifiedAuthDigest;
            }
        } else {
            const auto access = accessJournal(bytes, true);
            const auto manifestName = CurrentAccessNames::manifest(access.operation.id);
            const auto manifestBytes = directory.read(manifestName, true, false);
            if (!manifestBytes) failAccountSwitcherHandoffDependencies(Code::conflict);
            const auto manifest = accessManifest(*manifestBytes, true);
            if (!(manifest.operation == access.operation)) failAccountSwitcherHandoffDependencies(Code::conflict);
            std::set<std::string> names, expectedNames{access.targetName};
            if (access.originalName) expectedNames.insert(*access.originalName);
            if (access.priorJournalName) expectedNames.insert(*access.priorJournalName);
            for (const auto& artifact : manifest.artifacts) names.insert(artifact.name);
            if (names != expectedNames) failAccountSwitcherHandoffDependencies(Code::conflict);
            read(manifestName, *digest(manifestBytes));

            Map prior;
            if (access.priorJournalName) {
                const auto found = std::find_if(manifest.artifacts.begin(), manifest.artifacts.end(),
                                                [&](const auto& artifact) { return artifact.name == *access.priorJournalName; });
                if (found->role != "journal") failAccountSwitcherHandoffDependencies(Code::conflict);
                prior = chain(read(found->name, found->digest), depth + 1);
            }
            if (prior != access.dependencies) failAccountSwitcherHandoffDependencies(Code::conflict);
            for (const auto& artifact : manifest.artifacts) {
                if (artifact.role != "auth") continue;
                if (artifact.name == access.targetName && artifact.digest != access.targetDigest) failAccountSwitcherHandoffDependencies(Code::conflict);
                if (access.originalName && artifact.name == *access.originalName &&
                    (!access.originalDigest || *access.originalDigest != artifact.digest)) {
                    failAccountSwitcherHandoffDependencies(Code::conflict);
                }
                auto grant = decode(read(artifact.name, artifact.digest));
                if ((artifact.accountID && grant.accountID != *artifact.accountID) ||
                    (artifact.userID && grant.userID != *artifact.userID)) {
                    failAccountSwitcherHandoffDependencies(Code::conflict);
                }
                walk.grants.push_back(std::move(grant));
            }

            own = access.dependencies;
            if (access.originalName && access.originalDigest) own[*access.originalName] = *access.originalDigest;
            own[access.targetName] = access.targetDigest;
            const auto again = directory.read(manifestName, true, false);
            if (!again) failAccountSwitcherHandoffDependencies(Code::conflict);
            const auto reread = accessManifest(*again, true);
            own[manifestName] = *digest(again);
            for (const auto& artifact : reread.artifacts) {
                const auto found = own.find(artifact.name);
                if (found != own.end() && found->second != artifact.digest) failAccountSwitcherHandoffDependencies(Code::conflict);
                own[artifact.name] = artifact.digest;
            }
        }
        for (const auto& [name, value] : own) {
            const auto found = walk.read.find(name);
            if (found == walk.read.end() || found->second != value) failAccountSwitcherHandoffDependencies(Code::conflict);
        }
        return own;
    };

    const Map own = journal ? chain(*journal, 0) : Map{};
    if (own != dependencies || walk.read != dependencies) failAccountSwitcherHandoffDependencies(Code::conflict);
    for (const auto& [name, value] : walk.read) {
        const auto bytes = directory.read(name, true, false);
        if (!bytes || *digest(bytes) != value) failAccountSwitcherHandoffDependencies(Code::conflict);
    }
    return std::move(walk.grants);
}

} // namespace tessory::storage
