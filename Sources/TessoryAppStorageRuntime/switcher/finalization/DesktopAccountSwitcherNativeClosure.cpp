// The native closure an ordinary cleanup takes before it removes a file: every
// file of the journal directory accounted for, every handoff chain complete,
// and nothing a chain depends on among the files the cleanup removes; its
// revalidation after each change; the check that settled operations left no
// handoff artefacts; and the last check before the witness is unlinked.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/switcher/records/DesktopNativeMetadataKeys.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryFoundation/records/CredentialJSONDocument.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sched.h>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;
using Json = nlohmann::json;

// Being `[[noreturn]]`, a call may end a branch: the code after a null or mismatch test can rely
// on the test having passed.
[[noreturn]] void failAccountSwitcherNativeClosure(Code code) { throw DesktopSwitchError(code); }

// A stop leaves as a CancellationError, not as a DesktopSwitchError, so a caller can tell being
// stopped from a closure that was refused. A build polls it on entry and just before returning,
// not between files.
void throwIfClosureStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw platform::CancellationError();
}

// Names admitted without a UUID. A listed file with one of these names counts as accounted for
// once it is read; no chain has to mention it.
const std::set<std::string_view> kFixedNames{"journal.json", "previous.auth", "ordinary-finalization.json",
                                             "ordinary-finalization.required", "lock"};

// "<prefix><canonical UUID><suffix>", exactly.
std::optional<platform::Uuid> canonicalMiddle(std::string_view name, std::string_view prefix, std::string_view suffix) {
    // The exact length is tested first so that prefix and suffix cannot overlap and the 36
    // characters cut out below are the whole middle. For "owned-" and ".json" only names of 6 + 36
    // + 5 = 47 characters go on.
    if (name.size() != prefix.size() + 36 + suffix.size()) return std::nullopt;
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
    return platform::Uuid::parseCanonical(name.substr(prefix.size(), 36));
}

// Each family fixes both ends of the name, so a handoff file with a valid UUID but another suffix,
// such as ".tmp", is refused. Adding a family here is not enough: something must also mark its
// files as accounted for, or each build that lists one fails.
bool admittedFamily(std::string_view name) {
    return canonicalMiddle(name, "cancelled-", "") || canonicalMiddle(name, "owned-", ".json") ||
        canonicalMiddle(name, "original-", ".auth") || canonicalMiddle(name, "handoff-", ".history") ||
        canonicalMiddle(name, "handoff-", ".manifest") || canonicalMiddle(name, "handoff-", ".journal") ||
        canonicalMiddle(name, "handoff-", ".target");
}

// "previous.auth" matches too, so the backup an ordinary journal depends on is recorded as a
// retained login like the handoff logins.
bool isRetainedLoginName(std::string_view name) { return name.ends_with(".auth") || name.ends_with(".target"); }

// Most of a build is spent in the kernel opening, stat-ing and reading each
// file, twice; the files are independent, so the readings share the cores
// this thread may run on (at most four; a small directory is read here).
unsigned readingThreads(std::size_t files) {
    // Below this count the calling thread reads alone: 63 files give one thread, while 64 files on
    // sixteen permitted cores give four.
    if (files < 64) return 1;
    cpu_set_t cores;
    CPU_ZERO(&cores);
    // If the affinity mask cannot be read, the build is only slower: one thread gives the same
    // outcome.
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
    return static_cast<unsigned>(std::clamp(CPU_COUNT(&cores), 1, 4));
}

// What one call of the work tells the claiming loop. It only limits which indices still run; the
// failure itself is kept by the caller, in the slot of its index.
enum class Claims {
    more,
    // The build fails at this index: nothing after it is needed.
    failedHere,
    // The build fails at one of the indices claimed so far (the bytes read
    // pass the bound): nothing not yet claimed is needed.
    enough,
};

// Runs `work(index, scratch)` for the indices [0, count) on up to `threads`
// threads (this one among them), each with its own scratch buffer, until
// `work` says no more is needed. Indices are claimed in ascending order, so
// every index below the returned end has run. A thread that cannot be
// started leaves its share to the others.
template <typename Work>
std::size_t readInAscendingClaims(std::size_t count, unsigned threads, Work work) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> end{count};
    // Only ever lowers the end, whatever order the threads arrive in. A failed exchange reloads
    // `current`, so the test runs again against the newer value: with bounds 7 and 4 racing
    // against an end of 10, the result is 4 either way.
    const auto lowerEnd = [&](std::size_t bound) {
        std::size_t current = end.load();
        while (bound < current && !end.compare_exchange_weak(current, bound)) {}
    };
    const auto run = [&] {
        platform::Bytes scratch;
        for (;;) {
            const std::size_t index = next.fetch_add(1);
            // The end may drop just after this test, so work may also run for an index at or past
            // the end finally returned. Callers must ignore the results of such indices.
            if (index >= end.load()) return;
            // The work must not let an exception out: on a helper thread that would end the
            // process through std::terminate. It is also called concurrently, so it may write only
            // to its own index's slots or to atomics.
            const Claims claims = work(index, scratch);
            // One past the failing index, so that index stays inside the returned range and the
            // caller comes across its failure. A failure at index 5 gives an end of 6, and 0 to 4
            // have run as well.
            if (claims == Claims::failedHere) lowerEnd(index + 1);
            // `next` is already past every claimed index, this one included, so all readings that
            // made up the exceeded total stay in the range the caller walks.
            if (claims == Claims::enough) lowerEnd(next.load());
        }
    };
    {
        // The block matters: leaving it destroys the jthreads, which joins them. Only then are the
        // end and the slots the work filled final, and the captured locals are no longer used by
        // another thread.
        std::vector<std::jthread> helpers;
        // Counting starts at 1 because the calling thread takes a share itself; with `threads`
        // equal to 1 no helper is started.
        for (unsigned thread = 1; thread < threads; ++thread) {
            try {
                helpers.emplace_back(run);
            } catch (const std::system_error&) {
                break;
            }
        }
        run();
    }
    return std::min(end.load(), count);
}

// Whether the metadata screen's document of these bytes is the document the
// record readers would make of them, so that a record is parsed once. The
// screen's reader peels a byte-order mark, a code fence and surrounding white
// space that the record readers refuse; bytes from "{" to "}" have none.
// Otherwise both run the same strict parser, the screen's with the narrower
// bounds (size, depth, names equal after normalisation), and those bounds
// only refuse, never change a value.
bool screenDocumentIsRecordDocument(platform::ByteView bytes) {
    // The emptiness test must come first, since front and back need at least one byte. A record
    // followed by a newline gives false, and its bytes then go through the record reader as well.
    return !bytes.empty() && bytes.front() == '{' && bytes.back() == '}';
}

// Every key a handoff journal may carry. The three absent from the required set below are
// "originalDigest", "originalName" and "priorJournalName": a handoff may have had no original and
// no journal before it.
const std::set<std::string> kNativeJournalKeys{"mode",
                                         "version",
                                         "owner",
                                         "operation",
                                         "configurationGeneration",
                                         "rootDevice",
                                         "rootInode",
                                         "descriptor",
                                         "originalDigest",
                                         "targetDigest",
                                         "originalName",
                                         "targetName",
                                         "priorJournalName",
                                         "dependencies",
                                         "stage",
                                         "revoked"};
const std::set<std::string> kJournalRequired{
    "mode",         "version",   "owner",      "operation",    "configurationGeneration",
    "rootDevice",   "rootInode", "descriptor", "targetDigest", "targetName",
    "dependencies", "stage",     "revoked"};
// Passed both as the allowed and as the required set, so a manifest has exactly these outer keys.
// The keys inside each artifact are checked separately in screenedManifest.
const std::set<std::string> kManifestKeys{"mode", "version", "owner", "operation", "artifacts"};
const std::set<std::string> kOwnershipKeys{"mode", "version", "owner", "artifactName", "artifactDigest"};
// Only "ownerIdentifier" and "stage" are required of these. The plain and the stable pair of
// digests exclude each other, depending on the owner; ordinaryPriorDependencies enforces that.
const std::set<std::string> kOrdinaryJournalKeys{"ownerIdentifier", "original",       "proposed",      "stage",
                                                 "stableOriginal",  "stableProposed", "hostWasRunning"};

} // namespace

// The working state of one build. It holds references to the caller's arguments and views of the
// listing's names, so it must not outlive the call that made it. It is filled in order: files and
// `byName` from the first readings, then the root's identity, then the graph's maps. The graph
// runs on one thread, so none of this is locked.
struct DesktopAccountSwitcher::ClosureBuild {
    const std::vector<DesktopReplacementOperation>& operations;
    const std::optional<std::string>& cleanupJournalDigest;
    const std::optional<std::string>& cleanupBackupDigest;
    // A listed file: its first reading, and whether something accounts for it.
    struct ListedFile {
        FirstClosureRead read;
        bool accounted = false;
    };
    // In the listing's order, and by name (views of the listing's names).
    std::vector<ListedFile> files;
    // The keys point into the strings of the listing, which must be neither changed nor destroyed
    // while the build runs.
    std::unordered_map<std::string_view, std::size_t> byName;
    // Journals whose whole chain has passed. closureGraph hands out references into this map and
    // holds them while others are added, which std::map allows because its elements do not move.
    std::map<std::string, CurrentAccessJournal> validated;
    // The journals being walked at this moment, from a history record down to the current one;
    // meeting one of them again is a cycle.
    std::set<std::string> path;
    // For each login name, the digests under which some later journal depends on it. An "owned-"
    // record is accepted only if its name and digest are found here, so the graph has to be
    // finished before those records are checked.
    std::map<std::string, std::set<std::string>> retained;
    // Compared with the device and inode each journal recorded, so they must be set before the
    // first call of closureGraph.
    std::uint64_t rootDevice = 0;
    std::uint64_t rootInode = 0;
    // A prior journal the ordinary-journal test already decoded, kept for its
    // validation as a handoff journal so that it is not decoded twice.
    std::map<std::string, Json> decodedPriors;
    // Every manifest is screened once: a chain reads it for its own journal
    // and again for the journal after it.
    std::unordered_map<std::string, CurrentAccessArtifactManifest> manifests;

    // Something else still depends on a file this cleanup removes.
    void cleanupGuard(const std::string& name, const std::string& digest) const {
        // Called only for files that a chain or an ownership record relies on, so the mere
        // presence of "previous.auth" does not trip it. The journal is recognised by content: if
        // the cleanup removes a journal with digest D and a chain keeps a ".journal" file with
        // digest D, the cleanup has to wait for recovery.
        if ((name.ends_with(".journal") && cleanupJournalDigest && digest == *cleanupJournalDigest) ||
            (name == "previous.auth" && cleanupBackupDigest && digest == *cleanupBackupDigest)) {
            failAccountSwitcherNativeClosure(Code::recoveryRequired);
        }
    }

    // The pointer stays valid for the whole build, because `files` gets its full size before the
    // first reading and is not resized afterwards.
    ListedFile* find(std::string_view name) {
        const auto found = byName.find(name);
        return found == byName.end() ? nullptr : &files[found->second];
    }
    // A name known to be listed.
    ListedFile& listed(std::string_view name) { return files[byName.at(name)]; }

    // Proves one dependency: the digest is well formed, the file is listed, and its first reading
    // has that digest. Only then is it marked as accounted for and tested against the cleanup. The
    // returned reference points into `files`.
    const platform::Bytes& requireBytes(const std::string& name, const std::string& digest) {
        if (!isLowercaseDigest(digest)) failAccountSwitcherNativeClosure(Code::conflict);
        auto* file = find(name);
        if (file == nullptr || file->read.digest != digest) failAccountSwitcherNativeClosure(Code::conflict);
        file->accounted = true;
        cleanupGuard(name, digest);
        return file->read.bytes;
    }

    // The steps of one journal of the graph (closureGraph).
    CurrentAccessJournal screenedJournal(const DesktopAccountSwitcher& switcher, const std::string& leaf);
    const CurrentAccessArtifactManifest& screenedManifest(const DesktopAccountSwitcher& switcher,
                                                          const std::string& name);
    std::map<std::string, std::string> priorDependencies(const DesktopAccountSwitcher& switcher,
                                                         const CurrentAccessJournal& journal,
                                                         const CurrentAccessArtifactManifest& manifest, int depth);
    std::map<std::string, std::string> ordinaryPriorDependencies(const DesktopAccountSwitcher& switcher,
                                                                 const platform::Bytes& priorBytes);
    std::map<std::string, std::string> handoffPriorDependencies(const DesktopAccountSwitcher& switcher,
                                                                const std::string& priorName, int depth);
    void accountManifestArtifacts(const CurrentAccessJournal& journal, const CurrentAccessArtifactManifest& manifest);
};

// Validates one journal and, through priorDependencies, every journal before it. The dependencies
// are recomputed from the files themselves and must equal those the journal recorded. Each journal
// is fully validated once; a second arrival, from another history record, returns the stored
// result.
const CurrentAccessJournal& DesktopAccountSwitcher::closureGraph(ClosureBuild& build, const std::string& leaf,
                                                                 int depth) const {
    // Tested before the leaf joins the path, so a journal that leads back to itself (A, then B,
    // then A) is refused on the second A. The depth starts at 0 for a history record and grows by
    // one with each prior handoff, which bounds the recursion.
    if (depth > OrdinaryNativeClosure::kMaximumChainDepth || build.path.contains(leaf)) failAccountSwitcherNativeClosure(Code::conflict);
    build.path.insert(leaf);
    // Takes the leaf off the path on every way out, including an exception and the early return
    // below. Without it, two history records sharing a prior journal would look like a cycle.
    struct PathExit {
        std::set<std::string>& path;
        const std::string& leaf;
        ~PathExit() { path.erase(leaf); }
    } pathExit{build.path, leaf};
    if (const auto done = build.validated.find(leaf); done != build.validated.end()) return done->second;

    CurrentAccessJournal journal = build.screenedJournal(*this, leaf);
    const auto manifestName = CurrentAccessNames::manifest(journal.operation.id);
    // This reference is kept while earlier journals add their own manifests; an unordered_map may
    // rehash then, but its elements stay where they are.
    const auto& manifest = build.screenedManifest(*this, manifestName);
    if (manifest.operation != journal.operation) failAccountSwitcherNativeClosure(Code::conflict);
    // The manifest must name the target, plus the original and the prior journal if the journal
    // has them, and nothing else. A journal with an original but no prior therefore expects two
    // names. priorDependencies relies on this check having passed.
    std::set<std::string> listed;
    for (const auto& artifact : manifest.artifacts) listed.insert(artifact.name);
    std::set<std::string> expected{journal.targetName};
    if (journal.originalName) expected.insert(*journal.originalName);
    if (journal.priorJournalName) expected.insert(*journal.priorJournalName);
    if (listed != expected) failAccountSwitcherNativeClosure(Code::conflict);
    build.listed(leaf).accounted = true;
    build.listed(manifestName).accounted = true;

    const auto prior = build.priorDependencies(*this, journal, manifest, depth);
    // The maps are compared whole: a missing name, an extra one and a changed digest all count as
    // a conflict.
    if (prior != journal.dependencies) failAccountSwitcherNativeClosure(Code::conflict);
    build.accountManifestArtifacts(journal, manifest);
    // Each dependency must still be in the directory with its digest. Only dependencies on earlier
    // files enter `retained`; a journal's own target gets there only when a later journal depends
    // on it.
    for (const auto& [name, digest] : prior) {
        build.requireBytes(name, digest);
        if (isRetainedLoginName(name)) build.retained[name].insert(digest);
    }
    return build.validated.emplace(leaf, std::move(journal)).first->second;
}

// A listed handoff journal through the metadata screen and the strict reader:
// a launched one, or a settled history record that kept its original, of
// this home and none of the operations being closed.
CurrentAccessJournal DesktopAccountSwitcher::ClosureBuild::screenedJournal(const DesktopAccountSwitcher& switcher,
                                                                          const std::string& leaf) {
    const auto& journalBytes = listed(leaf).read.bytes;
    // Takes the tree out of the map so that it can be moved into the screen instead of copied. If
    // nothing was kept for this name, the handle is empty and the bytes are decoded here.
    auto decoded = decodedPriors.extract(leaf);
    const Json screened = decoded
        ? screenedNativeMetadataKeys(std::move(decoded.mapped()), kNativeJournalKeys, kJournalRequired)
        : nativeMetadata(journalBytes, kNativeJournalKeys, kJournalRequired);
    // Called for its checks; the result is not needed, as the reader below builds the operation
    // itself.
    nativeOperation(&screened.at("operation"));
    CurrentAccessJournal journal = screenDocumentIsRecordDocument(journalBytes)
        ? switcher.accessJournalDocument(screened, true)
        : switcher.accessJournal(journalBytes, true);
    const auto& id = journal.operation.id;

    using Stage = DesktopCurrentAccessSnapshot::Stage;
    const bool history = leaf.ends_with(".history");
    // A settled record stands alone: it must be a history file with no prior journal and no
    // dependencies, and its original must differ from its target. Every other journal has to be at
    // the launched stage.
    if (journal.stage == Stage::retainedOriginal) {
        if (!history || journal.priorJournalName || !journal.dependencies.empty() || !journal.originalDigest ||
            *journal.originalDigest == journal.targetDigest) {
            failAccountSwitcherNativeClosure(Code::recoveryRequired);
        }
    } else if (journal.stage != Stage::launched) {
        failAccountSwitcherNativeClosure(Code::recoveryRequired);
    }
    // All these conditions share one outcome, so they are gathered in a flag. An original's digest
    // and name come together or not at all, and a "cancelled-" marker for the same operation
    // contradicts a journal that completed.
    bool malformed = journal.revoked || journal.rootDevice != rootDevice || journal.rootInode != rootInode ||
        !isLowercaseDigest(journal.configurationGeneration) || !isLowercaseDigest(journal.targetDigest) ||
        journal.descriptor.size() > OrdinaryNativeClosure::kMaximumDescriptorBytes ||
        journal.originalDigest.has_value() != journal.originalName.has_value() ||
        (journal.originalDigest && !isLowercaseDigest(*journal.originalDigest)) ||
        byName.contains("cancelled-" + id.uuidString());
    for (const auto& [name, digest] : journal.dependencies) malformed = malformed || !isLowercaseDigest(digest);
    // requireAbsentAccessHandoffArtifacts looks for file names built from these identifiers. This
    // looks at the identifier inside the record, which the name of a prior journal is not checked
    // against.
    for (const auto& operation : operations) malformed = malformed || operation.id == id;
    if (malformed) failAccountSwitcherNativeClosure(Code::recoveryRequired);
    // A history file has to carry the identifier of its own operation in its name. A prior journal
    // is tied to its name by the digest in the manifest that lists it.
    if (history && leaf != CurrentAccessNames::history(id)) failAccountSwitcherNativeClosure(Code::conflict);
    return journal;
}

// A listed manifest through the metadata screen and the strict reader, once.
const CurrentAccessArtifactManifest&
DesktopAccountSwitcher::ClosureBuild::screenedManifest(const DesktopAccountSwitcher& switcher,
                                                       const std::string& name) {
    if (const auto screened = manifests.find(name); screened != manifests.end()) return screened->second;
    const auto* found = find(name);
    if (found == nullptr) failAccountSwitcherNativeClosure(Code::conflict);
    const auto& bytes = found->read.bytes;
    const Json object = nativeMetadata(bytes, kManifestKeys, kManifestKeys);
    nativeOperation(&object.at("operation"));
    const auto& artifacts = object.at("artifacts");
    if (!artifacts.is_array()) failAccountSwitcherNativeClosure(Code::conflict);
    // The screen above was given only the outer keys, so each artifact is checked here: "name",
    // "digest" and "role" must be present, "accountID" and "userID" may be, and any other key is a
    // conflict.
    for (const auto& artifact : artifacts) {
        if (!artifact.is_object()) failAccountSwitcherNativeClosure(Code::conflict);
        for (const auto& [key, value] : artifact.items()) {
            if (key != "name" && key != "digest" && key != "accountID" && key != "userID" && key != "role") {
                failAccountSwitcherNativeClosure(Code::conflict);
            }
        }
        if (!artifact.contains("name") || !artifact.contains("digest") || !artifact.contains("role")) {
            failAccountSwitcherNativeClosure(Code::conflict);
        }
    }
    auto manifest = screenDocumentIsRecordDocument(bytes) ? switcher.accessManifestDocument(object, true)
                                                          : switcher.accessManifest(bytes, true);
    return manifests.emplace(name, std::move(manifest)).first->second;
}

// What the journal before this one leaves behind: nothing, an ordinary
// switch journal's "previous.auth", or an earlier handoff's files.
std::map<std::string, std::string>
DesktopAccountSwitcher::ClosureBuild::priorDependencies(const DesktopAccountSwitcher& switcher,
                                                        const CurrentAccessJournal& journal,
                                                        const CurrentAccessArtifactManifest& manifest, int depth) {
    // An empty result also means that the journal must have recorded no dependencies, since
    // closureGraph compares the two.
    if (!journal.priorJournalName) return {};
    const auto& priorName = *journal.priorJournalName;
    const auto artifact = std::find_if(manifest.artifacts.begin(), manifest.artifacts.end(),
                                       [&](const auto& entry) { return entry.name == priorName; });
    // The search cannot come up empty: closureGraph has already checked that the manifest lists
    // every name the journal refers to. Calling this before that comparison would dereference the
    // end iterator.
    if (artifact->role != "journal") failAccountSwitcherNativeClosure(Code::conflict);
    // This also refuses a cleanup whose journal has the same digest as this prior ".journal" file,
    // before its content is looked at.
    const auto& priorBytes = requireBytes(priorName, artifact->digest);
    // The kind is decided by content: an object with "ownerIdentifier" is an ordinary journal.
    // Bytes that do not decode leave this false and keep no tree, so the handoff path reads them
    // again and deals with them itself.
    bool ordinary = false;
    try {
        // The same decoding as the metadata screen's, so a handoff
        // journal's screen can start from this tree.
        Json parsed = foundation::CredentialJSONDocument::decode(
            platform::toString(priorBytes), static_cast<std::int64_t>(OrdinaryNativeClosure::kMaximumRecordBytes),
            false);
        ordinary = parsed.is_object() && parsed.contains("ownerIdentifier");
        if (!ordinary) decodedPriors.insert_or_assign(priorName, std::move(parsed));
    } catch (const std::exception&) {}
    return ordinary ? ordinaryPriorDependencies(switcher, priorBytes)
                    : handoffPriorDependencies(switcher, priorName, depth);
}

// An ordinary switch journal before the handoff: it depends on
// "previous.auth" when it recorded an original.
std::map<std::string, std::string>
DesktopAccountSwitcher::ClosureBuild::ordinaryPriorDependencies(const DesktopAccountSwitcher& switcher,
                                                                const platform::Bytes& priorBytes) {
    const Json keys = nativeMetadata(priorBytes, kOrdinaryJournalKeys, {"ownerIdentifier", "stage"});
    const auto decoded = Journal::decode(priorBytes);
    if (!decoded || !switcher.owns(*decoded)) failAccountSwitcherNativeClosure(Code::conflict);
    // Only a switch that reached one of these two stages can precede a handoff; one stopped midway
    // is a conflict.
    if (decoded->stage != "launched" && decoded->stage != "recovered") failAccountSwitcherNativeClosure(Code::conflict);
    if (!isLowercaseDigest(decoded->proposed) || (decoded->original && !isLowercaseDigest(*decoded->original))) {
        failAccountSwitcherNativeClosure(Code::conflict);
    }
    // The owner decides which pair of digest keys may appear. A journal of the stable owner with
    // "original" is refused, and so is one of another owner with "stableOriginal".
    const bool stable = keys.at("ownerIdentifier").is_string() &&
        keys.at("ownerIdentifier").get_ref<const std::string&>() == kStableOwner;
    for (const auto& [key, value] : keys.items()) {
        const bool plainKey = key == "original" || key == "proposed";
        const bool stableKey = key == "stableOriginal" || key == "stableProposed";
        if ((stable && plainKey) || (!stable && stableKey)) failAccountSwitcherNativeClosure(Code::conflict);
    }
    std::map<std::string, std::string> prior;
    // closureGraph then requires "previous.auth" to be listed with this digest, and cleanupGuard
    // refuses the build if the cleanup would remove that same backup.
    if (decoded->original) prior["previous.auth"] = *decoded->original;
    return prior;
}

// An earlier handoff: its own dependencies, its logins, its manifest and
// every file that manifest lists.
std::map<std::string, std::string>
DesktopAccountSwitcher::ClosureBuild::handoffPriorDependencies(const DesktopAccountSwitcher& switcher,
                                                               const std::string& priorName, int depth) {
    // Recursion happens here: the earlier journal must be valid with its whole chain before its
    // dependencies are taken over.
    const auto& before = switcher.closureGraph(*this, priorName, depth + 1);
    // Starts from a copy, so dependencies accumulate along the chain. If the earlier handoff B
    // depended on "previous.auth", the journal after it depends on that file, on B's target, on
    // B's manifest and on whatever that manifest lists, including the journal before B.
    auto prior = before.dependencies;
    if (before.originalName && before.originalDigest) prior[*before.originalName] = *before.originalDigest;
    prior[before.targetName] = before.targetDigest;
    const auto beforeManifestName = CurrentAccessNames::manifest(before.operation.id);
    const auto& beforeManifest = screenedManifest(switcher, beforeManifestName);
    // The same name may arrive twice, as B's target does from its journal and from its manifest.
    // Equal digests are fine; different ones mean that the records disagree about one file.
    const auto add = [&](const std::string& name, const std::string& digest) {
        const auto [entry, inserted] = prior.emplace(name, digest);
        if (!inserted && entry->second != digest) failAccountSwitcherNativeClosure(Code::conflict);
    };
    // The manifest's digest comes from its first reading, not from a record; the later journal's
    // recorded dependencies are what it gets compared with.
    add(beforeManifestName, listed(beforeManifestName).read.digest);
    for (const auto& entry : beforeManifest.artifacts) add(entry.name, entry.digest);
    return prior;
}

// Every file the manifest lists is there as listed, the target and the
// original in their roles.
void DesktopAccountSwitcher::ClosureBuild::accountManifestArtifacts(const CurrentAccessJournal& journal,
                                                                    const CurrentAccessArtifactManifest& manifest) {
    for (const auto& artifact : manifest.artifacts) {
        if (!isLowercaseDigest(artifact.digest)) failAccountSwitcherNativeClosure(Code::conflict);
        auto* file = find(artifact.name);
        if (file == nullptr || file->read.digest != artifact.digest) failAccountSwitcherNativeClosure(Code::conflict);
        file->accounted = true;
        cleanupGuard(artifact.name, artifact.digest);
        // Journal and manifest each record the target's digest, and they must agree. The role of
        // the prior journal was already checked in priorDependencies.
        if (artifact.name == journal.targetName &&
            (artifact.role != "auth" || artifact.digest != journal.targetDigest)) {
            failAccountSwitcherNativeClosure(Code::conflict);
        }
        if (journal.originalName && artifact.name == *journal.originalName &&
            (artifact.role != "auth" || artifact.digest != journal.originalDigest)) {
            failAccountSwitcherNativeClosure(Code::conflict);
        }
    }
}

// Takes the listing and the directories' identities, reads every file, walks the chains, reads
// every file again, and compares listing and identities once more, so that a change during the
// build is noticed. The result maps each name to the identity from its second reading, which
// revalidateOrdinaryNativeClosure later compares. Without operations there is nothing to close and
// the result is empty.
std::optional<OrdinaryNativeClosure> DesktopAccountSwitcher::ordinaryNativeClosure(
    const std::vector<DesktopReplacementOperation>& operations, const DesktopSecureDirectory& root,
    const DesktopSecureDirectory& directory, const std::optional<std::string>& cleanupJournalDigest,
    const std::optional<std::string>& cleanupBackupDigest, const std::stop_token& stop) const {
    if (operations.empty()) return std::nullopt;
    throwIfClosureStopped(stop);
    // Comes before any reading: it also refuses a missing owner, duplicate operations and too many
    // of them.
    requireAbsentAccessHandoffArtifacts(operations, directory);
    root.verifyLocation(home_);
    directory.verifyLocation(journalURL());
    const auto rootIdentity = nativeDirectoryIdentity(root, false);
    const auto directoryIdentity = nativeDirectoryIdentity(directory, true);
    const auto names = nativeClosureNames(directory);

    // The values follow the order in which the members are declared; a member added in the middle
    // of ClosureBuild needs its place here as well.
    ClosureBuild build{operations, cleanupJournalDigest, cleanupBackupDigest, {}, {}, {}, {}, {}, 0, 0, {}, {}};
    // Sized before any thread starts, so each reading fills its own element and nothing is moved
    // under another thread.
    build.files.resize(names.size());
    build.byName.reserve(names.size());
    const std::uint32_t user = platform::currentUserId();
    const unsigned threads = readingThreads(names.size());
    // The first readings, possibly out of order; their outcomes are then
    // taken in sorted order, so the first failure in that order is the one
    // raised, as if the files were read one after another.
    std::vector<char> outsideFamilies(names.size(), 0);
    std::vector<std::exception_ptr> failures(names.size());
    std::atomic<std::uint64_t> bytesRead{0};
    const auto read = readInAscendingClaims(names.size(), threads, [&](std::size_t index, platform::Bytes&) {
        try {
            const auto& name = names[index];
            const bool fixed = kFixedNames.contains(name);
            if (!fixed && !admittedFamily(name)) {
                // Threads write neighbouring slots at the same time. The elements are `char`
                // because those are separate memory locations, whereas the packed bits of a
                // vector<bool> would race.
                outsideFamilies[index] = 1;
                return Claims::failedHere;
            }
            build.files[index] = {firstNativeClosureRead(name, directory, user), fixed};
        } catch (...) {
            failures[index] = std::current_exception();
            return Claims::failedHere;
        }
        const auto size = build.files[index].read.bytes.size();
        // fetch_add returns the total before this file, hence the second `+ size`. With a bound of
        // 100, a file of 20 after 90 gives 110 and stops further claims.
        return bytesRead.fetch_add(size) + size > OrdinaryNativeClosure::kMaximumTotalBytes ? Claims::enough
                                                                                            : Claims::more;
    });
    // Adds the sizes up again in listing order, since the shared total depends on which thread
    // finished first. An unknown name or a failed reading at a lower index is thus raised before
    // the size bound.
    std::uint64_t total = 0;
    for (std::size_t index = 0; index < read; ++index) {
        if (outsideFamilies[index]) failAccountSwitcherNativeClosure(Code::recoveryRequired);
        if (failures[index]) std::rethrow_exception(failures[index]);
        total += build.files[index].read.bytes.size();
        if (total > OrdinaryNativeClosure::kMaximumTotalBytes) failAccountSwitcherNativeClosure(Code::storage);
        // Filled here on one thread, after the helpers have been joined, and only for files that
        // were read successfully.
        build.byName.emplace(names[index], index);
    }
    struct stat rootStatus {};
    if (::fstat(root.fd(), &rootStatus) != 0) failAccountSwitcherNativeClosure(Code::storage);
    build.rootDevice = static_cast<std::uint64_t>(rootStatus.st_dev);
    build.rootInode = static_cast<std::uint64_t>(rootStatus.st_ino);

    // History records are the starting points. Journals and manifests that none of them leads to
    // stay unmarked, which makes the build fail further down.
    for (const auto& name : names) {
        if (name.ends_with(".history")) closureGraph(build, name, 0);
    }
    for (std::size_t index = 0; index < names.size(); ++index) {
        const auto& name = names[index];
        auto& listed = build.files[index];
        // The marker must contain its own identifier and nothing more; even a trailing newline is
        // a conflict.
        if (const auto id = canonicalMiddle(name, "cancelled-", "")) {
            const auto& bytes = listed.read.bytes;
            if (std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()) != id->uuidString()) {
                failAccountSwitcherNativeClosure(Code::conflict);
            }
            listed.accounted = true;
        } else if (canonicalMiddle(name, "owned-", ".json")) {
            const auto& bytes = listed.read.bytes;
            // Only the refusal of wrong keys matters here; the record itself is decoded from the
            // bytes below.
            nativeMetadata(bytes, kOwnershipKeys, kOwnershipKeys);
            const auto record = RetainedArtifactOwnership::decode(bytes);
            if (record.mode != RetainedArtifactOwnership::kMode || record.version != 1) failAccountSwitcherNativeClosure(Code::recoveryRequired);
            if (!ownerIdentifier_ || *ownerIdentifier_ != record.owner) failAccountSwitcherNativeClosure(Code::recoveryRequired);
            // Needs the finished graph: ownership of a login that no later journal depends on, or
            // under another digest, is not accepted.
            const auto retained = build.retained.find(record.artifactName);
            if (retained == build.retained.end() || !retained->second.contains(record.artifactDigest)) {
                failAccountSwitcherNativeClosure(Code::recoveryRequired);
            }
            if (!isLowercaseDigest(record.artifactDigest)) failAccountSwitcherNativeClosure(Code::conflict);
            auto* file = build.find(record.artifactName);
            if (file == nullptr || file->read.digest != record.artifactDigest) failAccountSwitcherNativeClosure(Code::conflict);
            file->accounted = true;
            build.cleanupGuard(record.artifactName, record.artifactDigest);
            listed.accounted = true;
        }
    }
    // The second readings, likewise.
    std::vector<std::string> identityOf(names.size());
    // Reuses `failures`, whose slots are all empty by now, because any first failure was raised
    // above. Each thread's scratch buffer serves file after file, so the second contents are not
    // kept.
    const auto reread = readInAscendingClaims(names.size(), threads, [&](std::size_t index, platform::Bytes& scratch) {
        try {
            identityOf[index] =
                rereadNativeClosureFile(names[index], directory, user, build.files[index].read, scratch);
            return Claims::more;
        } catch (...) {
            failures[index] = std::current_exception();
            return Claims::failedHere;
        }
    });
    std::map<std::string, std::string> identities;
    for (std::size_t index = 0; index < reread; ++index) {
        if (failures[index]) std::rethrow_exception(failures[index]);
        // The hint makes each insertion cheap as long as the names are in ascending order; in
        // another order the map would still be right, only slower to build.
        identities.emplace_hint(identities.end(), names[index], std::move(identityOf[index]));
    }
    // Only listed names can be marked, so the accounted-for names are the
    // listing's exactly when every listed file is marked.
    if (!std::all_of(build.files.begin(), build.files.end(), [](const auto& file) { return file.accounted; })) {
        failAccountSwitcherNativeClosure(Code::conflict);
    }
    // A file added or removed since the first listing shows up here, even if every file read was
    // itself unchanged.
    if (nativeClosureNames(directory) != names || nativeDirectoryIdentity(root, false) != rootIdentity ||
        nativeDirectoryIdentity(directory, true) != directoryIdentity) {
        failAccountSwitcherNativeClosure(Code::conflict);
    }
    root.verifyLocation(home_);
    directory.verifyLocation(journalURL());
    throwIfClosureStopped(stop);
    return OrdinaryNativeClosure{operations,   cleanupJournalDigest, cleanupBackupDigest,
                                 rootIdentity, directoryIdentity,    std::move(identities)};
}

// Builds a new closure and requires it to equal the old one with just the announced changes
// applied. In `changes`, a name with content was written and a name without content was removed.
// Without a closure there is nothing to check.
void DesktopAccountSwitcher::revalidateOrdinaryNativeClosure(std::optional<OrdinaryNativeClosure>& closure,
                                                             const DesktopSecureDirectory& root,
                                                             const DesktopSecureDirectory& directory,
                                                             const ClosureChanges& changes,
                                                             const std::stop_token& stop) const {
    if (!closure) return;
    // Dereferenced below without a test: a build comes back empty only if it has no operations,
    // and a closure made by a build has some.
    const auto fresh = ordinaryNativeClosure(closure->operations, root, directory, closure->cleanupJournalDigest,
                                             closure->cleanupBackupDigest, stop);
    if (fresh->rootIdentity != closure->rootIdentity || fresh->directoryIdentity != closure->directoryIdentity) {
        failAccountSwitcherNativeClosure(Code::conflict);
    }
    // Works on a copy, so the caller's closure stays as it was if any check below throws.
    auto files = closure->files;
    for (const auto& [name, content] : changes) {
        // Only these names may change during a cleanup. The "lock" file and every handoff file
        // must stay the same.
        if (name != "journal.json" && name != "previous.auth" && name != "ordinary-finalization.json" &&
            name != "ordinary-finalization.required") {
            failAccountSwitcherNativeClosure(Code::conflict);
        }
        if (!content) {
            if (fresh->files.contains(name)) failAccountSwitcherNativeClosure(Code::conflict);
            files.erase(name);
        } else {
            // Reads the file again to compare its content with what was announced, then ties it to
            // the file the new build saw by comparing identities.
            auto [bytes, digest, identity] = nativeClosureFile(name, directory);
            const auto listed = fresh->files.find(name);
            if (bytes != *content || listed == fresh->files.end() || listed->second != identity) failAccountSwitcherNativeClosure(Code::conflict);
            files[name] = identity;
        }
    }
    throwIfClosureStopped(stop);
    // Catches whatever was not announced. If "journal.json" was announced as removed from a
    // closure that also held "lock", the new build must list "lock" with its old identity and no
    // "journal.json".
    if (fresh->files != files) failAccountSwitcherNativeClosure(Code::conflict);
    closure->files = std::move(files);
}

void DesktopAccountSwitcher::requireAbsentAccessHandoffArtifacts(
    const std::vector<DesktopReplacementOperation>& operations, const DesktopSecureDirectory& directory) const {
    if (operations.empty()) return;
    if (!ownerIdentifier_ || ownerIdentifier_->empty() ||
        operations.size() > OrdinaryNativeClosure::kMaximumOperations) {
        failAccountSwitcherNativeClosure(Code::conflict);
    }
    std::set<platform::Uuid> identifiers;
    for (const auto& operation : operations) {
        // `insert` reports false for an identifier already seen, so two operations with the same
        // identifier are refused.
        if (!identifiers.insert(operation.id).second || operation.accountID.empty() || operation.userID.empty()) {
            failAccountSwitcherNativeClosure(Code::conflict);
        }
    }
    directory.verifyLocation(journalURL());
    for (const auto& operation : operations) {
        const auto& id = operation.id;
        for (const auto& name :
             {CurrentAccessNames::manifest(id), CurrentAccessNames::target(id), CurrentAccessNames::priorJournal(id),
              CurrentAccessNames::history(id), CurrentAccessNames::original(id)}) {
            struct stat status {};
            // Links are not followed, so a dangling link under one of these names counts as
            // present instead of being reported as ENOENT.
            if (::fstatat(directory.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
                failAccountSwitcherNativeClosure(Code::recoveryRequired);
            }
            // Only ENOENT proves absence. Any other error, such as a denied permission, leaves the
            // question open and is raised as a storage failure.
            if (errno != ENOENT) failAccountSwitcherNativeClosure(Code::storage);
        }
    }
}

// Expects the cleanup to have reached its last step: the journal, the backup and the required
// marker are gone, and only the witness remains. Everything is read anew and not taken from an
// earlier closure.
void DesktopAccountSwitcher::validateOrdinaryUnlinkTail(const DesktopSecureDirectory& root,
                                                        const DesktopSecureDirectory& directory,
                                                        const DesktopConfigurationSnapshot& config,
                                                        const DesktopOrdinaryFinalizationWitness::Source& source,
                                                        platform::ByteView witnessBytes,
                                                        const std::stop_token& stop) const {
    throwIfClosureStopped(stop);
    config.validateForOrdinaryUnlink(root, home_, configurationUserHome_);
    if (heldOriginalStopped_) failAccountSwitcherNativeClosure(Code::conflict);
    // `read` yields a value when the file is there, so any of the three still present stops the
    // unlink.
    for (const char* name : {"journal.json", "previous.auth", "account-deletion.json"}) {
        if (directory.read(name, true, false)) failAccountSwitcherNativeClosure(Code::conflict);
    }
    if (readOrdinaryRequired(root, directory)) failAccountSwitcherNativeClosure(Code::conflict);
    const auto witness = readOrdinaryWitness(root, directory);
    // The form of std::equal with both end iterators also compares the lengths, so a witness that
    // is only a prefix of the expected bytes does not match.
    if (!witness ||
        !std::equal(witness->second.begin(), witness->second.end(), witnessBytes.begin(), witnessBytes.end())) {
        failAccountSwitcherNativeClosure(Code::conflict);
    }
    // Recomputes the source from the directory, using the witness's own digests and outcome as
    // input, and requires the same value back.
    if (ordinaryDirectorySource(root, directory, config, source.authDigest, source.journalDigest, source.outcome) !=
        source) {
        failAccountSwitcherNativeClosure(Code::conflict);
    }
    // Checks the host's present authorization separately; a login changed since the witness was
    // written no longer has the recorded digest.
    if (digest(readHostAuthorization(root, false, true)) != source.authDigest) failAccountSwitcherNativeClosure(Code::conflict);
    config.validateCapturedLeaseForOrdinaryUnlink();
    // The last point at which a stop still prevents the unlink that follows this check.
    throwIfClosureStopped(stop);
}

} // namespace tessory::storage
