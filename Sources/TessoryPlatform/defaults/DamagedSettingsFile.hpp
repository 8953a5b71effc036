#pragma once
// What became of a settings file that could not be parsed: the name it was
// set aside under and how many of its values were kept in the fresh file.
// A plain value, so that what shows it needs nothing of the store itself.

#include <cstddef>
#include <string>

namespace tessory::platform {

struct DamagedSettingsFile {
    std::string asideName; // the damaged file's new name, in the same folder
    std::size_t keptValues = 0; // values read from it and written to the fresh file
    friend bool operator==(const DamagedSettingsFile&, const DamagedSettingsFile&) = default;
};

} // namespace tessory::platform
