// Legacy rollback preparation: the current settings staged as the only
// generation of a new private folder on the store's device, and the check that
// such a preparation still describes the store. The store's own folder is only
// read (apart from the recovery of the first read); nothing here ever puts the
// staging folder in its place.

#include "TessoryFoundation/queue/AccountQueueGenerationStore.hpp"
#include "TessoryFoundation/queue/AccountQueueGenerationSupport.hpp"

#include "TessoryFoundation/consent/StorageRootPathChecks.hpp"

#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"

#include <sys/stat.h>

namespace tessory::foundation {

using namespace queue_generation;
using namespace queue_generation::detail;

namespace {

// Generation limit for the helper stores on the staging folder and its parent. The parent store is
// used only to open and recheck its directory, and the staging store receives a single commit, so
// the limit of the store being rolled back plays no part here.
constexpr std::int64_t kAuxiliaryGenerations = 4096;

// Works on an open descriptor, so the answer belongs to the directory already opened even if its
// path is renamed meanwhile. The caller chooses which store error a failed fstat becomes.
struct stat statusOf(int descriptor, StoreCase onFailure) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) fail(onFailure);
    return status;
}

} // namespace

// Checks the path, reads the store, builds the staging folder, then reads the store again before
// recording both identities. The tip must be unchanged between the two reads, so the staged copy
// matches one state of the source.
AccountQueueLegacyRollbackPreparation
AccountQueueGenerationStore::prepareLegacyRollback(const std::filesystem::path& staging,
                                                   const platform::Bytes& expecting) {
    (void)read();
    if (!staging.is_absolute()) unsafe();
    const auto stagingPath = rootpath::standardized(staging);
    const std::string stagingText = stagingPath.string();
    const std::string storeText = directory_.string();
    // Refuses equal or nested folders in either direction. The added "/" keeps siblings apart: for
    // a store at /a/queue, both /a and /a/queue/x are refused, while /a/queue2 passes.
    if (stagingText == storeText || stagingText.starts_with(storeText + "/") ||
        storeText.starts_with(stagingText + "/")) {
        unsafe();
    }
    // Resolves symbolic links in the part of the path that exists, since the last component is
    // still to be created. A link on the way changes the text and is refused.
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(stagingPath, error);
    if (error || rootpath::standardized(resolved) != stagingPath) unsafe();

    const auto store = openDirectory(false);
    if (!store) unsafe();
    const auto before = segmentedState(store->get());
    if (!before.data || *before.data != expecting || !before.tip) changedExternally();
    const auto storeStatus = statusOf(store->get(), StoreCase::io);

    const AccountQueueGenerationStore parentStore(stagingPath.parent_path(), kAuxiliaryGenerations);
    const auto parent = parentStore.openDirectory(false);
    if (!parent) unsafe();
    const std::string stagingName = stagingPath.filename().string();
    platform::faultPoint("accountQueueGeneration.makeStagingDirectory");
    // mkdirat fails if the name exists in any form, a symbolic link included, so an existing
    // folder is never reused. Mode 0700 leaves access to the owner only.
    if (::mkdirat(parent->get(), stagingName.c_str(), 0700) != 0) fail(StoreCase::io);
    // Makes the new directory entry durable in its parent before anything is written inside it.
    syncDirectory(parent->get());
    parentStore.verifyDirectoryIdentity(parent->get());

    AccountQueueGenerationStore stagingStore(stagingPath, kAuxiliaryGenerations);
    // The absent expectation means the new store must still hold no settings when the commit
    // starts.
    const auto readBack = stagingStore.commitAndRead(expecting, std::nullopt);
    const auto stagingDirectory = stagingStore.openDirectory(false);
    if (!stagingDirectory) fail(StoreCase::io);
    const auto stagingStatus = statusOf(stagingDirectory->get(), StoreCase::unsafeStorage);
    // Equal device numbers keep both folders on one file system, which a rename between them would
    // require.
    if (stagingStatus.st_dev != storeStatus.st_dev || readBack != expecting) unsafe();

    const auto again = segmentedState(store->get());
    if (!again.tip || again.tip != before.tip || again.data != expecting) changedExternally();

    AccountQueueLegacyRollbackPreparation preparation;
    preparation.stagingDirectory = stagingPath;
    preparation.sourceTip = *before.tip;
    preparation.sourceDirectory = directory_;
    preparation.data = expecting;
    preparation.sourceDevice = storeStatus.st_dev;
    preparation.sourceInode = storeStatus.st_ino;
    preparation.stagingDevice = stagingStatus.st_dev;
    preparation.stagingInode = stagingStatus.st_ino;
    validateLegacyRollbackPreparation(preparation);
    return preparation;
}

// Compares device and inode as well as content, so a folder recreated at the same path with equal
// settings is still refused.
void AccountQueueGenerationStore::validateLegacyRollbackPreparation(
    const AccountQueueLegacyRollbackPreparation& preparation) {
    (void)read();
    if (rootpath::standardized(preparation.sourceDirectory) != directory_) unsafe();
    const auto store = openDirectory(false);
    if (!store) unsafe();
    const auto storeStatus = statusOf(store->get(), StoreCase::unsafeStorage);
    if (storeStatus.st_dev != preparation.sourceDevice || storeStatus.st_ino != preparation.sourceInode) unsafe();
    const auto state = segmentedState(store->get());
    if (!state.tip || *state.tip != preparation.sourceTip || state.data != preparation.data) changedExternally();

    const AccountQueueGenerationStore stagingStore(rootpath::standardized(preparation.stagingDirectory),
                                                   kAuxiliaryGenerations);
    const auto staging = stagingStore.openDirectory(false);
    if (!staging) unsafe();
    const auto stagingStatus = statusOf(staging->get(), StoreCase::unsafeStorage);
    if (stagingStatus.st_dev != preparation.stagingDevice || stagingStatus.st_ino != preparation.stagingInode) unsafe();
    const auto stagingState = stagingStore.segmentedState(staging->get());
    // The staging store must be flat, hold exactly one generation and carry the same settings
    // bytes.
    if (stagingState.layout || stagingState.lastCount != 1 || stagingState.data != preparation.data) {
        changedExternally();
    }
}

} // namespace tessory::foundation
