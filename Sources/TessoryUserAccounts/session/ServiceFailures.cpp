/*
 * Prints both failure types as their fixed descriptions; the failure parameter stays unnamed, so
 * its cause and activity cannot slip into the stream.
 */
#include "TessoryUserAccounts/session/ProfileServiceError.hpp"
#include "TessoryUserAccounts/session/SharingServiceFailure.hpp"

#include <ostream>

namespace tessory::useraccounts {

std::ostream& operator<<(std::ostream& stream, const ProfileServiceFailure&) {
    return stream << ProfileServiceFailure::description();
}

std::ostream& operator<<(std::ostream& stream, const SharingServiceFailure&) {
    return stream << SharingServiceFailure::description();
}

} // namespace tessory::useraccounts
