#pragma once
// Reads back what a diagnostics log wrote: every event of its segment files,
// in the order it was recorded.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <vector>

namespace tessory::testing {

std::vector<nlohmann::json> recordedDiagnosticEvents(const std::filesystem::path& folder);

} // namespace tessory::testing
