/*
 * Fetches the digest's feeds and reduces them to a short list of recent, distinct articles.
 * candidates() asks each selected source in turn through request(), which sets the limits and maps
 * refused answers to the digest's failures; readFeedDocument() parses each body, and
 * selectCandidates() orders and filters the combined list. A feed that cannot be fetched or parsed
 * does not fail the gathering as long as another was read. Calls that carry a key use the same
 * request(), with their own time-outs.
 */
#include "NewsDigest/network/WorkspaceNewsNetwork.hpp"

#include "NewsDigest/feeds/WorkspaceNewsRSS.hpp"
#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/http/UrlComponents.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/xml/XmlEventReader.hpp"

#include <algorithm>
#include <set>

namespace tessory::app {

using Source = WorkspaceNewsPreferences::Source;

namespace {

std::string originFor(const WorkspaceNewsEndpoints& endpoints, Source source) {
    switch (source) {
    case Source::nasa: return endpoints.nasaFeedOrigin;
    case Source::guardian: return endpoints.guardianFeedOrigin;
    }
    return {};
}

std::string_view feedPath(Source source) noexcept {
    switch (source) {
    case Source::nasa: return "/news-release/feed/";
    case Source::guardian: return "/uk/technology/rss";
    }
    return {};
}

} // namespace

std::string WorkspaceNewsEndpoints::feedURL(Source source) const {
    return originFor(*this, source) + std::string(feedPath(source));
}

std::string WorkspaceNewsEndpoints::feedHost(Source source) const {
    const auto parts = platform::UrlComponents::parse(originFor(*this, source));
    return parts && parts->host ? *parts->host : std::string();
}

WorkspaceNewsNetwork::WorkspaceNewsNetwork(std::shared_ptr<platform::HttpClient> http,
                                           WorkspaceNewsEndpoints endpoints)
    : http_(std::move(http)), endpoints_(std::move(endpoints)) {}

platform::Bytes WorkspaceNewsNetwork::request(platform::HttpRequest request, const platform::KeychainSecretBytes* key,
                                              std::size_t limit, std::stop_token stop) const {
    request.requestTimeout = key ? endpoints_.keyedRequestTimeout : endpoints_.requestTimeout;
    request.resourceTimeout = key ? endpoints_.keyedResourceTimeout : endpoints_.resourceTimeout;
    // A redirect therefore arrives as its own 3xx status and fails below as `unavailable`, and the
    // key is not sent on to another address.
    request.followRedirects = false;
    request.maximumBodyBytes = limit;
    if (key) {
        // Built where it is wiped when released; the headers wipe their copy.
        platform::SecretString bearer("Bearer ");
        bearer.append(key->view());
        request.headers.set("Authorization", std::string_view(bearer.data(), bearer.size()));
    }

    // The head decides before any body byte is read: a refused status or a
    // declared length over the cap abandons the body unread.
    bool declaredTooLong = false;
    // With a limit of 1,500,000, a declared length of 1,500,000 passes and 1,500,001 is refused. A
    // negative result from the parser skips this check and leaves the cap to the reading of the
    // body.
    request.bodyLimitForResponse = [&](int status, const platform::HttpHeaders& headers) -> std::optional<std::size_t> {
        if (status < 200 || status > 299) return std::nullopt;
        const auto declared = platform::parseContentLength(headers.value("Content-Length").value_or(""));
        if (declared >= 0 && static_cast<std::uint64_t>(declared) > limit) {
            declaredTooLong = true;
            return std::nullopt;
        }
        return limit;
    };

    platform::HttpResponse response;
    try {
        response = http_->perform(request, stop);
    } catch (const platform::HttpTransportError& error) {
        // A stop becomes CancellationError so that callers can tell it from a failed fetch; the
        // remaining transport errors keep their type through the bare rethrow.
        if (error.errorCase() == platform::HttpTransportErrorKind::cancelled) throw platform::CancellationError();
        if (error.errorCase() == platform::HttpTransportErrorKind::dataLengthExceedsMaximum) {
            throw WorkspaceNewsFailure(WorkspaceNewsError::invalidResponse);
        }
        throw;
    }
    if (response.status < 200 || response.status > 299 || declaredTooLong || response.bodyAbandoned) {
        throw WorkspaceNewsFailure(WorkspaceNewsError::unavailable);
    }
    return std::move(response.body);
}

std::vector<WorkspaceNewsArticle> WorkspaceNewsNetwork::candidates(const WorkspaceNewsPreferences& preferences,
                                                                   platform::WallTime now,
                                                                   std::stop_token stop) const {
    if (preferences.sources.empty()) throw WorkspaceNewsFailure(WorkspaceNewsError::noArticles);
    std::vector<WorkspaceNewsArticle> gathered;
    bool anyRead = false;
    // This order decides ties: the later sort is stable, so articles with equal dates stay in the
    // order in which their sources were read.
    for (const auto source : platform::allCases<Source>()) {
        if (!preferences.sources.contains(source)) continue;
        if (stop.stop_requested()) throw platform::CancellationError();
        platform::HttpRequest feed;
        feed.url = endpoints_.feedURL(source);
        platform::Bytes body;
        try {
            body = request(std::move(feed), nullptr, kFeedBodyLimit, stop);
        } catch (const platform::CancellationError&) {
            // Has to come before the general handler, or a stop could pass for a failed feed and
            // the loop would go on.
            throw;
        } catch (const std::exception&) {
            continue; // this source is skipped; the other may still answer
        }
        try {
            auto articles = readFeedDocument(body, source, endpoints_.feedHost(source));
            gathered.insert(gathered.end(), std::make_move_iterator(articles.begin()),
                            std::make_move_iterator(articles.end()));
            // Set even when the feed held no articles: the outcome is then `noArticles`, while
            // `unavailable` means that no selected feed could be read.
            anyRead = true;
        } catch (const platform::XmlReadError&) {
            continue;
        }
    }
    if (!anyRead) throw WorkspaceNewsFailure(WorkspaceNewsError::unavailable);
    auto selected = selectCandidates(std::move(gathered), now);
    if (selected.empty()) throw WorkspaceNewsFailure(WorkspaceNewsError::noArticles);
    return selected;
}

std::vector<WorkspaceNewsArticle> WorkspaceNewsNetwork::selectCandidates(std::vector<WorkspaceNewsArticle> gathered,
                                                                         platform::WallTime now) {
    // Sorted before filtering, so that of two duplicates the newer one is kept and the cut at 16
    // drops the oldest.
    std::stable_sort(gathered.begin(), gathered.end(), [](const auto& left, const auto& right) {
        return left.publishedAt > right.publishedAt;
    });
    // 604,800 seconds is seven days back and 3,600 is one hour ahead, both ends included: an
    // article dated 59 minutes after `now` stays, one dated 61 minutes after it is dropped.
    const auto earliest = platform::swiftDate(now - kAgeWindow);
    const auto latest = platform::swiftDate(now + kFutureWindow);
    std::set<std::string> seenLinks;
    std::set<std::string> seenTitles;
    std::vector<WorkspaceNewsArticle> kept;
    for (auto& article : gathered) {
        if (kept.size() == kCandidateLimit) break;
        if (article.publishedAt < earliest || article.publishedAt > latest) continue;
        // Articles outside the window never reach the sets, so they cannot suppress another one.
        // Titles are compared in lower case: "Moon Probe" and "MOON PROBE" count as one even when
        // their links differ.
        if (!seenLinks.insert(article.url).second) continue;
        if (!seenTitles.insert(platform::lowercased(article.title)).second) continue;
        kept.push_back(std::move(article));
    }
    return kept;
}

} // namespace tessory::app
