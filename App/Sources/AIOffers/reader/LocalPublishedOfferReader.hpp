#pragma once
// Brings the maker's published offer catalogue into the application: from one
// origin it reads the change set after the revision held, the full catalogue
// (revalidated with its entity tag) and the status document, and keeps the
// result as a Snapshot that the caller stores as one file.
//
// Guarantees: every download is bounded (4 MiB on the declared length and
// while streaming) and timed out; redirects are never followed; nothing that
// fails the catalogue's own validation is used; a failed change set only
// means the full catalogue is read instead. Events are reported only when
// the catalogue built from a change set agrees with the full catalogue read in
// the same refresh. Requests run one after another, each its own ephemeral
// exchange (no cookies, cache or stored credentials), and never through a
// proxy.
//
// A value: the reader keeps no state between calls, all memory of earlier
// refreshes is in the Snapshot passed back. `refresh` is blocking and runs on
// the caller's thread (the store runs it on a worker); a stop request ends it
// with platform::CancellationError. Refusals are PublishedOfferCatalogFailure;
// transport, JSON and file-system errors pass through unchanged.

#include "AIOffers/catalog/PublishedOfferCatalog.hpp"
#include "AIOffers/fetch/OfferDocumentFetch.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tessory::app {

class LocalPublishedOfferReader {
public:
    static constexpr std::size_t kMaximumSnapshotBytes = 4'259'840;
    // The maker's site the build names; empty when it names none.
    static const std::string& officialOrigin();
    static constexpr OfferFetchTimeouts kDefaultTimeouts{std::chrono::seconds(5), std::chrono::seconds(8)};

    struct Snapshot {
        std::string origin;
        PublishedOfferCatalog catalog;
        PublishedOfferStatus status;
        OfferInstant checkedAt;
        std::optional<std::string> catalogETag;

        // Until when the snapshot's word on the source counts as fresh; none
        // when it does not count as fresh at all.
        std::optional<OfferInstant> freshUntil(PublishedOfferSourceID source) const;

        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    struct Refresh {
        Snapshot snapshot;
        std::vector<PublishedOfferEvent> events;
    };

    // A reader for a loopback server on this machine: http://127.0.0.1:<port>
    // with a port of 1024 to 65535, no user, password, query or fragment, and
    // an empty path or "/". None for anything else.
    static std::optional<LocalPublishedOfferReader> loopback(const std::string& origin,
                                                             std::shared_ptr<platform::HttpClient> http);
    // The production reader, and the same for another HTTPS origin (tests
    // reach a local HTTPS server under the official name).
    static LocalPublishedOfferReader officialWebsite(std::shared_ptr<platform::HttpClient> http);
    static LocalPublishedOfferReader website(std::string httpsOrigin, std::shared_ptr<platform::HttpClient> http,
                                             OfferFetchTimeouts timeouts = kDefaultTimeouts);

    const std::string& origin() const noexcept { return origin_; }

    Refresh refresh(const std::optional<Snapshot>& previous, const platform::Clock& clock, std::stop_token stop) const;

    // Reads the snapshot file: a plain regular file (never a link) of 1 to
    // 4,259,840 bytes, from this origin, dated at most 60 s after `now`, with
    // a valid entity tag, a valid catalogue and a valid status.
    Snapshot loadSnapshot(const std::filesystem::path& file, OfferInstant now) const;
    // Writes the snapshot file atomically; refused for another origin or over
    // 4,259,840 bytes, and nothing is written then. The folder must exist.
    void saveSnapshot(const Snapshot& snapshot, const std::filesystem::path& file) const;

    // The snapshot file's bytes, and back (no checks beyond the JSON's own).
    static std::string encodedSnapshot(const Snapshot& snapshot);
    static Snapshot decodedSnapshot(platform::ByteView bytes);

    // A strong tag of 64 lower-case hexadecimal digits in double quotes.
    static std::optional<std::string> validETag(const std::optional<std::string>& tag);

private:
    LocalPublishedOfferReader(std::string origin, std::shared_ptr<platform::HttpClient> http,
                              OfferFetchTimeouts timeouts);

    struct Current {
        PublishedOfferCatalog catalog;
        std::optional<std::string> etag;
        std::vector<PublishedOfferEvent> events;
    };

    OfferFetchAnswer read(std::string_view name, std::optional<std::int64_t> after,
                          const std::optional<std::string>& etag, std::stop_token stop) const;
    std::pair<PublishedOfferCatalog, std::optional<std::string>> readFull(OfferInstant now, std::stop_token stop) const;
    std::optional<std::pair<PublishedOfferCatalog, std::optional<std::vector<std::string>>>>
    advanceCatalog(const PublishedOfferCatalog& catalog, OfferInstant now, std::stop_token stop) const;
    Current currentCatalog(const std::optional<Snapshot>& previous, OfferInstant now, std::stop_token stop) const;

    std::string origin_;
    std::shared_ptr<platform::HttpClient> http_;
    OfferFetchTimeouts timeouts_;
};

} // namespace tessory::app
