#include "CodexAccounts/readers/CodexCLIAccountMetadataReading.hpp"

#include "TessoryAppBoundary/accounts/CodexCLIAccountProtocol.hpp"

namespace tessory::app {

const char* CodexCLIAccountQueryError::what() const noexcept { return platform::toRaw(errorCase()).data(); }

bool CodexCLIAccountMetadataReading::failureInvalidatesPreviousObservation(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const CodexCLIAccountQueryError& queryError) {
        return queryError.errorCase() == CodexCLIAccountQueryError::Case::sourceChanged;
    } catch (const boundary::CodexCLIAccountReadError& readError) {
        return readError.errorCase() == boundary::CodexCLIAccountReadFailure::changedDuringRead ||
            readError.errorCase() == boundary::CodexCLIAccountReadFailure::notificationAfterSnapshot;
    } catch (...) {
        return false;
    }
}

} // namespace tessory::app
