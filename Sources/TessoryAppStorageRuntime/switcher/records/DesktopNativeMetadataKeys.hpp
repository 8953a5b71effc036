#pragma once
// The key screen of the native closure's metadata records, shared by the
// closure build (whose records are decoded already) and the metadata reader.

#include <nlohmann/json.hpp>

#include <set>
#include <string>

namespace tessory::storage {

// `object` itself when it is a JSON object holding every key of `required` and
// no key outside `allowed`; DesktopSwitchError conflict otherwise.
nlohmann::json screenedNativeMetadataKeys(nlohmann::json object, const std::set<std::string>& allowed,
                                          const std::set<std::string>& required);

} // namespace tessory::storage
