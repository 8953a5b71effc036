#pragma once
// Asks OpenRouter's public model list which free models exist, revalidating
// with the entity tag of the last full answer, and the snapshot the store
// keeps of it.
//
// Guarantees: a redirect is never followed; only a 200 with the MIME type
// application/json and a body of at most 4 MiB (declared and streamed), or a
// 304 to a conditional request, is accepted; nothing is cached or written
// here. Blocking; the store runs it on a worker. Refusals are
// OpenRouterFreeModel::DirectoryError; transport and parser errors pass
// through; a stop request ends it with platform::CancellationError.

#include "AIOffers/openrouter/OpenRouterFreeModel.hpp"
#include "AIOffers/fetch/OfferDocumentFetch.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tessory::app {

struct PublicFreeOfferSnapshot {
    std::vector<OpenRouterFreeModel> models;
    platform::SwiftDate checkedAt;
    std::optional<std::string> etag;

    // {"models":[…],"checkedAt":<seconds since 2001>,"etag":…}; the tag only when present.
    std::string encoded() const;
    // Throws the JSON reader's errors.
    static PublicFreeOfferSnapshot decoded(platform::ByteView bytes);

    friend bool operator==(const PublicFreeOfferSnapshot&, const PublicFreeOfferSnapshot&) = default;
};

class PublicFreeOfferDirectory {
public:
    static constexpr std::string_view kEndpoint = "https://openrouter.ai/api/v1/models";
    static constexpr OfferFetchTimeouts kDefaultTimeouts{std::chrono::seconds(15), std::chrono::seconds(20)};

    // The production directory, or another endpoint (tests reach a local
    // HTTPS server under OpenRouter's name).
    explicit PublicFreeOfferDirectory(std::shared_ptr<platform::HttpClient> http,
                                      std::string endpoint = std::string(kEndpoint),
                                      OfferFetchTimeouts timeouts = kDefaultTimeouts);

    PublicFreeOfferSnapshot fetch(const std::optional<PublicFreeOfferSnapshot>& previous, const platform::Clock& clock,
                                  std::stop_token stop) const;

    // At most 256 bytes of printable ASCII (space included), kept exactly; none otherwise.
    static std::optional<std::string> boundedETag(const std::optional<std::string>& tag);

private:
    std::shared_ptr<platform::HttpClient> http_;
    std::string endpoint_;
    OfferFetchTimeouts timeouts_;
};

} // namespace tessory::app
