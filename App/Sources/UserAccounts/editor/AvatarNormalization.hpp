#pragma once
// The normaliser the application's editor uses for a chosen avatar image.

#include "UserAccounts/editor/UserProfileEditor.hpp"

namespace tessory::useraccounts {

UserProfileEditor::AvatarNormalizer applicationAvatarNormalizer();

} // namespace tessory::useraccounts
