#include "TessoryFoundation/queue/AccountQueueSettingsPersistenceError.hpp"

namespace tessory::foundation {

std::string_view toString(AccountQueueSettingsPersistenceError::Case errorCase) noexcept {
    using Case = AccountQueueSettingsPersistenceError::Case;
    switch (errorCase) {
    case Case::invalidData: return "invalidData";
    case Case::changedExternally: return "changedExternally";
    case Case::writeNotConfirmed: return "writeNotConfirmed";
    case Case::unavailable: return "unavailable";
    }
    return "AccountQueueSettingsPersistenceError";
}

const char* AccountQueueSettingsPersistenceError::what() const noexcept { return toString(errorCase()).data(); }

} // namespace tessory::foundation
