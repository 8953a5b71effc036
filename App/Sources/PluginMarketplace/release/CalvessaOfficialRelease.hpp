#pragma once
// Which version of the promoted plugin is the latest official release, and
// how an installed version compares with it.
//
// The release repository's host is asked where its "latest" release
// redirects; the tag must be exactly ".../releases/tag/v<canonical version>"
// on the same https host, with no user, port, query or fragment. The
// marketplace manifest and the plugin manifest at that tag are then read from
// the raw-file host (each at most 32 KiB, both at once) and the version is
// accepted only when both describe exactly the expected plugin at exactly
// that version. The answer is advisory: every mismatch is no answer, and
// fetch() turns transport errors into no answer too.
//
// Cache is the throttling record of release checks: no check while one runs
// or within 20 s of the last attempt; an automatic check also waits 300 s
// after a success and 60 s after a failure. All times are seconds of uptime
// as the caller reads them. Values; the catalogue owns its cache.
// discover() and send() hold no state and may run on any thread.

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tessory::platform {
class HttpClient;
struct HttpRequest;
} // namespace tessory::platform

namespace tessory::app::CalvessaOfficialRelease {

inline constexpr std::size_t kManifestLimit = 32'768;
inline constexpr std::string_view kTagPathPrefix = "/Calvessa/Calvessa-Releases/releases/tag/v";

struct Hosts {
    // The release repository's git host and its raw-file host.
    std::string git = "github.com";
    std::string raw = "raw.githubusercontent.com";
};

struct Response {
    int status = 0;
    // The "Location" header, only when the body was not read.
    std::optional<std::string> location;
    platform::Bytes body;
};

// One bounded request; may be called from several threads at once.
using Request = std::function<Response(const platform::HttpRequest&, std::size_t limit, std::stop_token)>;

// Never follows a redirect (a 3xx is the response); limit 0 or a status other
// than 200 abandons the body unread and keeps the location. Throws
// platform::HttpTransportError: as the client does, badServerResponse for a
// response to another address, dataLengthExceedsMaximum past the limit.
Response send(platform::HttpClient& client, const platform::HttpRequest& request, std::size_t limit,
              std::stop_token stop);

// The verified version, or none; throws only what `request` throws.
std::optional<std::string> discover(const Request& request, const Hosts& hosts = {}, std::stop_token stop = {});

// discover() through send(), every error mapped to none.
std::optional<std::string> fetch(platform::HttpClient& client, const Hosts& hosts = {}, std::stop_token stop = {});

// A version is accepted only in canonical form (three numbers up to 999999
// without leading zeros).
bool isCanonicalVersion(std::string_view text);

enum class Comparison { older, same, newer };
std::optional<Comparison> compare(std::string_view installed, std::string_view latest);

struct Status {
    enum class Case { verified, unknown, idle, checking };
    Case kind = Case::idle;
    // verified: the version; unknown: the last verified one, if any.
    std::optional<std::string> version;

    static Status verified(std::string version) { return {Case::verified, std::move(version)}; }
    static Status unknown(std::optional<std::string> lastVerified) { return {Case::unknown, std::move(lastVerified)}; }
    bool operator==(const Status&) const = default;
};

struct Cache {
    Status status;
    std::optional<std::string> lastVerified;
    std::optional<double> lastAttempt;
    double retryAfter = 0;

    // Whether a check may begin now; when it may, it has begun.
    bool begin(double now, bool manual);
    void finish(const std::optional<std::string>& version, double now);
    bool operator==(const Cache&) const = default;
};

} // namespace tessory::app::CalvessaOfficialRelease
