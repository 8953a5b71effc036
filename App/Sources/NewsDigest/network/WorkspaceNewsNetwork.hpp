#pragma once
// The network side of the daily digest: the one fetch routine, the gathering
// of candidates from the feeds, the summarising request and the model check.
//
// A value without state beyond its configuration; every call is synchronous
// and blocking and runs on the caller's thread (the controller runs it on a
// worker with its task's stop token). Concurrent calls share nothing: each
// request is its own ephemeral exchange through the platform's HTTP client
// (no cookies, cache or stored credentials), and a redirect is never followed.
//
// The origins are fixed at construction: the application passes the public
// hosts, tests pass a local HTTPS server. Nothing in the environment can
// point the shipped application elsewhere.
//
// Errors: WorkspaceNewsFailure for the digest's own refusals; transport
// failures (platform::HttpTransportError) and malformed JSON
// (platform::JsonReadError) pass through unchanged; a stop request ends a call
// with platform::CancellationError. No error text ever holds the key.

#include "NewsDigest/model/WorkspaceNewsEdition.hpp"
#include "NewsDigest/model/WorkspaceNewsError.hpp"
#include "TessoryPlatform/http/HttpClient.hpp"
#include "TessoryPlatform/keychain/KeychainSecretBytes.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tessory::app {

struct WorkspaceNewsEndpoints {
    // Scheme and authority, no path. The host of a feed origin is also the
    // only host its articles' links may name.
    std::string openAIOrigin = "https://api.openai.com";
    std::string nasaFeedOrigin = "https://www.nasa.gov";
    std::string guardianFeedOrigin = "https://www.theguardian.com";
    // Requests without a key (the feeds), and with one (the model).
    std::chrono::milliseconds requestTimeout{12'000};
    std::chrono::milliseconds resourceTimeout{15'000};
    std::chrono::milliseconds keyedRequestTimeout{45'000};
    std::chrono::milliseconds keyedResourceTimeout{60'000};

    std::string feedURL(WorkspaceNewsPreferences::Source source) const;
    // The host of the source's feed origin, without port.
    std::string feedHost(WorkspaceNewsPreferences::Source source) const;
};

class WorkspaceNewsNetwork {
public:
    static constexpr std::size_t kFeedBodyLimit = 1'500'000;
    static constexpr std::size_t kSummaryBodyLimit = 160'000;
    static constexpr std::size_t kModelCheckBodyLimit = 64'000;
    static constexpr std::size_t kCandidateLimit = 16;
    static constexpr std::size_t kSummaryCharacters = 350;
    static constexpr std::size_t kSelectedLimit = 4;
    static constexpr auto kAgeWindow = std::chrono::seconds(604'800);
    static constexpr auto kFutureWindow = std::chrono::seconds(3'600);

    WorkspaceNewsNetwork(std::shared_ptr<platform::HttpClient> http, WorkspaceNewsEndpoints endpoints = {});

    const WorkspaceNewsEndpoints& endpoints() const noexcept { return endpoints_; }

    // The fetch routine: time-outs by whether a key is given, the key as the
    // bearer credential, no redirect followed. A status outside 200 to 299 or
    // a declared length over `limit` fails with `unavailable`; a body that
    // grows past `limit` with `invalidResponse` (exactly `limit` bytes pass).
    platform::Bytes request(platform::HttpRequest request, const platform::KeychainSecretBytes* key,
                            std::size_t limit, std::stop_token stop) const;

    // 1 to 16 articles, newest first, from the selected feeds (`nasa` first).
    std::vector<WorkspaceNewsArticle> candidates(const WorkspaceNewsPreferences& preferences, platform::WallTime now,
                                                 std::stop_token stop) const;

    // 1 to 4 candidates with the model's summaries, in the model's order.
    std::vector<WorkspaceNewsArticle> summarize(const std::vector<WorkspaceNewsArticle>& articles,
                                                const WorkspaceNewsPreferences& preferences,
                                                const platform::KeychainSecretBytes& key, std::stop_token stop) const;

    // Reads the model's description with the key; success for any 2xx answer.
    void checkModel(const platform::KeychainSecretBytes& key, std::stop_token stop) const;

    // The strict check of an answer against the candidates that were sent.
    static std::vector<WorkspaceNewsArticle> summaries(platform::ByteView body,
                                                       const std::vector<WorkspaceNewsArticle>& articles);

    // The body of the summarising request, compact JSON.
    static std::string summaryRequestBody(const std::vector<WorkspaceNewsArticle>& articles,
                                          const WorkspaceNewsPreferences& preferences);

    // The sorting, window and de-duplication of what the feeds gave.
    static std::vector<WorkspaceNewsArticle> selectCandidates(std::vector<WorkspaceNewsArticle> gathered,
                                                              platform::WallTime now);

private:
    std::shared_ptr<platform::HttpClient> http_;
    WorkspaceNewsEndpoints endpoints_;
};

} // namespace tessory::app
