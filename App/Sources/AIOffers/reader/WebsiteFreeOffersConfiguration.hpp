#pragma once
// Binds the offer store to the maker's catalogue: the reader that fetches it
// and the one file that holds its snapshot, "ai-offers-v1.snapshot.json" in
// the folder "FreeOffers" of the Application Support folder
// "tessory.mac.stable" (the same in every channel).
//
// The snapshot's folder is refused when it is reached through a symbolic
// link anywhere along its path: nothing is read or written then. A value;
// load and save are blocking file work for a worker.

#include "AIOffers/reader/LocalPublishedOfferReader.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"

#include <filesystem>
#include <optional>

namespace tessory::app {

struct WebsiteFreeOffersConfiguration {
    static constexpr std::string_view kChannelFolder = "tessory.mac.stable";
    static constexpr std::string_view kFolder = "FreeOffers";
    static constexpr std::string_view kFileName = "ai-offers-v1.snapshot.json";

    LocalPublishedOfferReader reader;
    std::filesystem::path snapshotFile;

    // The reader of `origin` (the site the build names by default) and the
    // snapshot file below the user's Application Support root; none when no
    // site is named or no root is known (the catalogue is off then).
    static std::optional<WebsiteFreeOffersConfiguration>
    current(const platform::UserFolderEnvironment& environment, std::shared_ptr<platform::HttpClient> http,
            const std::string& origin = LocalPublishedOfferReader::officialOrigin());

    // The reader's loadSnapshot at the clock's time; PublishedOfferCatalogFailure
    // for a folder behind a link, the reader's errors otherwise (a missing file included).
    LocalPublishedOfferReader::Snapshot load(const platform::Clock& clock) const;
    // Creates the folder (owner-only) when missing, then the reader's saveSnapshot.
    void save(const LocalPublishedOfferReader::Snapshot& snapshot) const;
};

} // namespace tessory::app
