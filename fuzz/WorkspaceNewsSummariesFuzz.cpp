// Reads arbitrary bytes as the responses endpoint's answer to a summarising
// request for three candidates, and as the stored preferences and edition.
// The answer may only be refused (WorkspaceNewsFailure, JsonReadError); an
// accepted one holds 1 to 4 distinct candidates, each with a non-empty summary
// of at most 350 characters. The stored documents never throw, and what they
// decode to encodes back to a document that decodes equal.

#include "NewsDigest/model/WorkspaceNewsEdition.hpp"
#include "NewsDigest/model/WorkspaceNewsError.hpp"
#include "NewsDigest/network/WorkspaceNewsNetwork.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <cstdint>
#include <cstdlib>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory;
    const platform::ByteView bytes(data, size);
    std::vector<app::WorkspaceNewsArticle> candidates;
    for (int index = 0; index < 3; ++index) {
        candidates.push_back({"Title " + std::to_string(index), app::WorkspaceNewsPreferences::Source::guardian,
                              platform::SwiftDate{762'000'000.0 - index}, "https://www.theguardian.com/" +
                              std::to_string(index), "Text"});
    }
    try {
        const auto chosen = app::WorkspaceNewsNetwork::summaries(bytes, candidates);
        if (chosen.empty() || chosen.size() > 4) std::abort();
        std::set<std::string> links;
        for (const auto& article : chosen) {
            if (!links.insert(article.url).second) std::abort();
            if (article.summary.empty() || platform::characterCount(article.summary) > 350) std::abort();
        }
    } catch (const app::WorkspaceNewsFailure&) {
    } catch (const platform::JsonReadError&) {
    }
    if (const auto preferences = app::WorkspaceNewsPreferences::decoded(bytes)) {
        if (app::WorkspaceNewsPreferences::decoded(preferences->encoded()) != preferences) std::abort();
    }
    if (const auto edition = app::WorkspaceNewsEdition::decoded(bytes)) {
        if (app::WorkspaceNewsEdition::decoded(edition->encoded()) != edition) std::abort();
    }
    return 0;
}
