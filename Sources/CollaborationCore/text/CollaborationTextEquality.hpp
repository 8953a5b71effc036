#pragma once
// How the collaboration records compare: a text equals another when the two
// are canonically equivalent (the same characters, however composed), lists
// compare element by element in order, everything else by value.

#include "TessoryPlatform/text/CanonicalRecordEquality.hpp"

#include <string_view>

namespace tessory::collaboration {

bool sameText(std::string_view left, std::string_view right);

namespace textequality = platform::canonicalequality;

} // namespace tessory::collaboration
