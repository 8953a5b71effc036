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
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <ostream>
#include <string_view>

namespace tessory::foundation {

enum class AccountQueueSettingsPersistenceErrorCase { invalidData, changedExternally, writeNotConfirmed, unavailable };

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::AccountQueueSettingsPersistenceErrorCase> {
    static constexpr std::array<std::pair<foundation::AccountQueueSettingsPersistenceErrorCase, std::string_view>, 4>
        entries{{
            {foundation::AccountQueueSettingsPersistenceErrorCase::invalidData, "invalidData"},
            {foundation::AccountQueueSettingsPersistenceErrorCase::changedExternally, "changedExternally"},
            {foundation::AccountQueueSettingsPersistenceErrorCase::writeNotConfirmed, "writeNotConfirmed"},
            {foundation::AccountQueueSettingsPersistenceErrorCase::unavailable, "unavailable"},
        }};
};

} // namespace tessory::platform

namespace tessory::foundation {

class AccountQueueSettingsPersistenceError : public platform::CaseError<AccountQueueSettingsPersistenceErrorCase> {
public:
    using Case = AccountQueueSettingsPersistenceErrorCase;
    using CaseError::CaseError;
};

inline std::string_view toString(AccountQueueSettingsPersistenceError::Case errorCase) noexcept {
    return platform::toRaw(errorCase);
}

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::AccountQueueSettingsPersistenceError> {
    std::size_t operator()(const tessory::foundation::AccountQueueSettingsPersistenceError& error) const noexcept {
        return static_cast<std::size_t>(error.errorCase());
    }
};
