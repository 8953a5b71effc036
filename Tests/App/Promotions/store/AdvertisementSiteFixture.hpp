#pragma once
// A stand-in for the maker's web site, injected as the store's fetch: files
// by path, every request recorded, failures by path, and a hook that runs
// while a request is in flight (to start a competing load). Also a ready
// media set: a wide and a narrow poster and video per campaign.

#include "Promotions/store/WorkspaceAdvertisementStore.hpp"

#include "App/Promotions/PromotionsTestSupport.hpp"
#include "TessoryPlatform/http/HttpTransportError.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tessory::testing {

struct AdvertisementSite {
    std::map<std::string, platform::Bytes> files;
    std::set<std::string> failing;
    std::vector<std::string> requests;
    // Runs (once) when this path is requested, before the answer.
    std::map<std::string, std::function<void()>> during;

    platform::Bytes fetch(const std::string& path, const std::string&, std::int64_t limit, std::stop_token) {
        requests.push_back(path);
        if (auto hook = during.find(path); hook != during.end()) {
            auto run = std::move(hook->second);
            during.erase(hook);
            run();
        }
        const auto file = files.find(path);
        if (failing.contains(path) || file == files.end()) {
            throw platform::HttpTransportError(platform::HttpTransportErrorKind::badServerResponse);
        }
        if (static_cast<std::int64_t>(file->second.size()) > limit) {
            throw platform::HttpTransportError(platform::HttpTransportErrorKind::dataLengthExceedsMaximum);
        }
        return file->second;
    }

    app::AdvertisementFetch fetcher() {
        return [this](const std::string& path, const std::string& type, std::int64_t limit, std::stop_token stop) {
            return fetch(path, type, limit, stop);
        };
    }

    std::size_t count(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& request : requests) n += request == path;
        return n;
    }

    void publish(const app::WorkspaceAdvertisementCatalog::Asset& asset, const platform::Bytes& bytes) {
        files["/ads/v1/" + asset.path] = bytes;
    }
    void publishCatalog(const nlohmann::json& document) { files["/ads/v1/catalog.json"] = documentBytes(document); }
};

// One campaign's media: posters (and videos) for both widths, distinct per
// campaign through `seed`, published on the site.
struct CampaignMedia {
    app::WorkspaceAdvertisementCatalog::Asset widePoster, narrowPoster, wideVideo, narrowVideo;
    platform::Bytes widePosterBytes, narrowPosterBytes, wideVideoBytes, narrowVideoBytes;

    CampaignMedia(AdvertisementSite& site, std::size_t seed) {
        widePosterBytes = jpegBytes({.width = 2048, .height = 512, .payload = 16 + seed});
        narrowPosterBytes = jpegBytes({.width = 1536, .height = 1024, .payload = 16 + seed});
        wideVideoBytes = mp4Bytes({.duration = static_cast<std::uint32_t>(6000 + seed)});
        narrowVideoBytes = mp4Bytes({.width = 1536, .height = 1024, .duration = static_cast<std::uint32_t>(6000 + seed)});
        widePoster = assetFor(widePosterBytes, false, "wide");
        narrowPoster = assetFor(narrowPosterBytes, false, "narrow");
        wideVideo = assetFor(wideVideoBytes, true, "wide");
        narrowVideo = assetFor(narrowVideoBytes, true, "narrow");
        site.publish(widePoster, widePosterBytes);
        site.publish(narrowPoster, narrowPosterBytes);
        site.publish(wideVideo, wideVideoBytes);
        site.publish(narrowVideo, narrowVideoBytes);
    }

    nlohmann::json campaign(const std::string& id, bool videos = true, const std::string& plugin = "calvessa") const {
        return campaignJson(id, variantJson(widePoster, videos ? std::optional(wideVideo) : std::nullopt),
                            variantJson(narrowPoster, videos ? std::optional(narrowVideo) : std::nullopt), plugin);
    }
};

} // namespace tessory::testing
