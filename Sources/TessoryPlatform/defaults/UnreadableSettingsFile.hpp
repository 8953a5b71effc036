#pragma once
// A settings file, or its folder, that could not be read at all, and why.
// A plain value, so that what shows it needs nothing of the store itself.

#include <filesystem>

namespace tessory::platform {

enum class UnreadableSettingsReason { permission, otherOwner, notAFile, tooLarge, readError };

struct UnreadableSettingsFile {
    std::filesystem::path path; // the file, or its folder when that cannot be entered
    UnreadableSettingsReason reason = UnreadableSettingsReason::readError;
    bool folder = false;
    friend bool operator==(const UnreadableSettingsFile&, const UnreadableSettingsFile&) = default;
};

} // namespace tessory::platform
