/*
 * Supplies the message text of the store's errors: a foreign redo log gets advice to reset, other
 * cases fall back to CaseError.
 */
#include "TessoryFoundation/queue/AccountQueueGenerationStoreError.hpp"

namespace tessory::foundation {

const char* AccountQueueGenerationStoreError::what() const noexcept {
    if (errorCase() == Case::foreignRedoLog) {
        return "foreignRedoLog: an unfinished account erasure was recorded for another copy of the account queue "
               "store; reset the queue store to continue";
    }
    return CaseError::what();
}

} // namespace tessory::foundation
