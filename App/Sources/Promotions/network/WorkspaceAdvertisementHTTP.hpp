#pragma once
// The one network access of the advertisement slot: one file of the maker's
// web site (the catalogue or an asset) into memory, refusing everything that
// is not exactly the file asked for.
//
// Before anything is sent, the address is checked (each failure throws
// HttpTransportError(badURL)): `path` begins with one "/", holds no "%", no
// "." or ".." segment, no "?" or "#", and the origin joined with it parses as
// an https URL on the origin's host whose path is `path` as written. The
// request is a GET with only "Accept: <type>", request and resource time-outs
// of 8 and 20 seconds, no redirect followed, through the ephemeral client
// (no cookies, cache or credentials). The reply must be status 200 from the
// requested URL, of the media type `type` (parameters such as a character
// set aside), announcing no more than `limit` bytes, else
// HttpTransportError(badServerResponse) and the body is not read; a body
// growing past `limit` ends the transfer with dataLengthExceedsMaximum (a body
// of exactly `limit` bytes passes). Transport failures and cancellation (the
// stop token) pass through unchanged. Nothing is retried or written to disk.
//
// Thread-safe: any number of fetches may run at once; nothing is shared
// between them but the client, which is thread-safe.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/http/HttpClient.hpp"

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

namespace tessory::app {

class WorkspaceAdvertisementHTTP {
public:
    // The HTTPS root of the maker's web site, a setting of the build.
    static const std::string& defaultOrigin();

    // Requires: `origin` is "https://" and a host (and port), without a path.
    WorkspaceAdvertisementHTTP(std::shared_ptr<platform::HttpClient> client, std::string origin = defaultOrigin());

    platform::Bytes fetch(const std::string& path, const std::string& type, std::int64_t limit,
                          std::stop_token stop) const;

private:
    std::shared_ptr<platform::HttpClient> client_;
    std::string origin_;
    std::string host_;
};

} // namespace tessory::app
