#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"

#include "CodexAccounts/accounts/ZudoRerazError.hpp"

namespace tessory::app {

bool ZudoRerazReadFailure::isTransient() const noexcept {
    switch (kind) {
    case Kind::rateLimited:
    case Kind::serverFailure:
    case Kind::offline:
    case Kind::timeout:
    case Kind::transportFailure: return true;
    case Kind::accessRejected:
    case Kind::invalidResponse:
    case Kind::malformedQuota:
    case Kind::httpRejected: return false;
    }
    return false;
}

bool ZudoRerazReadFailure::isForbidden(const std::exception_ptr& error) noexcept {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const ZudoRerazReadFailure& failure) {
        return failure.statusCode == 403;
    } catch (...) {
        return false;
    }
}

bool ZudoRerazReadFailure::isAccessRejection(const std::exception_ptr& error) noexcept {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const ZudoRerazError& failure) {
        return failure.errorCase() == ZudoRerazError::Case::unauthorized;
    } catch (const ZudoRerazReadFailure& failure) {
        return failure.kind == Kind::accessRejected;
    } catch (...) {
        return false;
    }
}

const char* ZudoRerazReadFailure::what() const noexcept { return platform::toRaw(kind).data(); }

std::ostream& operator<<(std::ostream& stream, const ZudoRerazReadFailure& failure) {
    stream << "ZudoRerazReadFailure(" << failure.what();
    if (failure.statusCode) stream << ", " << *failure.statusCode;
    return stream << ")";
}

} // namespace tessory::app
