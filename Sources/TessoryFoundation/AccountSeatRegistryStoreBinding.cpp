#include "TessoryFoundation/AccountSeatRegistryStoreBinding.hpp"

namespace tessory::foundation {

AccountSeatRegistryRecoveryConfirmation::AccountSeatRegistryRecoveryConfirmation(AccountSeatRegistryStoreBinding binding,
                                                                                 FoundationDate confirmedAt,
                                                                                 FoundationDate validUntil,
                                                                                 bool explicitlyConfirmed)
    : binding(std::move(binding)), confirmedAt(confirmedAt), validUntil(validUntil) {
    const auto window = std::chrono::duration<double>(validUntil - confirmedAt).count();
    if (!explicitlyConfirmed || !(confirmedAt < validUntil) || !(window <= kMaximumWindowSeconds)) {
        throw AccountSeatRegistryError(AccountSeatRegistryError::Case::recoveryConfirmationRequired);
    }
}

nlohmann::json AccountSeatRegistryStoreDiagnostic::toJson() const {
    return nlohmann::json{{"code", encodeRawEnum(code)}, {"backupAvailable", backupAvailable}, {"willExecute", willExecute}};
}

} // namespace tessory::foundation
