#pragma once
// The generation store's own error. Cases without payloads:
//   unsafeStorage   a path, directory or entry is not what the store requires
//                   (a link, a foreign owner, open permissions, an unknown name,
//                   an identity that changed, a file that changed while read);
//   invalidGraph    a document that is not a generation document, or documents
//                   that do not form one chain;
//   capacity        more entries, generations or pending files than allowed;
//   io              a system call that creates, writes, flushes, renames,
//                   unlinks, reads or lists failed;
//   foreignRedoLog  the store holds an unfinished account erasure recorded for
//                   another directory (the store was restored or copied while
//                   the erasure was under way). Its file identities can never
//                   match again, so nothing proceeds until the user resets the
//                   queue store (AccountQueueGenerationStore::reset()).
// Messages name the case only, never a path or queue content.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <ostream>
#include <string_view>

namespace tessory::foundation {

enum class AccountQueueGenerationStoreErrorCase { unsafeStorage, invalidGraph, capacity, io, foreignRedoLog };

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::AccountQueueGenerationStoreErrorCase> {
    static constexpr std::array<std::pair<foundation::AccountQueueGenerationStoreErrorCase, std::string_view>, 5>
        entries{{
            {foundation::AccountQueueGenerationStoreErrorCase::unsafeStorage, "unsafeStorage"},
            {foundation::AccountQueueGenerationStoreErrorCase::invalidGraph, "invalidGraph"},
            {foundation::AccountQueueGenerationStoreErrorCase::capacity, "capacity"},
            {foundation::AccountQueueGenerationStoreErrorCase::io, "io"},
            {foundation::AccountQueueGenerationStoreErrorCase::foreignRedoLog, "foreignRedoLog"},
        }};
};

} // namespace tessory::platform

namespace tessory::foundation {

class AccountQueueGenerationStoreError : public platform::CaseError<AccountQueueGenerationStoreErrorCase> {
public:
    using Case = AccountQueueGenerationStoreErrorCase;
    using CaseError::CaseError;
    const char* what() const noexcept override;
};

inline std::string_view toString(AccountQueueGenerationStoreError::Case errorCase) noexcept {
    return platform::toRaw(errorCase);
}

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::AccountQueueGenerationStoreError> {
    std::size_t operator()(const tessory::foundation::AccountQueueGenerationStoreError& error) const noexcept {
        return static_cast<std::size_t>(error.errorCase());
    }
};
