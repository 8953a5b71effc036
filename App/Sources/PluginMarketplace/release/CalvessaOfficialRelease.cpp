/*
 * Finds the newest official release by asking the git host where its latest-release address
 * redirects, then confirms the tag against two manifests from the raw-file host. fetch() runs
 * discover() with send() bound in as the request function. Malformed or mismatching input becomes
 * an empty optional at the first failure, while transport errors travel as exceptions as far as
 * fetch(). Cache stands apart from the network path: a begin() that returned true must be followed
 * by finish(), or the status stays at checking and later checks are refused.
 */
#include "PluginMarketplace/release/CalvessaOfficialRelease.hpp"

#include "TessoryCodexIntegration/versions/CodexSemanticVersion.hpp"

#include "TessoryPlatform/http/HttpClient.hpp"
#include "TessoryPlatform/http/UrlComponents.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <exception>
#include <future>
#include <thread>

namespace tessory::app::CalvessaOfficialRelease {

namespace {

using namespace std::chrono_literals;
using codexintegration::CodexSemanticVersion;

// Parses the text and renders it again, accepting it only when both agree; a spelling such as
// 1.02.3 therefore gives nothing even if the parser would read it.
std::optional<CodexSemanticVersion> canonical(std::string_view text) {
    const auto version = CodexSemanticVersion::parsing(text);
    if (!version || version->description() != text) return std::nullopt;
    return version;
}

const nlohmann::json* member(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> requiredText(const nlohmann::json& object, const char* name) {
    const auto* value = member(object, name);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

struct MarketplaceManifest {
    struct Entry {
        std::string name;
        bool hasSource = false;
        std::optional<std::string> source;
        std::optional<std::string> path;
    };
    std::string name;
    std::vector<Entry> plugins;
};

// Valid JSON whose top level is not an object is refused like a parse error, so callers may look
// up members at once.
std::optional<nlohmann::json> parseObject(const platform::Bytes& body) {
    try {
        auto document =
            platform::parseStrictJson(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        if (!document.is_object()) return std::nullopt;
        return document;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// One malformed entry voids the whole manifest, even an entry for another plugin. A missing or
// null source is tolerated and leaves hasSource false; discover() demands a source only of the
// entry it is looking for.
std::optional<MarketplaceManifest> decodeMarketplace(const platform::Bytes& body) {
    const auto document = parseObject(body);
    if (!document) return std::nullopt;
    MarketplaceManifest manifest;
    const auto name = requiredText(*document, "name");
    const auto* plugins = member(*document, "plugins");
    if (!name || !plugins || !plugins->is_array()) return std::nullopt;
    manifest.name = *name;
    for (const auto& item : *plugins) {
        if (!item.is_object()) return std::nullopt;
        MarketplaceManifest::Entry entry;
        const auto entryName = requiredText(item, "name");
        if (!entryName) return std::nullopt;
        entry.name = *entryName;
        if (const auto* source = member(item, "source"); source && !source->is_null()) {
            if (!source->is_object()) return std::nullopt;
            const auto sourceText = requiredText(*source, "source");
            if (!sourceText) return std::nullopt;
            entry.hasSource = true;
            entry.source = sourceText;
            if (const auto* path = member(*source, "path"); path && !path->is_null()) {
                if (!path->is_string()) return std::nullopt;
                entry.path = path->get<std::string>();
            }
        }
        manifest.plugins.push_back(std::move(entry));
    }
    return manifest;
}

platform::HttpRequest plainRequest(std::string url, std::string method = "GET") {
    platform::HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.requestTimeout = 60s;
    return request;
}

} // namespace

bool isCanonicalVersion(std::string_view text) { return canonical(text).has_value(); }

// Describes the installed version: 1.2.0 against 1.3.0 gives older. If either text is not
// canonical there is no answer, rather than same.
std::optional<Comparison> compare(std::string_view installed, std::string_view latest) {
    const auto a = canonical(installed);
    const auto b = canonical(latest);
    if (!a || !b) return std::nullopt;
    if (*a < *b) return Comparison::older;
    if (*a == *b) return Comparison::same;
    return Comparison::newer;
}

// The status doubles as the running flag. The 20 s gap binds manual checks too, while retryAfter
// holds back only automatic ones: after an attempt at 100 that fails at 101, a manual check may
// begin at 120 and an automatic one at 161.
bool Cache::begin(double now, bool manual) {
    if (status.kind == Status::Case::checking) return false;
    if (lastAttempt && now - *lastAttempt < 20) return false;
    if (!manual && now < retryAfter) return false;
    lastAttempt = now;
    status = Status{Status::Case::checking, std::nullopt};
    return true;
}

void Cache::finish(const std::optional<std::string>& version, double now) {
    if (version && isCanonicalVersion(*version)) {
        lastVerified = version;
        status = Status::verified(*version);
        retryAfter = now + 300;
    } else {
        // A failure leaves lastVerified alone, so the status can still name the last good version;
        // before the first success it names none.
        status = Status::unknown(lastVerified);
        retryAfter = now + 60;
    }
}

Response send(platform::HttpClient& client, const platform::HttpRequest& original, std::size_t limit,
              std::stop_token stop) {
    platform::HttpRequest request = original;
    request.followRedirects = false;
    request.headers.set("Cache-Control", "no-cache");
    // The session's bounds apply on top of the request's own.
    request.requestTimeout = std::min<std::chrono::milliseconds>(request.requestTimeout, 6s);
    request.resourceTimeout = std::min<std::chrono::milliseconds>(request.resourceTimeout, 8s);
    request.maximumBodyBytes = limit;
    request.bodyLimitForResponse = [limit](int status, const platform::HttpHeaders&) -> std::optional<std::size_t> {
        if (limit == 0 || status != 200) return std::nullopt;
        return limit;
    };
    const platform::HttpResponse response = client.perform(request, stop);
    if (!response.url.empty() && response.url != request.url) {
        throw platform::HttpTransportError(platform::HttpTransportErrorKind::badServerResponse);
    }
    if (limit == 0 || response.status != 200) {
        return Response{response.status, response.headers.value("Location"), {}};
    }
    // Checked again on the delivered body, so the limit holds for callers whatever was enforced
    // while reading.
    if (response.body.size() > limit) {
        throw platform::HttpTransportError(platform::HttpTransportErrorKind::dataLengthExceedsMaximum);
    }
    return Response{200, std::nullopt, response.body};
}

std::optional<std::string> discover(const Request& request, const Hosts& hosts, std::stop_token stop) {
    const Response head =
        request(plainRequest("https://" + hosts.git + "/Calvessa/Calvessa-Releases/releases/latest", "HEAD"), 0, stop);
    const int status = head.status;
    if ((status != 301 && status != 302 && status != 303 && status != 307 && status != 308) || !head.location) {
        return std::nullopt;
    }
    const auto location = platform::UrlComponents::parse(*head.location);
    if (!location || location->scheme != "https" || location->host != hosts.git || location->user ||
        location->password || location->port || location->query || location->fragment) {
        return std::nullopt;
    }
    if (!location->path.starts_with(kTagPathPrefix)) return std::nullopt;
    // A path ending in /tag/v1.4.2 leaves 1.4.2. The canonical check must come before the manifest
    // addresses are built, since it keeps extra segments such as 1.4.2/x out of them.
    const std::string version = location->path.substr(kTagPathPrefix.size());
    if (!isCanonicalVersion(version)) return std::nullopt;

    const std::string base = "https://" + hosts.raw + "/Calvessa/Calvessa-Releases/v" + version;
    // A separate stop source lets the plugin request be ended alone when the marketplace request
    // fails, while the callback passes on the caller's stop. Declaration order matters: the future
    // comes later and, being from std::async, waits in its destructor, so base and pluginStop
    // outlive the task that refers to them.
    std::stop_source pluginStop;
    std::stop_callback forward(stop, [&] { pluginStop.request_stop(); });
    auto pluginFuture = std::async(std::launch::async, [&] {
        return request(plainRequest(base + "/plugins/brightloom/plugin.json"), kManifestLimit, pluginStop.get_token());
    });
    Response marketplace;
    try {
        marketplace = request(plainRequest(base + "/.agents/plugins/marketplace.json"), kManifestLimit, stop);
    } catch (...) {
        // The task is told to stop and then waited for; its own error is dropped so that the
        // marketplace error is the one thrown.
        pluginStop.request_stop();
        try {
            pluginFuture.get();
        } catch (...) {
        }
        throw;
    }
    const Response plugin = pluginFuture.get();

    if (marketplace.status != 200 || plugin.status != 200) return std::nullopt;
    const auto manifest = decodeMarketplace(marketplace.body);
    if (!manifest || manifest->name != "calvessa-distribution") return std::nullopt;
    const auto pluginDocument = parseObject(plugin.body);
    if (!pluginDocument) return std::nullopt;
    const auto pluginName = requiredText(*pluginDocument, "name");
    const auto pluginVersion = requiredText(*pluginDocument, "version");
    // The manifest must repeat the version found in the tag: a v1.4.2 tag whose plugin.json says
    // 1.4.1 gives nothing.
    if (!pluginName || !pluginVersion || *pluginName != "brightloom" || *pluginVersion != version) {
        return std::nullopt;
    }
    const MarketplaceManifest::Entry* ours = nullptr;
    for (const auto& entry : manifest->plugins) {
        if (entry.name != "brightloom") continue;
        // Two entries with the expected name are ambiguous, so neither is chosen.
        if (ours) return std::nullopt;
        ours = &entry;
    }
    // An empty optional compares unequal to a text, so a missing path is refused here without its
    // own test.
    if (!ours || !ours->hasSource || ours->source != "local" || ours->path != "./plugins/brightloom") {
        return std::nullopt;
    }
    return version;
}

std::optional<std::string> fetch(platform::HttpClient& client, const Hosts& hosts, std::stop_token stop) {
    // Also covers a failure to start the thread in std::async; a stopped check and one without an
    // answer look the same to the caller.
    try {
        return discover(
            [&client](const platform::HttpRequest& request, std::size_t limit, std::stop_token token) {
                return send(client, request, limit, std::move(token));
            },
            hosts, stop);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace tessory::app::CalvessaOfficialRelease
