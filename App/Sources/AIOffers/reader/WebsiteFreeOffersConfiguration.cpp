#include "AIOffers/reader/WebsiteFreeOffersConfiguration.hpp"

#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/files/PathResolution.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

namespace tessory::app {

namespace {

// Links are looked for in the part of the path that exists; the rest is
// made (or found missing) below it.
void refuseLinkedFolder(const std::filesystem::path& folder) {
    auto existing = platform::standardPath(folder);
    while (platform::nodePresenceError(existing) != 0 && existing.has_parent_path() &&
           existing.parent_path() != existing) {
        existing = existing.parent_path();
    }
    const auto resolved = platform::resolvedPath(existing);
    if (!resolved || resolved->native() != existing.native()) refuseOfferDocument();
}

} // namespace

std::optional<WebsiteFreeOffersConfiguration>
WebsiteFreeOffersConfiguration::current(const platform::UserFolderEnvironment& environment,
                                        std::shared_ptr<platform::HttpClient> http, const std::string& origin) {
    if (origin.empty()) return std::nullopt;
    std::filesystem::path root;
    try {
        root = platform::applicationSupportRoot(environment);
    } catch (const platform::ApplicationSupportError&) {
        return std::nullopt;
    }
    return WebsiteFreeOffersConfiguration{LocalPublishedOfferReader::website(origin, std::move(http),
                                                                             LocalPublishedOfferReader::kDefaultTimeouts),
                                          root / kChannelFolder / kFolder / kFileName};
}

LocalPublishedOfferReader::Snapshot WebsiteFreeOffersConfiguration::load(const platform::Clock& clock) const {
    refuseLinkedFolder(snapshotFile.parent_path());
    return reader.loadSnapshot(snapshotFile, platform::swiftDate(clock.wallNow()));
}

void WebsiteFreeOffersConfiguration::save(const LocalPublishedOfferReader::Snapshot& snapshot) const {
    const auto folder = snapshotFile.parent_path();
    // Checked before the folders are made (one made through a link would be
    // outside the channel's folder) and after.
    refuseLinkedFolder(folder);
    platform::createPrivateDirectories(folder);
    refuseLinkedFolder(folder);
    reader.saveSnapshot(snapshot, snapshotFile);
}

} // namespace tessory::app
