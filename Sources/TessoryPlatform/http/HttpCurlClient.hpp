#pragma once
// HttpClient on libcurl, in place of an ephemeral URL session.
//
// Guarantees, for every request:
// - ephemeral: no cookie engine (a Set-Cookie is never sent back), no cache,
//   no credentials from .netrc or the environment, and no proxy unless
//   `useEnvironmentProxy` is set;
// - http and https only, redirects included; TLS peers are always verified
//   (certificate chain and host name), against `caBundlePath` when given;
// - a 3xx reply is the response unless the request follows redirects; those
//   are followed here, not by libcurl, under the rules HttpRequest states;
// - the body is capped while it downloads: the transfer stops as soon as the
//   declared length or the bytes received pass the cap;
// - time-outs as HttpRequest describes them, and a stop request ends the
//   transfer at once (the waiting thread is woken, not polled);
// - repeated response headers merged as HttpHeaders describes.
// libcurl is loaded with the first request of the process, not before
// (CurlLibrary); without it every request throws CurlLibraryUnavailable.
// Each request runs on its own libcurl handles, so one client may be shared
// by any number of threads; it holds no state between requests. Response
// bodies are not decompressed: no Accept-Encoding is offered.

#include "TessoryPlatform/http/HttpClient.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessory::platform {

struct CurlLibrary;

// Connects to `address` whenever a request names `host` and `port`; the
// name still decides the certificate check and the Host header.
struct HttpResolveOverride {
    std::string host;
    std::uint16_t port = 0;
    std::string address; // numeric IPv4 or IPv6 address
};

struct HttpCurlClientOptions {
    // PEM file of the certificate authorities to trust instead of the
    // system's; tests pass the certificate of their own authority.
    std::optional<std::filesystem::path> caBundlePath;
    std::vector<HttpResolveOverride> resolveOverrides;
    // Use the proxy that http_proxy, https_proxy and no_proxy name. Off, every
    // request goes direct whatever the environment says.
    bool useEnvironmentProxy = false;
};

class HttpCurlClient final : public HttpClient {
public:
    // Throws std::invalid_argument for an override without host, port or
    // address, or with a host holding ':', ',' or blanks.
    explicit HttpCurlClient(HttpCurlClientOptions options = {});

    HttpResponse perform(const HttpRequest& request, std::stop_token stop) override;

private:
    // One exchange, never following a redirect. `redirectAhead` comes back
    // true (with the body skipped) for a reply the request will follow.
    HttpResponse performOnce(const CurlLibrary& curl, const HttpRequest& request, const std::string& host,
                             std::stop_token stop, bool& redirectAhead);

    HttpCurlClientOptions options_;
    std::vector<std::string> resolveEntries_;
};

} // namespace tessory::platform
