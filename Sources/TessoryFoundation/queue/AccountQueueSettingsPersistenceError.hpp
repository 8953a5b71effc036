#pragma once
// The error of the account queue's repository and of every storage behind it.
// Cases without payloads or texts beyond their names:
//   invalidData        the bytes are not stored settings, or a value cannot be stored;
//   changedExternally  the storage does not hold the bytes the caller read (another
//                      writer got there first, or holds the store right now);
//   writeNotConfirmed  after a commit the storage does not give back what was
//                      written; the new bytes may or may not be stored;
//   unavailable        the storage cannot be used at all.

#include "TessoryPlatform/base/CaseError.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <ostream>
#include <string_view>

namespace tessory::foundation {

enum class AccountQueueSettingsPersistenceErrorCase { invalidData, changedExternally, writeNotConfirmed, unavailable };

class AccountQueueSettingsPersistenceError : public platform::CaseError<AccountQueueSettingsPersistenceErrorCase> {
public:
    using Case = AccountQueueSettingsPersistenceErrorCase;
    using CaseError::CaseError;
    const char* what() const noexcept override;
};

std::string_view toString(AccountQueueSettingsPersistenceError::Case errorCase) noexcept;

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::AccountQueueSettingsPersistenceError> {
    std::size_t operator()(const tessory::foundation::AccountQueueSettingsPersistenceError& error) const noexcept {
        return static_cast<std::size_t>(error.errorCase());
    }
};
