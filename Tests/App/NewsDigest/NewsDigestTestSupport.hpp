#pragma once
// Fixtures of the digest's tests: RSS documents built from items, the answer
// envelope of the responses endpoint, and a local HTTPS server that stands in
// for both feed hosts and the API under their own names.

#include "NewsDigest/network/WorkspaceNewsNetwork.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TestSupport/TestHttpsServer.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace tessory::testing {

inline constexpr const char* kNasaHost = "www.nasa.gov";
inline constexpr const char* kGuardianHost = "www.theguardian.com";
inline constexpr const char* kOpenAIHost = "api.openai.com";

struct FeedItem {
    std::string title = "A headline";
    std::string link = "https://www.nasa.gov/news/a";
    std::string pubDate = "Sat, 01 Mar 2025 08:30:00 +0000";
    std::optional<std::string> description = std::string("A description.");
};

inline std::string rssItem(const FeedItem& item) {
    std::string out = "<item><title>" + item.title + "</title><link>" + item.link + "</link><pubDate>" +
                      item.pubDate + "</pubDate>";
    if (item.description) out += "<description>" + *item.description + "</description>";
    return out + "</item>";
}

inline std::string rssDocument(const std::vector<FeedItem>& items) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Feed</title>";
    for (const auto& item : items) out += rssItem(item);
    return out + "</channel></rss>";
}

// The body of a responses answer whose message carries `text`.
inline std::string responsesAnswer(const std::string& text, const std::string& status = "complete") {
    const nlohmann::json body{
        {"id", "resp_1"},
        {"status", status},
        {"output",
         {{{"type", "reasoning"}, {"summary", nlohmann::json::array()}},
          {{"type", "message"}, {"content", {{{"type", "output_text"}, {"text", text}}}}}}},
    };
    return body.dump();
}

inline std::string selection(const std::vector<std::pair<long long, std::string>>& entries) {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& [index, summary] : entries) items.push_back({{"index", index}, {"summary", summary}});
    return nlohmann::json{{"items", items}}.dump();
}

// One TLS server answering for the two feed hosts and the API: the client
// resolves their names to it and checks its certificate for them.
struct NewsServer {
    TestHttpsServer server{TestHttpsServer::Options{.tls = true, .extraDnsNames = {kNasaHost, kGuardianHost, kOpenAIHost}}};

    std::string origin(const char* host) const { return "https://" + std::string(host) + ":" + std::to_string(server.port()); }

    std::shared_ptr<platform::HttpClient> client() const {
        platform::HttpCurlClientOptions options;
        options.caBundlePath = server.caCertificatePath();
        for (const char* host : {kNasaHost, kGuardianHost, kOpenAIHost}) {
            options.resolveOverrides.push_back({.host = host, .port = server.port(), .address = "127.0.0.1"});
        }
        return std::make_shared<platform::HttpCurlClient>(options);
    }

    app::WorkspaceNewsEndpoints endpoints() const {
        app::WorkspaceNewsEndpoints endpoints;
        endpoints.openAIOrigin = origin(kOpenAIHost);
        endpoints.nasaFeedOrigin = origin(kNasaHost);
        endpoints.guardianFeedOrigin = origin(kGuardianHost);
        return endpoints;
    }

    app::WorkspaceNewsNetwork network() const { return app::WorkspaceNewsNetwork(client(), endpoints()); }
};

} // namespace tessory::testing
