#pragma once
// The error of the account queue's repository and of every storage behind it.
// Cases without payloads or texts beyond their names:
//   invalidData        the bytes are not stored settings, or a value cannot be stored;
//   changedExternally  the storage does not hold the bytes the caller read (another
//                      writer got there first, or holds the store right now);
//   writeNotConfirmed  after a commit the storage does not give back what was
//                      written; the new bytes may or may not be stored;
//   unavailable        the storage cannot be used at all.

#include <cstddef>
#include <exception>
#include <functional>
#include <ostream>
#include <string_view>

namespace tessory::foundation {

class AccountQueueSettingsPersistenceError : public std::exception {
public:
    enum class Case { invalidData, changedExternally, writeNotConfirmed, unavailable };

    explicit AccountQueueSettingsPersistenceError(Case errorCase) noexcept : case_(errorCase) {}

    Case errorCase() const noexcept { return case_; }
    const char* what() const noexcept override;

    friend bool operator==(const AccountQueueSettingsPersistenceError& left,
                           const AccountQueueSettingsPersistenceError& right) noexcept {
        return left.case_ == right.case_;
    }
    friend std::ostream& operator<<(std::ostream& stream, const AccountQueueSettingsPersistenceError& error) {
        return stream << error.what();
    }

private:
    Case case_;
};

std::string_view toString(AccountQueueSettingsPersistenceError::Case errorCase) noexcept;

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::AccountQueueSettingsPersistenceError> {
    std::size_t operator()(const tessory::foundation::AccountQueueSettingsPersistenceError& error) const noexcept {
        return static_cast<std::size_t>(error.errorCase());
    }
};
