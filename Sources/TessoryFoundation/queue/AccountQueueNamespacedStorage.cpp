#include "TessoryFoundation/queue/AccountQueueNamespacedStorage.hpp"

#include "TessoryFoundation/queue/AccountQueueSettingsPersistenceError.hpp"
#include "TessoryFoundation/consent/StorageRootPathChecks.hpp"

#include <cerrno>
#include <sys/stat.h>

namespace tessory::foundation {

namespace {

constexpr std::string_view kStableIdentifier = "tessory.mac.stable";
constexpr std::string_view kDevelopmentIdentifier = "tessory.mac";
constexpr std::string_view kPreviewIdentifier = "tessory.mac.preview";

[[noreturn]] void unavailable() {
    throw AccountQueueSettingsPersistenceError(AccountQueueSettingsPersistenceError::Case::unavailable);
}

std::filesystem::path queueFolder(const std::filesystem::path& applicationSupport, const std::string& name) {
    return rootpath::standardized(applicationSupport / name / "AccountQueue" / "v1");
}

std::filesystem::path checkedApplicationSupport(const std::filesystem::path& applicationSupport) {
    if (!applicationSupport.is_absolute()) unavailable();
    return rootpath::standardized(applicationSupport);
}

} // namespace

std::string AccountQueueStorageOwner::namespace_(AccountQueueBuildChannel channel,
                                                 const std::optional<std::string>& bundleIdentifier) {
    std::string_view required;
    switch (channel) {
    case AccountQueueBuildChannel::stable: required = kStableIdentifier; break;
    case AccountQueueBuildChannel::development: required = kDevelopmentIdentifier; break;
    case AccountQueueBuildChannel::preview: required = kPreviewIdentifier; break;
    case AccountQueueBuildChannel::invalid: unavailable();
    }
    if (!bundleIdentifier || *bundleIdentifier != required) unavailable();
    return std::string(required);
}

AccountQueueNamespacedStorage::AccountQueueNamespacedStorage(const std::filesystem::path& applicationSupport,
                                                             AccountQueueBuildChannel channel,
                                                             const std::optional<std::string>& bundleIdentifier)
    : storage_([&] {
          const auto name = AccountQueueStorageOwner::namespace_(channel, bundleIdentifier);
          return AccountQueueGenerationStore(queueFolder(checkedApplicationSupport(applicationSupport), name),
                                             AccountQueueGenerationStore::kMaximumGenerationsLimit);
      }()) {
    if (AccountQueueStorageOwner::namespace_(channel, bundleIdentifier) == kPreviewIdentifier) {
        ambiguousLegacy_ =
            queueFolder(checkedApplicationSupport(applicationSupport), std::string(kDevelopmentIdentifier));
    }
}

void AccountQueueNamespacedStorage::validateLegacyAbsence() const {
    if (!ambiguousLegacy_) return;
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(*ambiguousLegacy_, error);
    if (error || rootpath::standardized(resolved) != *ambiguousLegacy_) unavailable();
    struct stat status {};
    if (::lstat(ambiguousLegacy_->c_str(), &status) == 0) unavailable();
    if (errno != ENOENT) unavailable();
}

std::optional<platform::Bytes> AccountQueueNamespacedStorage::read() {
    validateLegacyAbsence();
    auto data = storage_.read();
    validateLegacyAbsence();
    return data;
}

void AccountQueueNamespacedStorage::commit(const platform::Bytes& data,
                                           const std::optional<platform::Bytes>& expecting) {
    (void)commitAndRead(data, expecting);
}

platform::Bytes AccountQueueNamespacedStorage::commitAndRead(const platform::Bytes& data,
                                                             const std::optional<platform::Bytes>& expecting) {
    validateLegacyAbsence();
    auto stored = storage_.commitAndRead(data, expecting);
    validateLegacyAbsence();
    return stored;
}

void AccountQueueNamespacedStorage::resetQueueStore() {
    validateLegacyAbsence();
    storage_.reset();
}

} // namespace tessory::foundation
