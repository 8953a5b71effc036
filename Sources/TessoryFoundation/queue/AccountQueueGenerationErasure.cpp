// Account erasure: the account leaves the queue and every older generation
// that names it leaves the disk, in one durable operation. A redo record that
// lists every file and directory to remove and the new root generation is
// published first; recovery then carries it out, now or after a crash.

#include "TessoryFoundation/queue/AccountQueueGenerationStore.hpp"
#include "TessoryFoundation/queue/AccountQueueGenerationSupport.hpp"

#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"

namespace tessory::foundation {

using namespace queue_generation;
using namespace queue_generation::detail;

void AccountQueueGenerationStore::eraseAccount(std::string_view accountID,
                                               const std::optional<platform::Bytes>& expecting) {
    if (!isStoredAccountIdentifier(accountID)) {
        throw AccountQueueSettingsPersistenceError(AccountQueueSettingsPersistenceError::Case::invalidData);
    }
    auto session = openForChange();

    const auto before = snapshot(session);
    if (before.data != expecting) changedExternally();
    const auto current = before.data ? AccountQueueSettingsRepository::decode(*before.data)
                                     : AccountQueueSettings({}, AccountQueueMode::prompt);
    std::vector<AccountQueueMember> members;
    for (const auto& member : current.members) {
        if (member.accountID != accountID) members.push_back(member);
    }
    const auto settings =
        AccountQueueSettingsRepository::encode(AccountQueueSettings(std::move(members), current.mode));
    const auto checkpoint = encode(Generation{1, std::nullopt, settings});

    Redo redo;
    redo.version = 1;
    redo.operation = platform::Uuid::random();
    redo.root = session.rootIdentity();
    redo.oldTip = before.tip;
    redo.inventory = before.inventory;
    redo.checkpoint = checkpoint;
    redo.directories = erasureDirectories(session);
    const auto marker = encode(redo);
    if (marker.size() > kMaximumFileBytes) fail(StoreCase::capacity);
    validate(redo, session);
    assertInventory(session, before.inventory);

    const auto temporary = create(session, std::string(kPendingErasePrefix) + redo.operation.uuidString(), marker);
    reach(CompactionPoint::at(CompactionPoint::Case::markerTemporaryDurable));
    auto inventory = before.inventory;
    inventory.push_back(temporary);
    assertInventory(session, inventory);
    publish(session, temporary.name, std::string(kRedoLogName), temporary);
    reach(CompactionPoint::at(CompactionPoint::Case::markerPublished));

    recover(session);
    const auto after = snapshot(session);
    if (after.data != settings || after.generations != 1) {
        throw AccountQueueSettingsPersistenceError(AccountQueueSettingsPersistenceError::Case::writeNotConfirmed);
    }
}

} // namespace tessory::foundation
