#include "TessoryFoundation/queue/AccountQueueSettingsDataStorage.hpp"

#include "TessoryFoundation/queue/AccountQueueSettingsPersistenceError.hpp"

namespace tessory::foundation {

namespace {
using Case = AccountQueueSettingsPersistenceError::Case;
}

platform::Bytes AccountQueueSettingsDataStorage::commitAndRead(const platform::Bytes& data,
                                                               const std::optional<platform::Bytes>& expecting) {
    if (read() != expecting) throw AccountQueueSettingsPersistenceError(Case::changedExternally);
    commit(data, expecting);
    auto stored = read();
    if (!stored || *stored != data) throw AccountQueueSettingsPersistenceError(Case::writeNotConfirmed);
    return std::move(*stored);
}

std::optional<platform::Bytes> UnavailableAccountQueueSettingsStorage::read() {
    throw AccountQueueSettingsPersistenceError(Case::unavailable);
}

void UnavailableAccountQueueSettingsStorage::commit(const platform::Bytes&, const std::optional<platform::Bytes>&) {
    throw AccountQueueSettingsPersistenceError(Case::unavailable);
}

platform::Bytes UnavailableAccountQueueSettingsStorage::commitAndRead(const platform::Bytes&,
                                                                      const std::optional<platform::Bytes>&) {
    throw AccountQueueSettingsPersistenceError(Case::unavailable);
}

} // namespace tessory::foundation
