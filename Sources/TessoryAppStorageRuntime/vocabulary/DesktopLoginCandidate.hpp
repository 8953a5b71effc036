#pragma once
// A login seen on disk that may become the subject of a switch: its account,
// its user and a generation text that fingerprints the state of the source it
// was read from. Plain value, compared field by field.

#include <string>

namespace tessory::storage {

struct DesktopLoginCandidate {
    std::string accountID;
    std::string userID;
    std::string generation;

    bool operator==(const DesktopLoginCandidate&) const = default;
};

} // namespace tessory::storage
