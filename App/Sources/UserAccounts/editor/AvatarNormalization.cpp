#include "UserAccounts/editor/AvatarNormalization.hpp"

#include "TessoryUserAccounts/avatar/ProfileAvatarNormalizer.hpp"

namespace tessory::useraccounts {

// Until the model's decoder is in, every picked image is refused as one the
// normaliser cannot read; the editor shows that as invalidAvatar.
UserProfileEditor::AvatarNormalizer applicationAvatarNormalizer() {
    return [](platform::ByteView) -> ProfileAvatarPixels {
        throw ProfileAvatarNormalizationError(ProfileAvatarNormalizationErrorCase::unsupportedFormat);
    };
}

} // namespace tessory::useraccounts
