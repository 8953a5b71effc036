#pragma once
// The update engine's network steps: the signed feed and the archive.
//
// - check(): fetches the feed and "<feed>.sig" (Base64 of the Ed25519
//   signature of the feed's exact bytes), verifies the signature with the
//   build's key before reading one element, and answers the newest item
//   whose build is above the installed one.
// - download(): fetches the archive of an item the caller accepted, with
//   progress, refusing it while it downloads when it grows past the length
//   the feed gave, and after it when it is shorter.
// - verify(): checks the archive's Ed25519 signature from the (signed) feed.
// The key comes with the configuration; a missing key, a missing signature or
// one that does not verify refuses the step: no step can be skipped.
// Blocking; any one thread at a time per call. Errors are UpdateEngineError.

#include "Updates/engine/UpdateAppcast.hpp"
#include "Updates/engine/UpdateEngineError.hpp"

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/http/HttpClient.hpp"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace tessory::updates {

struct UpdateEngineOptions {
    std::string feedURL;
    platform::Bytes publicKey; // 32 bytes
    std::size_t maximumFeedBytes = 1024 * 1024;
    std::uint64_t maximumArchiveBytes = 512ull * 1024 * 1024;
};

class UpdateEngine {
public:
    // Called on the downloading thread: the expected length once, then each
    // arrival's byte count.
    struct DownloadProgress {
        std::function<void(std::uint64_t expected)> expectedLength;
        std::function<void(std::uint64_t bytes)> received;
    };

    UpdateEngine(UpdateEngineOptions options, platform::HttpClient& http);

    // Every item of the verified feed.
    std::vector<UpdateFeedItem> fetchFeed(std::stop_token stop) const;
    // The newest item above `installedBuild`, or nothing.
    std::optional<UpdateFeedItem> check(std::string_view installedBuild, std::stop_token stop) const;
    platform::Bytes download(const UpdateFeedItem& item, const DownloadProgress& progress, std::stop_token stop) const;
    void verify(const UpdateFeedItem& item, platform::ByteView archive) const;

private:
    platform::Bytes get(const std::string& url, std::uint64_t cap, UpdateEngineError::Case unavailable,
                        const std::function<void(std::size_t)>& onBytes, std::stop_token stop) const;

    UpdateEngineOptions options_;
    platform::HttpClient& http_;
};

} // namespace tessory::updates
