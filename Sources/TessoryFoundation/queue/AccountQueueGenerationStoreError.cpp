#include "TessoryFoundation/queue/AccountQueueGenerationStoreError.hpp"

namespace tessory::foundation {

std::string_view toString(AccountQueueGenerationStoreError::Case errorCase) noexcept {
    using Case = AccountQueueGenerationStoreError::Case;
    switch (errorCase) {
    case Case::unsafeStorage: return "unsafeStorage";
    case Case::invalidGraph: return "invalidGraph";
    case Case::capacity: return "capacity";
    case Case::io: return "io";
    case Case::foreignRedoLog: return "foreignRedoLog";
    }
    return "AccountQueueGenerationStoreError";
}

const char* AccountQueueGenerationStoreError::what() const noexcept {
    if (errorCase() == Case::foreignRedoLog) {
        return "foreignRedoLog: an unfinished account erasure was recorded for another copy of the account queue "
               "store; reset the queue store to continue";
    }
    return toString(errorCase()).data();
}

} // namespace tessory::foundation
