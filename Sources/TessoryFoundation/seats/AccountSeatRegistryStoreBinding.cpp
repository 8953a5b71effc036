/*
 * Implements the checks and conversions around loading and restoring the seat registry. A recovery
 * confirmation is tested as it is constructed, so an unconfirmed or overlong one cannot be built
 * that way. A projection reduces a load outcome to counts and flags, taking them from the loaded
 * snapshot or else from the diagnostic, and toJson writes the result.
 */
#include "TessoryFoundation/seats/AccountSeatRegistryStoreBinding.hpp"

#include <algorithm>

namespace tessory::foundation {

AccountSeatRegistryRecoveryConfirmation::AccountSeatRegistryRecoveryConfirmation(
    AccountSeatRegistryStoreBinding binding, FoundationDate confirmedAt, FoundationDate validUntil,
    bool explicitlyConfirmed)
    : binding(std::move(binding)), confirmedAt(confirmedAt), validUntil(validUntil) {
    const auto window = std::chrono::duration<double>(validUntil - confirmedAt).count();
    // A window of exactly 300 seconds passes, while 301 seconds or an empty window fails. The
    // negated comparison would also refuse a window that is not a number.
    if (!explicitlyConfirmed || !(confirmedAt < validUntil) || !(window <= kMaximumWindowSeconds)) {
        throw AccountSeatRegistryError(AccountSeatRegistryError::Case::recoveryConfirmationRequired);
    }
}

nlohmann::json AccountSeatRegistryStoreDiagnostic::toJson() const {
    return nlohmann::json{
        {"code", encodeRawEnum(code)}, {"backupAvailable", backupAvailable}, {"willExecute", willExecute}};
}

AccountSeatRegistryProjection::AccountSeatRegistryProjection(const AccountSeatRegistryLoadOutcome& outcome) {
    if (const auto* loaded = outcome.loaded()) {
        const auto& snapshot = loaded->registry.snapshot();
        std::int64_t registered = 0;
        std::int64_t retired = 0;
        for (const auto& seat : snapshot.seats()) {
            (seat.registrationState == AccountSeatRegistrationState::registered ? registered : retired) += 1;
        }
        // Validation already limits a snapshot to 64 seats and 4096 bindings, so these caps take
        // effect only if those limits grow past 999 or 9999.
        registeredSeatCount = std::min<std::int64_t>(registered, 999);
        retiredSeatCount = std::min<std::int64_t>(retired, 999);
        boundTaskCount = std::min<std::int64_t>(static_cast<std::int64_t>(snapshot.taskBindings().size()), 9999);
        hasPreferredSeat = snapshot.preferredSeatID().has_value();
        return;
    }
    // Reached only when nothing was loaded, so the variant's other alternative supplies the
    // diagnostic. The counts keep their default of 0.
    const auto* diagnostic = outcome.diagnostic();
    status = diagnostic->code;
    backupAvailable = diagnostic->backupAvailable;
}

nlohmann::json AccountSeatRegistryProjection::toJson() const {
    nlohmann::json object{{"registeredSeatCount", registeredSeatCount}, {"retiredSeatCount", retiredSeatCount},
                          {"boundTaskCount", boundTaskCount},           {"hasPreferredSeat", hasPreferredSeat},
                          {"backupAvailable", backupAvailable},         {"willExecute", willExecute}};
    // status is set only on the diagnostic path, so its absence marks a loaded registry.
    if (status) object["status"] = encodeRawEnum(*status);
    return object;
}

} // namespace tessory::foundation
