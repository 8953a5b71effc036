/*
 * Parses each segment file of a folder as strict JSON and merges the events into one list ordered
 * by sequence number.
 */
#include "TestSupport/DiagnosticSegments.hpp"

#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <fstream>
#include <map>
#include <sstream>

namespace tessory::testing {

std::vector<nlohmann::json> recordedDiagnosticEvents(const std::filesystem::path& folder) {
    // The map sorts by sequence, since directory_iterator gives the files in no set order; a
    // sequence met twice keeps the event read last.
    std::map<std::int64_t, nlohmann::json> bySequence;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("segment-", 0) != 0) continue;
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        const auto segment = platform::parseStrictJson(text.str());
        for (const auto& event : segment.at("events")) bySequence[event.at("sequence").get<std::int64_t>()] = event;
    }
    std::vector<nlohmann::json> events;
    for (auto& [sequence, event] : bySequence) events.push_back(std::move(event));
    return events;
}

} // namespace tessory::testing
