// Reads arbitrary bytes as an RSS feed of the daily digest. Nothing but
// XmlReadError may escape; whatever is read must keep the reader's bounds (at
// most 32 articles, a non-empty title of at most 200 characters, a link on the
// feed host over https, a description of at most 700 characters), and the
// candidates chosen from it at most 16, newest first, with unique links.

#include "NewsDigest/feeds/WorkspaceNewsRSS.hpp"
#include "NewsDigest/network/WorkspaceNewsNetwork.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/xml/XmlEventReader.hpp"

#include <cstdint>
#include <cstdlib>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory;
    std::vector<app::WorkspaceNewsArticle> articles;
    try {
        articles = app::readFeedDocument(platform::ByteView(data, size), app::WorkspaceNewsPreferences::Source::nasa,
                                         "www.nasa.gov");
    } catch (const platform::XmlReadError&) {
        return 0;
    }
    if (articles.size() > 32) std::abort();
    for (const auto& article : articles) {
        if (article.title.empty() || platform::characterCount(article.title) > 200) std::abort();
        if (platform::characterCount(article.summary) > 700) std::abort();
        if (!article.url.starts_with("https://www.nasa.gov")) std::abort();
        if (article.url.find('#') != std::string::npos) std::abort();
    }
    const platform::WallTime now{std::chrono::seconds(1'740'873'600)};
    const auto chosen = app::WorkspaceNewsNetwork::selectCandidates(articles, now);
    if (chosen.size() > 16) std::abort();
    std::set<std::string> links;
    for (std::size_t index = 0; index < chosen.size(); ++index) {
        if (!links.insert(chosen[index].url).second) std::abort();
        if (index > 0 && chosen[index - 1].publishedAt < chosen[index].publishedAt) std::abort();
    }
    return 0;
}
