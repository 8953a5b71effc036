/*
 * Writes the on-disk state that switcher tests start from: owner-only files, operations with
 * random ids, and whole handoff chains. A chain grows link by link, each one carrying forward the
 * encoded journal, manifest and dependencies of the link before it. Digests of the files it writes
 * are taken from the bytes written, so the links agree with one another. The returned names and
 * operations let a test alter one piece afterwards.
 */
#include "SwitcherArtifactFixtures.hpp"

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace tessory::storage::testing {

std::string digestOf(const std::string& contents) { return platform::sha256Hex(contents); }

std::string writePrivate(const std::filesystem::path& path, const std::string& contents) {
    writeFile(path, contents, 0600);
    return digestOf(contents);
}

DesktopReplacementOperation makeOperation(const std::string& account, const std::string& user) {
    return DesktopReplacementOperation{platform::Uuid::random(), platform::Uuid::random(), account, user};
}

HandoffChain writeHandoffChain(const std::filesystem::path& codex, const HandoffChainOptions& options) {
    const auto directory = codex / ".tessory-switch";
    struct stat home {};
    ::stat(codex.c_str(), &home);
    HandoffChain chain;
    std::map<std::string, std::string> previousDependencies;
    std::string previousJournalBytes;
    std::optional<CurrentAccessJournal> previous;
    std::string previousManifestBytes;
    std::optional<CurrentAccessArtifactManifest> previousManifest;
    // Records each name as it is written, so chain.files lists the complete set a closure has to
    // account for.
    const auto write = [&](const std::string& name, const std::string& contents) {
        chain.files.push_back(name);
        return writePrivate(directory / name, contents);
    };
    for (std::size_t k = 0; k < options.journals; ++k) {
        const auto operation = makeOperation("acct-chain-" + std::to_string(k));
        chain.operations.push_back(operation);
        const auto& id = operation.id;
        CurrentAccessJournal journal;
        journal.owner = options.owner;
        journal.operation = operation;
        journal.configurationGeneration = std::string(64, 'c');
        // Device and inode tie every journal to this particular codex directory.
        journal.rootDevice = home.st_dev;
        journal.rootInode = home.st_ino;
        journal.descriptor = "host-descriptor-1";
        journal.targetName = CurrentAccessNames::target(id);
        journal.targetDigest = write(journal.targetName, options.target(k));
        journal.stage = DesktopCurrentAccessSnapshot::Stage::launched;

        CurrentAccessArtifactManifest manifest;
        manifest.owner = options.owner;
        manifest.operation = operation;
        manifest.artifacts.push_back({journal.targetName, journal.targetDigest, operation.accountID, operation.userID,
                                      "auth"});
        std::string priorBytes;
        if (previous) {
            priorBytes = previousJournalBytes;
            auto dependencies = previous->dependencies;
            dependencies[previous->targetName] = previous->targetDigest;
            dependencies[CurrentAccessNames::manifest(previous->operation.id)] = digestOf(previousManifestBytes);
            // The previous target appears here again with the same digest, so this adds only its
            // prior journal, if it had one. In a chain of 3, the second journal has 2 dependencies
            // and the third has 5.
            for (const auto& artifact : previousManifest->artifacts) dependencies[artifact.name] = artifact.digest;
            journal.dependencies = std::move(dependencies);
        } else if (options.ordinaryPriorOriginal) {
            // Reached only for the first link, which then follows an ordinary switch instead of
            // another handoff.
            DesktopAccountSwitcher::Journal ordinary;
            ordinary.ownerIdentifier = options.owner;
            ordinary.original = options.ordinaryPriorOriginal;
            ordinary.proposed = std::string(64, 'b');
            ordinary.stage = "launched";
            priorBytes = platform::toString(ordinary.encode());
            journal.dependencies["previous.auth"] = *options.ordinaryPriorOriginal;
        }
        // Empty bytes mean a first link with nothing before it: no prior file, and a manifest that
        // lists the target alone.
        if (!priorBytes.empty()) {
            journal.priorJournalName = CurrentAccessNames::priorJournal(id);
            const auto priorDigest = write(*journal.priorJournalName, priorBytes);
            manifest.artifacts.push_back({*journal.priorJournalName, priorDigest, std::nullopt, std::nullopt, "journal"});
        }
        // Encoded only after the prior journal was added, or the manifest on disk would omit it.
        previousManifestBytes = platform::toString(manifest.encode());
        write(CurrentAccessNames::manifest(id), previousManifestBytes);
        // Not written yet: these bytes become the next link's prior journal or, after the last
        // link, the history.
        previousJournalBytes = platform::toString(journal.encode());
        previous = journal;
        previousManifest = manifest;
    }
    // Needs at least one journal, since the leaf takes its name from the last one.
    chain.leaf = CurrentAccessNames::history(previous->operation.id);
    write(chain.leaf, previousJournalBytes);
    return chain;
}

} // namespace tessory::storage::testing
