/*
 * Builds the one-line message that decodeDocument and CollaborationManifest::decode put in their
 * exceptions, adding the path only when the error has one.
 */
#include "CollaborationCore/json/CollaborationJsonFields.hpp"

namespace tessory::collaboration::jsonfields {

std::string failureText(std::string_view record, const platform::JsonReadError& error) {
    std::string message = "the " + std::string(record) + " does not decode: ";
    message += platform::toString(error.errorCase());
    if (!error.path().empty()) message += " at " + error.path();
    return message;
}

} // namespace tessory::collaboration::jsonfields
