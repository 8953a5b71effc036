#pragma once
// The published catalogue of free AI offers, its status document and its
// change sets: the one decoding entry point of the three documents, the
// complete validation of a catalogue and a status, equality, the canonical
// offer order, the application of a change set and the offer events between
// two catalogues.
//
// Everything is a pure function of the document and of the moment passed in;
// nothing reads the clock. Every broken rule is the one refusal
// PublishedOfferCatalogFailure, with no indication of which rule failed;
// validation never repairs a document. Immutable values; thread-safe.

#include "AIOffers/catalog/PublishedOfferFailure.hpp"
#include "AIOffers/catalog/PublishedOfferRecord.hpp"
#include "AIOffers/catalog/PublishedOfferSource.hpp"
#include "TessoryPlatform/base/Bytes.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessory::app {

struct PublishedOfferStatus {
    struct Observation {
        OfferInstant at;
        std::optional<OfferInstant> lastSuccessAt;
        bool failed = false;
        friend bool operator==(const Observation&, const Observation&) = default;
    };

    std::int64_t schemaVersion = 1;
    OfferInstant observedAt;
    // Keys as written; matched to source identifiers only by validation and lookup.
    std::map<std::string, Observation> sources;

    static PublishedOfferStatus decode(platform::JsonValueReader value, OfferInstantForm form);
    nlohmann::ordered_json encoded() const;

    void validate(OfferInstant now) const;
    const Observation* operator[](PublishedOfferSourceID source) const;

    friend bool operator==(const PublishedOfferStatus&, const PublishedOfferStatus&) = default;
};

struct PublishedOfferDelta {
    std::int64_t schemaVersion = 1;
    bool resetRequired = false;
    std::int64_t revision = 0;
    std::optional<std::int64_t> fromRevision;
    std::optional<OfferInstant> publishedAt;
    std::optional<std::vector<PublishedOfferSource>> sources;
    std::optional<std::vector<PublishedOfferRecord>> upserts;
    std::optional<std::vector<std::string>> removedIds;
    std::optional<std::vector<std::string>> notificationIds;

    static PublishedOfferDelta decode(platform::JsonValueReader value, OfferInstantForm form);
};

struct PublishedOfferEvent {
    enum class Kind { added, changed, withdrawn, restored };
    Kind kind = Kind::added;
    PublishedOfferRecord offer;
    friend bool operator==(const PublishedOfferEvent&, const PublishedOfferEvent&) = default;
};

struct PublishedOfferCatalog {
    using Source = PublishedOfferSource;
    using SourceID = PublishedOfferSourceID;
    using Offer = PublishedOfferRecord;
    using Status = PublishedOfferStatus;
    using Delta = PublishedOfferDelta;
    using Event = PublishedOfferEvent;
    using Failure = PublishedOfferCatalogFailure;

    static constexpr std::size_t maxBodyBytes = 4'194'304;
    static constexpr std::int64_t kMaximumRevision = 999'999'999'999'999;
    static constexpr std::size_t kMaximumOffers = 2'000;
    static constexpr double kFutureSkewSeconds = 60;

    std::int64_t schemaVersion = 1;
    std::int64_t revision = 0;
    OfferInstant publishedAt;
    std::vector<Source> sources;
    std::vector<Offer> offers;

    // The strict decoding of a published document (the catalogue, a Delta or
    // a Status): refused over maxBodyBytes and for any bad timestamp; JSON
    // errors (malformed text, a missing key, a wrong type, an unknown
    // enumeration text) pass through as platform::JsonReadError. Does not validate.
    template <class Document>
    static Document decode(platform::ByteView body);

    static PublishedOfferCatalog decodeValue(platform::JsonValueReader value, OfferInstantForm form);
    nlohmann::ordered_json encoded() const;

    // Throws PublishedOfferCatalogFailure at the first rule that fails.
    void validate(OfferInstant now) const;

    // Equal once both offer lists are in canonical order.
    bool matches(const PublishedOfferCatalog& other) const;

    // The next catalogue, or none when the change set does not fit this one
    // (the full catalogue must be read); throws for a change set that breaks a rule.
    std::optional<PublishedOfferCatalog> applying(const Delta& delta, OfferInstant now) const;

    // The events from `earlier` to this catalogue, in this catalogue's order.
    // Only offers whose ids are listed are considered, when a list is given.
    std::vector<Event> events(const PublishedOfferCatalog& earlier,
                              const std::optional<std::vector<std::string>>& notificationIDs) const;

    const Source* source(SourceID id) const;

    friend bool operator==(const PublishedOfferCatalog&, const PublishedOfferCatalog&) = default;
};

// Rules shared with the reader and the tests.
bool isValidOfferSourceKey(std::string_view key, PublishedOfferSourceID source) noexcept;
bool isValidContentHash(std::string_view hash) noexcept;
bool isValidOfferDeadline(const PublishedOfferRecord::Validity& validity);
// The number of UTF-16 code units of valid UTF-8 text.
std::size_t utf16Length(std::string_view text);

} // namespace tessory::app

namespace tessory::platform {
template <>
struct RawValueTable<app::PublishedOfferEvent::Kind> {
    using E = app::PublishedOfferEvent::Kind;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{{
        {E::added, "added"},
        {E::changed, "changed"},
        {E::withdrawn, "withdrawn"},
        {E::restored, "restored"},
    }};
};
} // namespace tessory::platform
