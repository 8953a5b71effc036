#pragma once
// What the free offers page and its detail pane show, as pure functions over
// the store's values, the navigation and the page's own filters: the visible
// offers, the selected row, the offer the detail shows, its links, the status
// texts and the directory status line. The views bind to what these compute.
// Any thread.

#include "AIOffers/model/PublishedFreeOffer.hpp"
#include "AIOffers/store/WorkspaceFreeOffers.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessory::app::FreeOffersPageRules {

struct Filters {
    std::string search;
    std::optional<PublishedFreeOffer::Provider> provider;
    bool noPrepayment = false;
    bool noIdentity = false;
    bool showExpired = false;
    bool onlyFollowed = false;
    friend bool operator==(const Filters&, const Filters&) = default;
};

// What a notification route resets the filters to.
Filters routedFilters();

// The store's offers that pass the filters at `now`, in the store's order.
std::vector<const PublishedFreeOffer*> visibleOffers(const std::vector<PublishedFreeOffer>& offers,
                                                     const std::set<std::string>& followed, const Filters& filters,
                                                     const std::optional<std::string>& notificationOfferID,
                                                     bool english, OfferInstant now);

// The highlighted row: the chosen offer, else the first visible one.
std::optional<std::string> selectedID(const std::vector<const PublishedFreeOffer*>& visible,
                                      const std::optional<std::string>& offerID);

struct DetailChoice {
    const PublishedFreeOffer* offer = nullptr;
    // The last opened alert names the chosen offer.
    bool notificationMode = false;
};
DetailChoice detailOffer(const std::vector<PublishedFreeOffer>& offers,
                         const std::vector<const PublishedFreeOffer*>& visible,
                         const std::optional<std::string>& offerID,
                         const std::optional<std::string>& notificationOfferID);

bool isClosed(PublishedFreeOffer::Status status) noexcept;

struct Link {
    std::string url;
    std::string label;
    std::string identifier; // empty for the usage guidance
    friend bool operator==(const Link&, const Link&) = default;
};
std::vector<Link> links(const PublishedFreeOffer& offer, OfferInstant now, bool english);

struct DirectoryFacts {
    bool websiteConfigured = false;
    std::optional<OfferInstant> checkedAt;
    bool refreshFailed = false;
    bool refreshedThisRun = false;
    std::optional<OfferInstant> directoryCheckedAt; // the OpenRouter snapshot's, when one is held
};
using FormatTime = std::function<std::string(OfferInstant)>;

// Where the list and the detail lie in the room below the filters bar,
// `width` by `height`: side by side from 552 wide (the list at its ideal 278,
// or the width the user dragged it to, between 198 and 350, the detail
// keeping at least 340), else stacked with
// the list 0.4 of the height but never over 126. A divider 1 thick lies
// between the two.
struct BodyLayout {
    bool sideBySide = false;
    double listWidth = 0;
    double listHeight = 0;
    double dividerX = 0;
    double dividerY = 0;
    double dividerWidth = 0;
    double dividerHeight = 0;
    double detailX = 0;
    double detailY = 0;
    double detailWidth = 0;
    double detailHeight = 0;
    friend bool operator==(const BodyLayout&, const BodyLayout&) = default;
};
inline constexpr double kSideBySideWidth = 552;
BodyLayout bodyLayout(double width, double height, std::optional<double> draggedListWidth = std::nullopt);

std::string directoryStatus(const DirectoryFacts& facts, const std::vector<WorkspaceFreeOffers::SourceCheck>& checks,
                            bool english, const FormatTime& formatTime);
std::string sourceSummary(const WorkspaceFreeOffers::SourceCheck& check, bool english, const FormatTime& formatTime);

} // namespace tessory::app::FreeOffersPageRules
