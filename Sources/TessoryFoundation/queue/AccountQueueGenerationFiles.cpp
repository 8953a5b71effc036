// The generation store's file primitives: list, read, create, publish, unlink
// and test names through the descriptor of a session's directory, re-checking
// the session around every step and comparing signatures so that a file
// changed by anyone else between two looks is refused rather than used.

#include "TessoryFoundation/queue/AccountQueueGenerationStore.hpp"
#include "TessoryFoundation/queue/AccountQueueGenerationSupport.hpp"

#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/files/PosixRename.hpp"

#include <algorithm>

namespace tessory::foundation {

namespace queue_generation::detail {

void syncFile(int descriptor) {
    platform::faultPoint("accountQueueGeneration.syncFile");
    mapped([&] { platform::syncDescriptor(descriptor, "flush file"); });
}

// Flushes the names in a directory: a created, renamed or removed entry may be lost in a crash
// even when the file itself was flushed.
void syncDirectory(int descriptor) {
    platform::faultPoint("accountQueueGeneration.syncDirectory");
    mapped([&] { platform::syncDescriptor(descriptor, "flush directory"); });
}

// Accepts a file of the current user, closed to others and with a single link. Without allowEmpty
// the minimum is one byte, so a zero-length file is refused.
platform::BoundedReadOptions privateFileReadOptions(std::size_t maximum, bool allowEmpty) {
    platform::BoundedReadOptions options;
    options.maximumBytes = maximum;
    options.minimumBytes = allowEmpty ? 0 : 1;
    options.owner = platform::OwnerRule::currentUser;
    options.forbiddenPermissions = platform::kNoForeignAccessPermissions;
    options.requireSingleLink = true;
    return options;
}

std::string lastComponent(std::string_view path) {
    std::string last;
    for (auto& piece : splitKeepingEmpty(path)) {
        // Skipping empty pieces lets a trailing slash pass: a/b/ gives b, and a path without a
        // non-empty piece gives an empty text.
        if (!piece.empty()) last = std::move(piece);
    }
    return last;
}

} // namespace queue_generation::detail

using namespace queue_generation;
using namespace queue_generation::detail;

namespace {

bool isRelativeName(const std::string& name) { return name.find('/') != std::string::npos; }

std::optional<platform::FileIdentity> entryIdentity(int directory, const std::string& name) {
    return mapped([&] { return platform::identityOfEntry(directory, name); });
}

} // namespace

std::vector<std::string> AccountQueueGenerationStore::names(Session& session) const {
    session.validate(true);
    const auto limit = static_cast<std::size_t>(maximumGenerations_) + 131;
    auto list = mapped([&] { return platform::listDirectoryNames(session.descriptor(), limit); });
    session.validate(true);
    return list;
}

AccountQueueGenerationStore::ReadLeaf AccountQueueGenerationStore::read(Session& session, const std::string& name,
                                                                        std::size_t maximum, bool allowEmpty) const {
    if (isRelativeName(name)) {
        auto parent = relativeParent(session, name);
        if (!parent) unsafe();
        // The last component has no slash, so this recursion goes one level. The full name is put
        // back below, because the inner read knows just the bare one.
        auto result = read(*parent, lastComponent(name), maximum, allowEmpty);
        session.validate(true);
        parent->release();
        result.leaf.name = name;
        return result;
    }
    session.validate(true);
    auto contents = mapped([&] {
        return platform::readRegularFileAt(session.descriptor(), name, privateFileReadOptions(maximum, allowEmpty));
    });
    if (!contents) unsafe();
    session.validate(true);
    // Digest and signature come from the same read, so the leaf describes the very bytes returned.
    auto sha256 = digest(contents->bytes);
    return ReadLeaf{Leaf{name, Signature::of(contents->identity), std::move(sha256)}, std::move(contents->bytes)};
}

AccountQueueGenerationStore::Leaf AccountQueueGenerationStore::create(Session& session, const std::string& name,
                                                                      platform::ByteView data) const {
    session.validate(true);
    const int directory = session.descriptor();
    const auto file = mapped([&] { return platform::createFileExclusiveAt(directory, name, 0600); });
    const auto created = mapped([&] { return platform::identityOfDescriptor(file.get()); });
    const auto named = entryIdentity(directory, name);
    // The name must lead to the very file the descriptor holds, with mode exactly 0600; a umask
    // that strips owner bits also ends here.
    if (!platform::meetsRequirement(created, {.exactPermissions = 0600, .singleLink = true}) || !named ||
        Signature::of(*named) != Signature::of(created)) {
        unsafe();
    }
    mapped([&] { platform::writeAll(file.get(), data); });
    // Contents first, then the directory entry; after both flushes the new file survives a crash
    // under its name.
    syncFile(file.get());
    session.validate(true);
    syncDirectory(directory);
    session.validate(true);

    // The read back demands at least one byte, so data must not be empty. The identity taken at
    // creation was that of a file not yet written, which is why only object, owner and mode are
    // compared with it and the size with data.
    auto back = read(session, name, kMaximumFileBytes, false);
    const auto after = mapped([&] { return platform::identityOfDescriptor(file.get()); });
    if (!after.sameObjectOwnerAndMode(created) || after.links != 1 ||
        after.size != static_cast<std::int64_t>(data.size()) || Signature::of(after) != back.leaf.signature ||
        back.leaf.sha256 != digest(data)) {
        unsafe();
    }
    return std::move(back.leaf);
}

void AccountQueueGenerationStore::publish(Session& session, const std::string& source, const std::string& target,
                                          const Leaf& expected) const {
    session.validate(true);
    const int directory = session.descriptor();
    // This descriptor stays open across the rename, so the last check can tell whether the target
    // is the file opened here.
    auto opened = mapped([&] { return platform::openRegularFileAt(directory, source); });
    if (!opened) unsafe();
    if (Signature::of(opened->identity) != expected.signature) changedExternally();
    if (read(session, source, kMaximumFileBytes, false).leaf != expected) changedExternally();
    std::optional<platform::FileIdentity> named;
    try {
        named = platform::identityOfEntry(directory, source);
    } catch (const std::exception&) {
        changedExternally();
    }
    if (!named || Signature::of(*named) != expected.signature) changedExternally();
    session.validate(true);

    // An existing target makes the rename fail rather than be overwritten.
    mapped([&] { platform::renameNoReplace(directory, source, directory, target); });
    // Sources with the pending prefix and a UUID report two points: the first before the directory
    // flush, when the rename might not survive a crash, the second after it.
    const bool pending = canonicalUUIDSuffix(source, kPendingPrefix);
    if (pending) reach(CompactionPoint::at(CompactionPoint::Case::afterNamePublication));
    session.validate(true);
    syncDirectory(directory);
    session.validate(true);
    if (pending) reach(CompactionPoint::at(CompactionPoint::Case::afterPublication));

    const auto published = read(session, target, kMaximumFileBytes, false);
    const auto now = mapped([&] { return platform::identityOfDescriptor(opened->descriptor.get()); });
    const auto& signature = published.leaf.signature;
    // The open file and the target must agree in the whole signature. Against the expected one
    // just identity, size and digest are compared, since a rename may update the change time.
    if (Signature::of(now) != signature || published.leaf.sha256 != expected.sha256 ||
        signature.identity != expected.signature.identity || signature.size != expected.signature.size ||
        signature.links != 1) {
        unsafe();
    }
}

void AccountQueueGenerationStore::unlink(Session& session, const Leaf& leaf) const {
    if (isRelativeName(leaf.name)) {
        auto parent = relativeParent(session, leaf.name);
        if (!parent) unsafe();
        Leaf bare = leaf;
        bare.name = lastComponent(leaf.name);
        unlink(*parent, bare);
        session.validate(true);
        parent->release();
        return;
    }
    session.validate(true);
    const int directory = session.descriptor();
    auto opened = mapped([&] { return platform::openRegularFileAt(directory, leaf.name); });
    if (!opened) unsafe();
    if (Signature::of(opened->identity) != leaf.signature) changedExternally();
    // An empty file may be read here only if the leaf recorded size 0.
    if (read(session, leaf.name, kMaximumFileBytes, leaf.signature.size == 0).leaf != leaf) changedExternally();
    const auto again = mapped([&] { return platform::identityOfDescriptor(opened->descriptor.get()); });
    std::optional<platform::FileIdentity> named;
    try {
        named = platform::identityOfEntry(directory, leaf.name);
    } catch (const std::exception&) {
        changedExternally();
    }
    // Descriptor, name and recorded leaf must still agree after the contents were hashed, or the
    // removal could hit another file.
    if (Signature::of(again) != leaf.signature || !named || Signature::of(*named) != leaf.signature) {
        changedExternally();
    }
    session.validate(true);

    bool removed = false;
    try {
        // The fresh identity goes along for a last check at the removal; a failed check is
        // reported as an outside change, a system error as an I/O failure.
        removed = platform::unlinkFileAt(directory, leaf.name, again);
    } catch (const platform::FileCheckError&) {
        changedExternally();
    } catch (const platform::FileSystemError&) {
        fail(StoreCase::io);
    }
    if (!removed) fail(StoreCase::io);
    session.validate(true);
    syncDirectory(directory);
    session.validate(true);
    // Looked up after the flush: a name that is there again means the removal did not hold.
    if (contains(session, leaf.name)) unsafe();
}

bool AccountQueueGenerationStore::contains(Session& session, const std::string& name) const {
    if (isRelativeName(name)) {
        auto parent = relativeParent(session, name);
        // No parent means no file, so the answer is false, where read and unlink refuse.
        if (!parent) return false;
        const bool found = contains(*parent, lastComponent(name));
        session.validate(true);
        parent->release();
        return found;
    }
    session.validate(true);
    return entryIdentity(session.descriptor(), name).has_value();
}

std::optional<AccountQueueGenerationStore::Session>
AccountQueueGenerationStore::relativeParent(Session& session, const std::string& name) const {
    session.validate(true);
    const auto pieces = splitKeepingEmpty(name);
    // Two pieces name a file in a layout, three a file in a segment. For a/b/c the loop below
    // opens the directory a/b under directory_ and leaves c to the caller.
    if (pieces.size() < 2 || pieces.size() > 3) unsafe();
    for (const auto& piece : pieces) {
        // Refusing dot pieces keeps the path below directory_.
        if (piece.empty() || piece == "." || piece == "..") unsafe();
    }
    auto path = directory_;
    for (std::size_t index = 0; index + 1 < pieces.size(); ++index) path /= pieces[index];
    return Session::open(path, false);
}

AccountQueueGenerationStore::ReadLeaf
AccountQueueGenerationStore::checkpointScratch(Session& session, const std::string& name,
                                               const platform::Bytes& checkpoint) const {
    auto scratch = read(session, name, kMaximumGenerationBytes, true);
    // A write cut short leaves a prefix: with a checkpoint of 100 bytes, a scratch of 40 equal
    // bytes or none passes, one of 101 does not. The size test must come first, as std::equal
    // would read past the end of a shorter checkpoint.
    const bool prefix = scratch.data.size() <= checkpoint.size() &&
        std::equal(scratch.data.begin(), scratch.data.end(), checkpoint.begin());
    // The mask 07777 covers the set-ID and sticky bits too, so the mode must be 0600 and nothing
    // more.
    if ((scratch.leaf.signature.identity.mode & 07777) != 0600 || !prefix) unsafe();
    return scratch;
}

} // namespace tessory::foundation
