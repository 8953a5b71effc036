// Every member enters its directory through publish (private temporary file,
// flush, read-back, one atomic rename) and leaves through retire (quarantine
// rename, the caller's confirmation, unlink). Both work on names inside one open
// directory, re-check the lease and the files at each stage, and tell the
// caller whether the visible change (the rename) has happened.

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsStore.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/files/PosixRename.hpp"

#include <algorithm>

namespace tessory::storage::diagnostics {

namespace {

using Code = DiagnosticStorageError::Case;

// The form with both end iterators returns false for different lengths and does not read past the
// shorter range.
bool sameBytes(platform::ByteView left, platform::ByteView right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end());
}

// Runs a system step; its failure is `io`, whatever the platform helper threw.
template <class Step>
void ioStep(Step&& step) {
    // Exceptions of other types pass through unchanged.
    try {
        step();
    } catch (const platform::FileSystemError&) {
        fail(Code::io);
    } catch (const platform::FileCheckError&) {
        fail(Code::io);
    }
}

// A rename or unlink is durable only once the directory itself is flushed, so publish and retire
// both end their change with this.
void flushDirectory(const platform::PrivateDirectory& directory) {
    platform::faultPoint("productDiagnostics.flushDirectory");
    ioStep([&] { platform::syncDescriptor(directory.fd(), "flush diagnostics directory"); });
}

// Removes the temporary file of a publication that did not happen, only when
// the name still refers to the private file this publication created.
class TemporaryFileCleanup {
public:
    // Keeps references to the directory and the file, which must outlive it. In publish the file
    // is declared first and is therefore destroyed after this object.
    TemporaryFileCleanup(const platform::PrivateDirectory& directory, std::string name, const platform::UniqueFd& file)
        : directory_(directory), name_(std::move(name)), file_(file) {}
    // May run while another exception is unwinding, so nothing may escape from it.
    ~TemporaryFileCleanup() {
        if (done_) return;
        try {
            const auto held = platform::identityOfDescriptor(file_.get());
            const auto named = platform::identityOfEntry(directory_.fd(), name_);
            // Identity is compared through the open descriptor. If the name now belongs to another
            // file, or the file has gained a second link, it is left alone.
            if (platform::meetsRequirement(held, {.forbiddenPermissions = 0, .singleLink = true}) && named &&
                named->sameObject(held)) {
                platform::unlinkFileAt(directory_.fd(), name_, *named);
            }
        } catch (...) {
            // A temporary file left behind is swept by the next writing pass.
        }
    }
    TemporaryFileCleanup(const TemporaryFileCleanup&) = delete;
    TemporaryFileCleanup& operator=(const TemporaryFileCleanup&) = delete;

    // Called once the rename has succeeded. After an exchange the temporary name holds the former
    // member, which publish must check before it is removed.
    void markDone() noexcept { done_ = true; }

private:
    const platform::PrivateDirectory& directory_;
    std::string name_;
    const platform::UniqueFd& file_;
    bool done_ = false;
};

} // namespace

// Returns the member's pin under its final name. An exception before didPublish means the caller
// was not told of a change; one after it means the new member is already visible.
Pin Store::publish(platform::ByteView data, std::string_view name, const platform::PrivateDirectory& directory,
                   const Path& root, const Lease& lease, const Qualified* replacing, bool /*isSegment*/,
                   const std::function<void()>& didPublish) {
    const std::string temporary = std::string(kPendingPrefix) + platform::Uuid::random().uuidString();
    platform::UniqueFd file;
    ioStep([&] { file = platform::createFileExclusiveAt(directory.fd(), temporary, 0600, true); });
    TemporaryFileCleanup cleanup(directory, temporary, file);

    // Taken on the empty file to fix its ACL, which is compared after the write and again after
    // the rename.
    const Pin creation = filePin(file.get(), temporary, directory, kMaximumMemberBytes);
    platform::faultPoint("productDiagnostics.publish.write");
    ioStep([&] { platform::writeAll(file.get(), data); });
    platform::faultPoint("productDiagnostics.publish.flush");
    ioStep([&] { platform::syncDescriptor(file.get(), "flush diagnostics member"); });
    if (filePin(file.get(), temporary, directory, kMaximumMemberBytes).acl != creation.acl) fail(Code::io);

    // Read back by name, which shows that the name leads to a file with exactly the given bytes.
    const Qualified written = readFile(temporary, directory, true, nullptr);
    if (!sameBytes(written.bytes, data)) fail(Code::unsafe);
    verify(lease, directory, root);
    // Checking a large frozen part can take a while, so the lease is verified both before and
    // after it.
    verifyFrozenGeneration();
    verify(lease, directory, root);
    if (filePin(file.get(), temporary, directory, kMaximumMemberBytes) != written.pin) fail(Code::unsafe);

    platform::faultPoint("productDiagnostics.publish.rename");
    if (replacing) {
        // The member to be replaced must still be the one the caller read. The exchange then keeps
        // it under the temporary name, where it can be examined before removal.
        sameMember(name, replacing->pin, directory);
        ioStep([&] { platform::renameExchange(directory.fd(), temporary, directory.fd(), name); });
    } else {
        ioStep([&] { platform::renameNoReplace(directory.fd(), temporary, directory.fd(), name); });
    }
    cleanup.markDone();
    // Runs before the remaining checks because those can still throw, and the caller must know by
    // then that the name has changed.
    didPublish();

    if (replacing) {
        // The temporary name now holds the former member.
        const Qualified former = readFile(temporary, directory, true, nullptr);
        // The object and bytes are compared, not the whole pin, since the exchange may itself
        // alter metadata. On a mismatch the former file is kept under the temporary name.
        if (!former.pin.sameObject(replacing->pin) || former.bytes != replacing->bytes) fail(Code::unsafe);
        verify(lease, directory, root);
        sameMember(temporary, former.pin, directory);
        platform::faultPoint("productDiagnostics.publish.removeReplaced");
        ioStep([&] {
            if (!platform::unlinkFileAt(directory.fd(), temporary)) fail(Code::io);
        });
    }
    flushDirectory(directory);

    // One pin comes from the descriptor that was written and one from the name, so their equality
    // proves that the final name holds this very file.
    const Pin published = filePin(file.get(), name, directory, kMaximumMemberBytes);
    const Qualified readBack = readFile(name, directory, true, nullptr);
    if (published.acl != creation.acl || published.size != static_cast<std::int64_t>(data.size()) ||
        readBack.pin != published || !sameBytes(readBack.bytes, data)) {
        fail(Code::io);
    }
    verify(lease, directory, root);
    if (filePin(file.get(), name, directory, kMaximumMemberBytes) != published) fail(Code::unsafe);
    return published;
}

// Until the unlink the member still exists under its quarantine name, so a failed check on the way
// loses no data. Cache and counters change only after the removal is flushed.
void Store::retire(std::string_view name, const Pin& pin, const platform::PrivateDirectory& directory, const Path& root,
                   const Lease& lease, bool isSegment, bool forCapacity, const Qualify& qualify) {
    verifyFrozenGeneration();
    verify(lease, directory, root);
    // A null argument asks for confirmation before anything has moved; later calls receive the
    // move.
    if (qualify) qualify(nullptr);

    const Qualified member = readFile(name, directory, true, nullptr);
    if (member.pin != pin) fail(Code::unsafe);
    const std::string quarantine = std::string(kRetiredPrefix) + platform::Uuid::random().uuidString();
    platform::faultPoint("productDiagnostics.retire.quarantine");
    // The new name is random and the rename refuses to replace, so no other quarantined file can
    // be overwritten.
    ioStep([&] { platform::renameNoReplace(directory.fd(), name, directory.fd(), quarantine); });

    const Qualified moved = readFile(quarantine, directory, true, nullptr);
    if (!member.pin.sameObject(moved.pin) || moved.bytes != member.bytes) fail(Code::unsafe);
    const RetirementMove move{std::string(name), quarantine, moved.pin};
    if (qualify) {
        // Asked on both sides of the frozen check, because the caller's grounds for removal could
        // lapse while it runs.
        qualify(&move);
        verifyFrozenGeneration();
        qualify(&move);
    } else {
        verifyFrozenGeneration();
    }

    verify(lease, directory, root);
    // Uses the pin read after the rename, since the earlier one may differ in metadata.
    sameMember(quarantine, move.pin, directory);
    platform::faultPoint("productDiagnostics.retire.unlink");
    ioStep([&] {
        if (!platform::unlinkFileAt(directory.fd(), quarantine)) fail(Code::io);
    });
    flushDirectory(directory);
    verify(lease, directory, root);

    cache_.erase(std::string(name));
    // State members leave without being counted. A segment adds to exactly one counter, for
    // capacity or for expiry.
    if (isSegment) {
        std::lock_guard lock(recorder_.stateLock_);
        auto& counter =
            forCapacity ? recorder_.statusValue_.capacityRetiredSegments : recorder_.statusValue_.expiredSegments;
        counter = saturatingAdd(counter, 1);
    }
}

} // namespace tessory::storage::diagnostics
