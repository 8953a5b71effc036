/*
 * Keeps keychain items in an ordered map keyed by the pair of service and account. Each public
 * method takes the process lock first. The keychain operations and the two interaction calls then
 * pass through enter, which counts the call and may supply a status that ends it early. Only after
 * that do the item operations validate their input and touch the map, so a call with invalid
 * arguments is still counted.
 */
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"

namespace tessory::platform {

// Expects the caller to hold the process lock, since it changes the counters. The order matters:
// the call is counted first, an injected status comes next, and the lock is looked at last, so an
// injected status hides a locked keychain.
KeychainStatus KeychainMemoryBackend::enter(KeychainOperation operation) const {
    // The enumerators run from 0 to 5 and index both arrays of six entries; deleteMatching, for
    // instance, is slot 3. A new enumerator needs a larger kOperationCount.
    const auto index = static_cast<std::size_t>(operation);
    ++calls_[index];
    if (failures_[index]) return *failures_[index];
    // Reading or setting the interaction switch works on a locked keychain too, so a caller can
    // still turn interaction on or off there.
    const bool itemOperation =
        operation != KeychainOperation::readInteraction && operation != KeychainOperation::writeInteraction;
    if (itemOperation && locked_) {
        return interactionAllowed() ? KeychainStatus::authFailed : KeychainStatus::interactionNotAllowed;
    }
    return KeychainStatus::success;
}

KeychainStatus KeychainMemoryBackend::add(const KeychainNewItem& item) {
    std::lock_guard lock(processLock());
    if (const auto status = enter(KeychainOperation::add); status != KeychainStatus::success) return status;
    if (const auto status = validate(item); status != KeychainStatus::success) return status;
    // try_emplace leaves an existing entry untouched, so a duplicate add changes neither its data
    // nor its attributes.
    const auto [position, inserted] =
        items_.try_emplace({item.service, item.account}, Stored{item.data, item.accessibility, item.generic});
    return inserted ? KeychainStatus::success : KeychainStatus::duplicateItem;
}

KeychainStatus KeychainMemoryBackend::update(const KeychainQuery& query, const KeychainChanges& changes) {
    std::lock_guard lock(processLock());
    if (const auto status = enter(KeychainOperation::update); status != KeychainStatus::success) return status;
    if (const auto status = validate(query); status != KeychainStatus::success) return status;
    if (const auto status = validate(changes); status != KeychainStatus::success) return status;
    bool found = false;
    // A query can match several items, and all of them get the changes. Fields absent from the
    // changes keep their stored value.
    for (auto& [key, stored] : items_) {
        if (!matches(query, key.first, key.second, stored.generic)) continue;
        found = true;
        if (changes.data) stored.data = *changes.data;
        if (changes.accessibility) stored.accessibility = changes.accessibility;
        if (changes.generic) stored.generic = changes.generic;
    }
    return found ? KeychainStatus::success : KeychainStatus::itemNotFound;
}

KeychainCopyResult KeychainMemoryBackend::copyMatching(const KeychainQuery& query, KeychainMatchLimit limit,
                                                       bool returnData) {
    std::lock_guard lock(processLock());
    KeychainCopyResult result;
    result.status = enter(KeychainOperation::copyMatching);
    if (result.status == KeychainStatus::success) result.status = validate(query);
    if (result.status != KeychainStatus::success) return result;
    // The map's order makes the result repeatable: with a limit of one, the match with the
    // smallest (service, account) pair is returned.
    for (const auto& [key, stored] : items_) {
        if (!matches(query, key.first, key.second, stored.generic)) continue;
        KeychainItem item{key.first, key.second, stored.accessibility, stored.generic, std::nullopt};
        // Without returnData the item's data stays nullopt, which differs from present but empty
        // data.
        if (returnData) item.data = stored.data;
        result.items.push_back(std::move(item));
        if (limit == KeychainMatchLimit::one) break;
    }
    if (result.items.empty()) result.status = KeychainStatus::itemNotFound;
    return result;
}

KeychainStatus KeychainMemoryBackend::deleteMatching(const KeychainQuery& query) {
    std::lock_guard lock(processLock());
    if (const auto status = enter(KeychainOperation::deleteMatching); status != KeychainStatus::success) return status;
    if (const auto status = validate(query); status != KeychainStatus::success) return status;
    // erase_if answers how many entries went, so no match becomes itemNotFound and one or more
    // become success.
    const auto removed = std::erase_if(items_, [&](const auto& entry) {
        return matches(query, entry.first.first, entry.first.second, entry.second.generic);
    });
    return removed > 0 ? KeychainStatus::success : KeychainStatus::itemNotFound;
}

Expected<bool, KeychainStatus> KeychainMemoryBackend::userInteractionAllowed() const {
    std::lock_guard lock(processLock());
    if (const auto status = enter(KeychainOperation::readInteraction); status != KeychainStatus::success) {
        return unexpected(status);
    }
    return interactionAllowed();
}

KeychainStatus KeychainMemoryBackend::setUserInteractionAllowed(bool allowed) {
    std::lock_guard lock(processLock());
    if (const auto status = enter(KeychainOperation::writeInteraction); status != KeychainStatus::success) {
        return status;
    }
    return Keychain::setUserInteractionAllowed(allowed);
}

void KeychainMemoryBackend::failOperation(KeychainOperation operation, std::optional<KeychainStatus> status) {
    std::lock_guard lock(processLock());
    failures_[static_cast<std::size_t>(operation)] = status;
}

void KeychainMemoryBackend::setLocked(bool locked) {
    std::lock_guard lock(processLock());
    locked_ = locked;
}

std::size_t KeychainMemoryBackend::callCount(KeychainOperation operation) const {
    std::lock_guard lock(processLock());
    return calls_[static_cast<std::size_t>(operation)];
}

std::size_t KeychainMemoryBackend::itemCount() const {
    std::lock_guard lock(processLock());
    return items_.size();
}

} // namespace tessory::platform
