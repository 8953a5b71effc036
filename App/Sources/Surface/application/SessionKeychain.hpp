#pragma once
// The user's keychain as this session offers it, for the application's
// runtimes: the Secret Service when one answers, else the owner-only item
// files the keychain layer chooses. Nothing, with the reason handed to
// `unavailable` ("no home folder", "no keychain"), when there is neither.

#include "TessoryPlatform/keychain/KeychainSelection.hpp"

#include <functional>
#include <optional>

namespace tessory::app {

std::optional<platform::KeychainSelection> sessionKeychain(const std::function<void(const char* reason)>& unavailable);

} // namespace tessory::app
