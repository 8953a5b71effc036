/*
 * Runs a local TLS server that answers under two public host names, and builds readers and clients
 * that reach it. A test first stores its replies with answer(), then calls reader(), which joins
 * the server's origin with a client made for it. Both take the port from the running server, so
 * the OfferServer must outlive the requests made through them.
 */
#pragma once
// A local HTTPS server answering under the maker's and OpenRouter's names,
// and a client that resolves those names to it and trusts its authority.

#include "AIOffers/reader/LocalPublishedOfferReader.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TestSupport/TestHttpsServer.hpp"

#include <memory>
#include <string>

namespace tessory::testing {

inline constexpr const char* kOfferHost = "tessory.app";
inline constexpr const char* kOpenRouterApiHost = "openrouter.ai";

struct OfferServer {
    TestHttpsServer server{TestHttpsServer::Options{.tls = true, .extraDnsNames = {kOfferHost, kOpenRouterApiHost}}};

    std::string origin(const char* host = kOfferHost) const {
        return "https://" + std::string(host) + ":" + std::to_string(server.port());
    }

    std::shared_ptr<platform::HttpClient> client() const {
        platform::HttpCurlClientOptions options;
        options.caBundlePath = server.caCertificatePath();
        for (const char* host : {kOfferHost, kOpenRouterApiHost}) {
            // The override sends the connection to the local address while the URL keeps its host
            // name, so the certificate is still checked against that name.
            options.resolveOverrides.push_back({.host = host, .port = server.port(), .address = "127.0.0.1"});
        }
        return std::make_shared<platform::HttpCurlClient>(options);
    }

    // Short time-outs, so a stalled answer ends the test quickly.
    app::LocalPublishedOfferReader reader(app::OfferFetchTimeouts timeouts = {std::chrono::seconds(5),
                                                                             std::chrono::seconds(8)}) const {
        return app::LocalPublishedOfferReader::website(origin(), client(), timeouts);
    }

    void answer(const std::string& document, const std::string& body, const std::string& etag = {}) {
        auto reply = TestHttpReply::text(200, body).withHeader("Content-Type", "application/json; charset=utf-8");
        // Without a tag the header is left out altogether, not sent empty.
        if (!etag.empty()) reply.withHeader("ETag", etag);
        server.on("/ai-offers/v1/" + document, reply);
    }
};

// Puts 64 copies of the character in quotes, 66 characters in all. Only a lowercase hex digit
// gives a tag that the reader keeps.
inline std::string strongTag(char digit) { return "\"" + std::string(64, digit) + "\""; }

} // namespace tessory::testing
