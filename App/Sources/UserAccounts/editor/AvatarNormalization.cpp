/*
 * Gives the editor a callable that passes the chosen image's bytes to ProfileAvatarNormalizer and
 * returns its result.
 */
#include "UserAccounts/editor/AvatarNormalization.hpp"

#include "TessoryUserAccounts/avatar/ProfileAvatarNormalizer.hpp"

namespace tessory::useraccounts {

UserProfileEditor::AvatarNormalizer applicationAvatarNormalizer() {
    return [](platform::ByteView source) { return ProfileAvatarNormalizer::normalize(source); };
}

} // namespace tessory::useraccounts
