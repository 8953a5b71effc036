/*
 * Keeps advertisements on disk: a current and a previous JSON snapshot for each slot, media files
 * named by digest, and a list of permitted campaign ids, all in one folder. Reads check what they
 * find and turn a failure into an empty optional, while writes share one atomic path whose errors
 * reach the caller. Media should be stored before the snapshot naming it is saved, and pruning
 * belongs after that save, because it deletes media that no snapshot names. save() also reads the
 * stored campaign list, so its outcome depends on the last saveAuthority().
 */
#include "Promotions/cache/WorkspaceAdvertisementCache.hpp"

#include "Promotions/media/WorkspaceAdvertisementMedia.hpp"
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/files/PosixFileRead.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>

namespace tessory::app {

namespace {

namespace fs = std::filesystem;
using Asset = WorkspaceAdvertisementCatalog::Asset;

// The encoder's default form: compact, members in declaration order.
const platform::CanonicalJsonOptions kEncoding{platform::JsonKeyOrder::asGiven, true};

// The whole file when it is a regular file (no link followed) of at most
// `limit` bytes, else nothing; `exactSize` also requires that size.
std::optional<platform::Bytes> readFileWithin(const fs::path& path, std::size_t limit,
                                              std::optional<std::size_t> exactSize = std::nullopt) noexcept {
    try {
        // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps it from hanging
        // on a FIFO without a writer. Type and size are then taken from the open descriptor, so
        // they describe the file being read even if the path is replaced meanwhile.
        platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!file) return std::nullopt;
        struct stat status {};
        if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) return std::nullopt;
        const auto size = static_cast<std::uint64_t>(status.st_size);
        if (size > limit || (exactSize && size != *exactSize)) return std::nullopt;
        platform::Bytes bytes;
        platform::readWholeRegularFile(file.get(), static_cast<std::size_t>(size), bytes);
        return bytes;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<nlohmann::json> readSmallJson(const fs::path& path) noexcept {
    const auto bytes = readFileWithin(path, WorkspaceAdvertisementCache::kMaximumSmallFileBytes);
    if (!bytes) return std::nullopt;
    try {
        platform::StrictJsonOptions options;
        options.maximumBytes = WorkspaceAdvertisementCache::kMaximumSmallFileBytes;
        options.maximumDepth = 8;
        return platform::parseStrictJson(platform::asText(*bytes), options);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Anything but this exact type is handled as a poster; the result is also the kind that isValid()
// is asked to confirm.
bool isVideo(const Asset& asset) { return asset.contentType == "video/mp4"; }

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// DIGEST-wide.jpg, DIGEST-narrow.mp4 and the like: the only names pruning may delete.
bool isMediaName(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    if (extension != "jpg" && extension != "mp4") return false;
    const std::string_view stem = std::string_view(name).substr(0, dot);
    // Must precede the split below: on a stem shorter than 64 characters, substr(64) would throw.
    if (stem.size() < 64) return false;
    for (const char c : stem.substr(0, 64)) {
        if (!isLowerHex(c)) return false;
    }
    const auto rest = stem.substr(64);
    return rest == "-wide" || rest == "-narrow";
}

} // namespace

fs::path WorkspaceAdvertisementCache::defaultDirectory(const fs::path& applicationSupportRoot,
                                                       const std::string& channel) {
    return applicationSupportRoot / channel / kFolderName;
}

fs::path WorkspaceAdvertisementCache::slotFile(AdvertisementSlot slot, bool previous) const {
    return directory_ / (std::string(platform::toRaw(slot)) + (previous ? "-previous.json" : ".json"));
}

void WorkspaceAdvertisementCache::writeFile(const fs::path& path, platform::ByteView bytes) const {
    platform::createPrivateDirectories(directory_);
    // The folder flush makes the rename durable before a later file names this one.
    platform::writeFileAtomically(path, bytes, platform::FolderFlush::reportFailure);
}

// A missing required member gives nothing for the whole snapshot; only the video may be absent.
// Whether the assets are valid is left to existing() and the pruning.
std::optional<WorkspaceAdvertisementSnapshot> WorkspaceAdvertisementCache::snapshot(AdvertisementSlot slot,
                                                                                     bool previous) const {
    const auto json = readSmallJson(slotFile(slot, previous));
    if (!json) return std::nullopt;
    try {
        auto object = platform::JsonValueReader(*json).object();
        WorkspaceAdvertisementSnapshot snapshot;
        snapshot.revision = object.required("revision").readString();
        snapshot.campaignID = object.required("campaignID").readString();
        snapshot.poster = decodeAsset(object.required("poster"));
        if (auto video = object.optional("video")) snapshot.video = decodeAsset(*video);
        return snapshot;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void WorkspaceAdvertisementCache::save(const WorkspaceAdvertisementSnapshot& snapshot, AdvertisementSlot slot) {
    const auto current = this->snapshot(slot, false);
    // Going on with an equal snapshot would turn the previous file into a copy of the current one
    // and could lose the older snapshot.
    if (current == snapshot) return;
    const auto encode = [](const WorkspaceAdvertisementSnapshot& value) {
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        json["revision"] = value.revision;
        json["campaignID"] = value.campaignID;
        json["poster"] = assetJson(value.poster);
        if (value.video) json["video"] = assetJson(*value.video);
        return platform::canonicalJsonBytes(json, kEncoding);
    };
    platform::createPrivateDirectories(directory_);
    if (current) {
        const auto previous = this->snapshot(slot, true);
        const auto allowed = allowedCampaigns().value_or(std::set<std::string>{});
        // An earlier snapshot that can still play its video is kept while the
        // ones after it cannot.
        const bool keepPrevious = !hasCachedVideo(current, slot, allowed) && hasCachedVideo(previous, slot, allowed);
        // With A as previous and B as current, saving C normally leaves B and C; if A has a
        // playable video and B has none, it leaves A and C. The previous file is written before
        // the current one, so a stop between the two writes leaves B in both files instead of
        // losing it.
        if (!keepPrevious) writeFile(slotFile(slot, true), encode(*current));
    }
    writeFile(slotFile(slot, false), encode(snapshot));
}

// Needs the poster as well as the video, and a campaign that is still permitted. The cheap tests
// come first, since existing() reads the whole file.
bool WorkspaceAdvertisementCache::hasCachedVideo(const std::optional<WorkspaceAdvertisementSnapshot>& snapshot,
                                                 AdvertisementSlot slot, const std::set<std::string>& allowed) const {
    return snapshot && allowed.contains(snapshot->campaignID) && snapshot->video && existing(snapshot->video, slot) &&
           existing(snapshot->poster, slot);
}

// The width key is part of the name, so one asset used by slots with different keys is held in
// separate files.
fs::path WorkspaceAdvertisementCache::localPath(const Asset& asset, AdvertisementSlot slot) const {
    return directory_ /
           (asset.sha256 + "-" + std::string(widthKey(slot)) + "." + std::string(assetExtension(asset.contentType)));
}

std::optional<fs::path> WorkspaceAdvertisementCache::existing(const std::optional<Asset>& asset,
                                                              AdvertisementSlot slot) const {
    // Validity comes first because the digest, which may come from a JSON file, becomes part of a
    // file name and the byte count becomes the read limit.
    if (!asset || !asset->isValid(isVideo(*asset))) return std::nullopt;
    const auto path = localPath(*asset, slot);
    const auto size = static_cast<std::size_t>(asset->bytes);
    // Passing the size both as limit and as exact size turns away a truncated or grown file before
    // its content is compared.
    const auto bytes = readFileWithin(path, size, size);
    if (!bytes || !asset->matches(*bytes)) return std::nullopt;
    if (!isVideo(*asset) && !WorkspaceAdvertisementMedia::validPoster(*bytes, slot)) return std::nullopt;
    return path;
}

fs::path WorkspaceAdvertisementCache::storeMedia(const Asset& asset, AdvertisementSlot slot, platform::ByteView bytes) {
    const auto path = localPath(asset, slot);
    writeFile(path, bytes);
    return path;
}

// With no eligible campaign an empty array is written, which allowedCampaigns() reads as an empty
// set, distinct from the empty optional of a missing or malformed file.
void WorkspaceAdvertisementCache::saveAuthority(const WorkspaceAdvertisementCatalog& catalog) {
    nlohmann::ordered_json ids = nlohmann::ordered_json::array();
    for (const auto& campaign : eligibleCampaigns(catalog.campaigns)) ids.push_back(campaign.id);
    writeFile(directory_ / kAuthorityFileName, platform::canonicalJsonBytes(ids, kEncoding));
}

std::optional<std::set<std::string>> WorkspaceAdvertisementCache::allowedCampaigns() const {
    const auto json = readSmallJson(directory_ / kAuthorityFileName);
    if (!json || !json->is_array()) return std::nullopt;
    std::set<std::string> ids;
    for (const auto& id : *json) {
        // One entry that is not a text voids the list, so a damaged list is not taken for a
        // shorter one.
        if (!id.is_string()) return std::nullopt;
        ids.insert(id.get<std::string>());
    }
    return ids;
}

// Collects the media names that the current and previous snapshots of each slot refer to, then
// removes the other media files. Snapshot files end in .json, so isMediaName() leaves them alone.
void WorkspaceAdvertisementCache::pruneUnreferencedMedia() const noexcept {
    try {
        std::set<std::string> referenced;
        for (const auto slot : platform::allCases<AdvertisementSlot>()) {
            for (const bool previous : {false, true}) {
                const auto snapshot = this->snapshot(slot, previous);
                if (!snapshot) continue;
                for (const auto& asset : {std::optional<Asset>(snapshot->poster), snapshot->video}) {
                    if (asset && asset->isValid(isVideo(*asset))) {
                        referenced.insert(localPath(*asset, slot).filename().string());
                    }
                }
            }
        }
        std::error_code error;
        // A folder that does not exist yet sets the error and ends the run; an error while moving
        // to the next entry throws instead and is caught below.
        fs::directory_iterator entries(directory_, error);
        if (error) return;
        for (const auto& entry : entries) {
            const std::string name = entry.path().filename().string();
            if (referenced.contains(name) || !isMediaName(name)) continue;
            std::error_code ignored;
            fs::remove(entry.path(), ignored);
        }
    } catch (const std::exception&) {
        // Pruning is best effort: a file left now goes at a later run.
    }
}

// Copies the matching campaigns in their given order; no match gives an empty list.
std::vector<WorkspaceAdvertisementCatalog::Campaign>
WorkspaceAdvertisementCache::eligibleCampaigns(const std::vector<WorkspaceAdvertisementCatalog::Campaign>& campaigns) {
    std::vector<WorkspaceAdvertisementCatalog::Campaign> eligible;
    for (const auto& campaign : campaigns) {
        if (campaign.targetPluginID == WorkspaceAdvertisementCatalog::kEligiblePluginID) eligible.push_back(campaign);
    }
    return eligible;
}

} // namespace tessory::app
