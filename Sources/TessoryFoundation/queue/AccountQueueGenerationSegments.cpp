// The segmented layout: the reader of the current settings for both layouts,
// and the writer that appends one generation to the store directory while it
// has room and to numbered segment directories after that. Everything works on
// directory descriptors opened without following links and compared, by device
// and inode, with what the parent's entry names.

#include "TessoryFoundation/queue/AccountQueueGenerationStore.hpp"
#include "TessoryFoundation/queue/AccountQueueGenerationSupport.hpp"

#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/files/PosixRename.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::foundation {

using namespace queue_generation;
using namespace queue_generation::detail;

namespace {

constexpr std::size_t kMaximumListedEntries = 1u << 20;

// The name is resolved against the parent's descriptor, and a link or a plain file in its place
// makes the open fail. Every failure, a missing directory included, is refused as unsafe.
platform::UniqueFd openChildDirectory(int parent, const std::string& name) {
    platform::UniqueFd child(::openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    if (!child) unsafe();
    return child;
}

// A folder of the store: the current user's, nothing for group or others.
platform::FileRequirement privateFolder() {
    return {.kind = platform::FileKind::directory, .forbiddenPermissions = platform::kNoForeignAccessPermissions};
}

} // namespace

std::vector<std::string> AccountQueueGenerationStore::names(int directory) const {
    return mapped([&] { return platform::listDirectoryNames(directory, kMaximumListedEntries); });
}

// Callers take the name from a listing, so a file that is gone by now is refused instead of being
// reported as absent. The identity comes from the same read as the bytes and so belongs to the
// file they were read from.
platform::Bytes AccountQueueGenerationStore::readFile(const std::string& name, int directory,
                                                      platform::FileIdentity* identity) const {
    auto contents = mapped([&] {
        return platform::readRegularFileAt(directory, name, privateFileReadOptions(kMaximumGenerationBytes, false));
    });
    if (!contents) unsafe();
    if (identity) *identity = contents->identity;
    return std::move(contents->bytes);
}

// Reads one directory's documents as a stretch of the chain. The boundary is the tip reached
// before this directory, or nothing for the store directory itself. The result holds the new tip,
// its settings and the document count; a directory without documents gives a count of 0 and no
// tip.
AccountQueueGenerationStore::Segment AccountQueueGenerationStore::segment(int directory,
                                                                          const std::vector<std::string>& entries,
                                                                          const std::optional<std::string>& boundary,
                                                                          std::int64_t capacity,
                                                                          platform::FileIdentity* tipIdentity) const {
    struct Document {
        Generation generation;
        platform::FileIdentity identity;
    };
    std::map<std::string, Document> documents;
    for (const auto& name : entries) {
        // Temporary files of an interrupted publication never got their final name, so they
        // neither belong to the chain nor use up capacity.
        if (name.starts_with(kPendingPrefix)) continue;
        if (!isGenerationDocumentName(name)) invalidGraph();
        // Tested before the file is read: with a capacity of 3, the fourth document is refused
        // unread.
        if (static_cast<std::int64_t>(documents.size()) >= capacity) invalidGraph();
        platform::FileIdentity identity;
        const auto bytes = readFile(name, directory, &identity);
        auto name64 = digest(bytes);
        // The name must be the digest of the contents, so an altered or renamed document is
        // noticed here. The boundary's document already stands in an earlier directory and may not
        // appear a second time.
        if (name64 + std::string(kDocumentSuffix) != name) invalidGraph();
        if (boundary && name64 == *boundary) invalidGraph();
        documents.emplace(std::move(name64), Document{decodeGeneration(bytes), identity});
    }
    // Not an error: a segment directory is made before its first document is written, so a crash
    // in between leaves it empty.
    if (documents.empty()) return {};

    const auto parentOf = [](const Document& document) -> const auto& { return document.generation.parent; };
    // The oldest document of a segment has its parent in the directory before it, which is why the
    // boundary is passed along.
    const std::optional<std::string> tip = chainTip(documents, parentOf, boundary);
    const auto& tipDocument = documents.at(*tip);
    if (tipIdentity) *tipIdentity = tipDocument.identity;
    return Segment{tip, tipDocument.generation.settings, static_cast<std::int64_t>(documents.size())};
}

AccountQueueGenerationStore::SegmentedState AccountQueueGenerationStore::segmentedState(int root) const {
    return segmentedState(root, nullptr);
}

// Walks the store from its oldest part to its newest: the documents in the root, then the segments
// by ordinal, each checked against the tip reached so far. The last ordinal and last count in the
// result tell withWriteDirectory where the next document goes; ordinal 0 means that no segment
// exists.
AccountQueueGenerationStore::SegmentedState AccountQueueGenerationStore::segmentedState(int root,
                                                                                        ReadWitness* witness) const {
    // The witness takes each directory's identity before listing it, so any
    // change made while it is read shows up as a difference later.
    const auto identityOf = [](int descriptor) {
        return mapped([&] { return platform::identityOfDescriptor(descriptor); });
    };
    if (witness) witness->directories.push_back({{}, identityOf(root)});

    const auto entries = names(root);
    std::optional<Layout> layout;
    for (const auto& name : entries) {
        if (!name.starts_with(kLayoutPrefix)) continue;
        // A second layout directory would leave it open which one continues the chain.
        if (layout) invalidGraph();
        layout = Layout::parse(name);
    }
    // The layout directory is taken out of the list because segment accepts nothing but pending
    // files and documents.
    std::vector<std::string> documents;
    const std::string layoutName = layout ? layout->name() : std::string();
    for (const auto& name : entries) {
        if (!layout || name != layoutName) documents.push_back(name);
    }
    platform::FileIdentity tipIdentity;
    // Once a layout exists, its recorded capacity counts and not the configured maximum, so a
    // store stays readable when that maximum changes.
    const auto store =
        segment(root, documents, std::nullopt, layout ? layout->capacity : maximumGenerations_, &tipIdentity);
    if (witness && store.tip) {
        witness->tipDirectory = {};
        witness->tipName = *store.tip + std::string(kDocumentSuffix);
        witness->tipIdentity = tipIdentity;
    }

    if (!layout) {
        verifyDirectoryIdentity(root);
        return SegmentedState{store.tip, store.data, std::nullopt, 0, store.count};
    }
    // The layout records how many documents the root held and which was its tip when segments
    // began. The root takes no documents after that, so both must still match: a capacity of 3
    // calls for exactly 3 documents there.
    if (store.count != layout->capacity || store.tip != layout->legacyTip) invalidGraph();

    const auto layoutDirectory = openChildDirectory(root, layoutName);
    verifyChildDirectory(layoutDirectory.get(), layoutName, root);
    if (witness) witness->directories.push_back({{layoutName}, identityOf(layoutDirectory.get())});
    std::vector<std::uint64_t> ordinals;
    for (const auto& name : names(layoutDirectory.get())) ordinals.push_back(segmentOrdinal(name));
    std::sort(ordinals.begin(), ordinals.end());

    std::optional<std::string> tip = layout->legacyTip;
    std::optional<platform::Bytes> data = store.data;
    // The full root is treated as segment 0, so the check in the loop also covers the first
    // segment.
    std::uint64_t previousOrdinal = 0;
    std::int64_t previousCount = layout->capacity;
    for (const auto ordinal : ordinals) {
        // Ordinals must run 1, 2, 3 without gaps or repeats, and only the last segment may have
        // room. With a capacity of 3, counts of 3 and 1 are accepted, but a third segment after
        // them is refused because 1 is not 3.
        if (ordinal != previousOrdinal + 1 || previousCount != layout->capacity) invalidGraph();
        const auto name = segmentName(ordinal);
        const auto segmentDirectory = openChildDirectory(layoutDirectory.get(), name);
        verifyChildDirectory(segmentDirectory.get(), name, layoutDirectory.get());
        const auto segmentIdentity = identityOf(segmentDirectory.get());
        const auto found =
            segment(segmentDirectory.get(), names(segmentDirectory.get()), tip, layout->capacity, &tipIdentity);
        // Repeated after the read, so that a directory replaced under its name in the meantime is
        // noticed.
        verifyChildDirectory(segmentDirectory.get(), name, layoutDirectory.get());
        // An empty segment leaves the earlier tip and settings in force.
        if (found.count > 0) {
            tip = found.tip;
            data = found.data;
            if (witness) {
                witness->tipDirectory = {layoutName, name};
                witness->tipName = *found.tip + std::string(kDocumentSuffix);
                witness->tipIdentity = tipIdentity;
            }
        }
        // Of the segments only the last is recorded, because a commit writes either there or into
        // a new segment, which changes the layout directory recorded above.
        if (witness && ordinal == ordinals.back())
            witness->directories.push_back({{layoutName, name}, segmentIdentity});
        previousCount = found.count;
        previousOrdinal = ordinal;
    }
    verifyChildDirectory(layoutDirectory.get(), layoutName, root);
    verifyDirectoryIdentity(root);
    return SegmentedState{tip, data, layout, previousOrdinal, previousCount};
}

// Appends one generation if the current settings still equal the expected ones; an absent
// expectation stands for a store without documents. The whole store is then read again to confirm
// the result. An exception thrown after publication therefore does not mean that nothing was
// written.
platform::Bytes AccountQueueGenerationStore::commitSegmented(const platform::Bytes& data,
                                                             const std::optional<platform::Bytes>& expecting,
                                                             int root) {
    (void)AccountQueueSettingsRepository::decode(data);
    const auto before = segmentedState(root);
    if (before.data != expecting) changedExternally();
    // The present tip becomes the parent. As the parent is part of the encoded document, saving
    // the same settings again still gives a new digest and a new name.
    const auto document = encode(Generation{1, before.tip, data});
    withWriteDirectory(root, before, [&](int directory) { publishSegmented(document, directory); });
    reach(CompactionPoint::at(CompactionPoint::Case::beforeReadback));
    auto after = segmentedState(root);
    // The new document itself must be the tip; if another writer has appended in the meantime, the
    // digests differ.
    if (after.tip != digest(document) || after.data != data) changedExternally();
    verifyDirectoryIdentity(root);
    return std::move(*after.data);
}

// Picks the directory for the next document and runs the body on it. With a capacity of 3: two
// documents in the root lead to the root, three to segment 1, a full segment 1 to segment 2, and a
// segment 2 holding one document to segment 2 again.
void AccountQueueGenerationStore::withWriteDirectory(int root, const SegmentedState& before,
                                                     const std::function<void(int)>& body) {
    Layout layout;
    if (!before.layout) {
        if (before.lastCount < maximumGenerations_) {
            body(root);
            verifyDirectoryIdentity(root);
            return;
        }
        // The layout's name is built from the root's tip, so there has to be one.
        if (!before.tip) invalidGraph();
        layout = Layout{maximumGenerations_, *before.tip};
    } else {
        layout = *before.layout;
    }

    const auto openOrMake = [&](int parent, const std::string& name, CompactionPoint::Case made) {
        // An existing directory is accepted, so a commit can carry on with one that a crash left
        // behind. A new one is flushed into its parent before anything is put inside; otherwise
        // the document could be flushed while the entry leading to it was lost.
        auto opened = mapped([&] { return platform::openOrMakeDirectoryAt(parent, name, 0700); });
        if (opened.created) {
            syncDirectory(parent);
            reach(CompactionPoint::at(made));
        }
        return std::move(opened.descriptor);
    };

    const auto layoutName = layout.name();
    const auto layoutDirectory = openOrMake(root, layoutName, CompactionPoint::Case::afterLayoutDirectory);
    verifyChildDirectory(layoutDirectory.get(), layoutName, root);

    std::uint64_t ordinal = before.lastOrdinal;
    // Covers a new layout as well as one whose first segment was never made. If neither branch
    // applies, the last segment still has room and is used again.
    if (before.lastOrdinal == 0) {
        ordinal = 1;
    } else if (before.lastCount == layout.capacity) {
        // Adding 1 to the largest ordinal would wrap to 0, the value that stands for no segment.
        if (before.lastOrdinal == std::numeric_limits<std::uint64_t>::max()) fail(StoreCase::capacity);
        ordinal = before.lastOrdinal + 1;
    }
    const auto name = segmentName(ordinal);
    const auto segmentDirectory = openOrMake(layoutDirectory.get(), name, CompactionPoint::Case::afterSegmentDirectory);
    verifyChildDirectory(segmentDirectory.get(), name, layoutDirectory.get());
    body(segmentDirectory.get());
    // Checked again from the inside outwards: the directory just written must still be reachable
    // from the store's own path.
    verifyChildDirectory(segmentDirectory.get(), name, layoutDirectory.get());
    verifyChildDirectory(layoutDirectory.get(), layoutName, root);
    verifyDirectoryIdentity(root);
}

// The contents are flushed under a temporary name before the rename, so the digest name does not
// appear ahead of its complete contents. The closing directory flush makes the name itself
// durable.
void AccountQueueGenerationStore::publishSegmented(const platform::Bytes& document, int directory) {
    const std::string target = digest(document) + std::string(kDocumentSuffix);
    const std::string temporary = std::string(kPendingPrefix) + platform::Uuid::random().uuidString();
    const auto file = mapped([&] { return platform::createFileExclusiveAt(directory, temporary, 0600); });
    // Any failure up to and including the rename removes the temporary file as far as possible and
    // passes the first error on. The result of the removal is ignored; readers skip a file left
    // behind.
    try {
        reach(CompactionPoint::at(CompactionPoint::Case::afterTemporaryCreation));
        mapped([&] { platform::writeAll(file.get(), document); });
        syncFile(file.get());
        reach(CompactionPoint::at(CompactionPoint::Case::beforePublication));
        mapped([&] { platform::renameNoReplace(directory, temporary, directory, target); });
    } catch (...) {
        ::unlinkat(directory, temporary.c_str(), 0);
        throw;
    }
    // Outside the try block, because the file now has its final name and there is no temporary one
    // left to remove.
    reach(CompactionPoint::at(CompactionPoint::Case::afterNamePublication));
    syncDirectory(directory);
    reach(CompactionPoint::at(CompactionPoint::Case::afterPublication));
}

// Ties the descriptor to the configured path: the opened directory must be private, and the path
// must name that same device and inode.
void AccountQueueGenerationStore::verifyDirectoryIdentity(int descriptor) const {
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 ||
        !platform::meetsRequirement(platform::FileIdentity::from(opened), privateFolder())) {
        unsafe();
    }
    struct stat named {};
    if (::lstat(directory_.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        unsafe();
    }
    // lstat follows links in the ancestors; the resolved path must be the path itself.
    char resolved[PATH_MAX];
    // The comparison is textual, so a path containing a link, "..", a doubled slash or a trailing
    // slash is refused even when it leads to the right directory.
    if (::realpath(directory_.c_str(), resolved) == nullptr || directory_.string() != resolved) unsafe();
}

// Proves a single step only, from the parent's descriptor to the child. Callers check the parent
// as well, up to verifyDirectoryIdentity for the root.
void AccountQueueGenerationStore::verifyChildDirectory(int descriptor, const std::string& name, int parent) const {
    struct stat opened {};
    struct stat named {};
    if (::fstat(descriptor, &opened) != 0 || ::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(named.st_mode) || !platform::meetsRequirement(platform::FileIdentity::from(opened), privateFolder()) ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        unsafe();
    }
}

// Unlike Session::open this takes no lock and keeps only the last descriptor of the walk. A
// missing directory gives an empty result when create is false.
std::optional<platform::UniqueFd> AccountQueueGenerationStore::openDirectory(bool create) const {
    const std::string path = directory_.string();
    if (path.empty() || path.front() != '/') unsafe();
    platform::DirectoryWalkOptions options;
    options.creation =
        create ? platform::DirectoryWalkOptions::Creation::allMissing : platform::DirectoryWalkOptions::Creation::none;
    options.ancestorOwner = platform::OwnerRule::currentUserOrRoot;
    options.leafOwner = platform::OwnerRule::currentUserOrRoot;
    // The walk itself lets any mode through; verifyDirectoryIdentity below applies the
    // private-folder rule.
    options.leafForbiddenPermissions = 0;
    options.maximumComponents = Session::kMaximumComponents;
    auto chain = mapped([&] { return platform::openDirectoryChain(path, options); });
    if (!chain) return std::nullopt;
    auto descriptor = std::move(*chain).takeDescriptor();
    verifyDirectoryIdentity(descriptor.get());
    return descriptor;
}

} // namespace tessory::foundation
