#pragma once
// The advertisement cache folder ("WorkspaceAdvertisements-v1"): what a slot
// needs to show a campaign without the network.
//
// Files, all in one flat folder:
// - SLOT.json and SLOT-previous.json: the slot's current and previous
//   snapshot (catalogue revision, campaign, poster and optional video asset);
// - campaign-ids.json: the eligible campaign ids of the last accepted
//   catalogue, the authority list ("[]" when there were none);
// - DIGEST-WIDTH.jpg / DIGEST-WIDTH.mp4: verified media, named by digest and
//   slot width, so both languages of one width share a file.
// Every file is replaced through the one durable write (a flushed temporary
// file renamed into place, the folder flushed), so a kill or a power loss
// leaves each file whole, old or new; media are written before the snapshot
// that names them. Small files above 4096 bytes, unreadable or undecodable
// files read as absent. A cached asset is checked again (size, digest, and
// for a poster its shape) at every use; nothing remembers a verification.
// Files are opened without following links and only regular files are read.
//
// Not thread-safe: the store calls it under its own lock. The folder is not
// locked against other processes. Errors: writers throw the file system's
// or the encoder's errors; readers never throw.

#include "Promotions/catalog/WorkspaceAdvertisementCatalog.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessory::app {

struct WorkspaceAdvertisementSnapshot {
    std::string revision;
    std::string campaignID;
    WorkspaceAdvertisementCatalog::Asset poster;
    std::optional<WorkspaceAdvertisementCatalog::Asset> video;

    friend bool operator==(const WorkspaceAdvertisementSnapshot&, const WorkspaceAdvertisementSnapshot&) = default;
};

class WorkspaceAdvertisementCache {
public:
    static constexpr std::size_t kMaximumSmallFileBytes = 4096;
    static constexpr const char* kFolderName = "WorkspaceAdvertisements-v1";
    static constexpr const char* kAuthorityFileName = "campaign-ids.json";

    // The folder below the Application Support root, for the channel.
    static std::filesystem::path defaultDirectory(const std::filesystem::path& applicationSupportRoot,
                                                  const std::string& channel = "tessory.mac.stable");

    explicit WorkspaceAdvertisementCache(std::filesystem::path directory) : directory_(std::move(directory)) {}

    const std::filesystem::path& directory() const noexcept { return directory_; }

    std::optional<WorkspaceAdvertisementSnapshot> snapshot(AdvertisementSlot slot, bool previous) const;
    // Makes it the current snapshot; the replaced one moves to the previous
    // file unless it has no cached video while the previous one has.
    void save(const WorkspaceAdvertisementSnapshot& snapshot, AdvertisementSlot slot);
    bool hasCachedVideo(const std::optional<WorkspaceAdvertisementSnapshot>& snapshot, AdvertisementSlot slot,
                        const std::set<std::string>& allowed) const;

    std::filesystem::path localPath(const WorkspaceAdvertisementCatalog::Asset& asset, AdvertisementSlot slot) const;
    // The cached file when it passes every check, else nothing.
    std::optional<std::filesystem::path> existing(const std::optional<WorkspaceAdvertisementCatalog::Asset>& asset,
                                                  AdvertisementSlot slot) const;
    // Requires: the bytes passed the asset's checks. Returns the file's location.
    std::filesystem::path storeMedia(const WorkspaceAdvertisementCatalog::Asset& asset, AdvertisementSlot slot,
                                     platform::ByteView bytes);

    void saveAuthority(const WorkspaceAdvertisementCatalog& catalog);
    std::optional<std::set<std::string>> allowedCampaigns() const;

    // Deletes digest-named media that no current or previous snapshot names.
    void pruneUnreferencedMedia() const noexcept;

    static std::vector<WorkspaceAdvertisementCatalog::Campaign>
    eligibleCampaigns(const std::vector<WorkspaceAdvertisementCatalog::Campaign>& campaigns);

private:
    std::filesystem::path slotFile(AdvertisementSlot slot, bool previous) const;
    void writeFile(const std::filesystem::path& path, platform::ByteView bytes) const;

    std::filesystem::path directory_;
};

} // namespace tessory::app
