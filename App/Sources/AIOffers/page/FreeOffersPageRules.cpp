/*
 * Works out what the offers page shows from the values it is handed: the filtered list, the
 * selection, the links, the status texts and the layout. The filtered list comes first, and the
 * selection and the detail are then chosen from it. List and detail point into the caller's vector
 * of offers, which must therefore outlive them and stay unchanged meanwhile. The current time and
 * the time formatter are passed in, and no state is kept between calls.
 */
#include "AIOffers/page/FreeOffersPageRules.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app::FreeOffersPageRules {

using Status = PublishedFreeOffer::Status;
using State = WorkspaceFreeOffers::SourceCheck::State;

namespace {

constexpr std::string_view kSeparator = " \xC2\xB7 ";

// Takes English first, the reverse of the order in PublishedFreeOffer::Copy; swapped arguments
// would still compile.
std::string choose(bool english, std::string_view en, std::string_view zh) { return std::string(english ? en : zh); }

// Looks only at the texts of the shown language, plus the id, which is the same in both. The
// provider title is copied into a string so that the loop can point to it like the others.
bool matches(const PublishedFreeOffer& offer, std::string_view search, bool english) {
    const std::string provider(providerTitle(offer.provider, english));
    for (const std::string* text : {&offer.title.text(english), &provider, &offer.region.text(english), &offer.id}) {
        if (platform::containsIgnoringCase(*text, search)) return true;
    }
    return false;
}

} // namespace

// With showExpired set, visibleOffers skips its closed test, so an ended or removed offer is still
// listed.
Filters routedFilters() {
    Filters filters;
    filters.showExpired = true;
    return filters;
}

// verifyDeadline and recheckTerms count as open, so such offers stay listed and keep their entry
// link.
bool isClosed(Status status) noexcept { return status == Status::ended || status == Status::removed; }

std::vector<const PublishedFreeOffer*> visibleOffers(const std::vector<PublishedFreeOffer>& offers,
                                                     const std::set<std::string>& followed, const Filters& filters,
                                                     const std::optional<std::string>& notificationOfferID,
                                                     bool english, OfferInstant now) {
    // A search of blanks alone becomes empty and filters nothing.
    const auto search = platform::trimWhitespaceAndNewlines(filters.search);
    std::vector<const PublishedFreeOffer*> visible;
    for (const auto& offer : offers) {
        if (filters.provider && *filters.provider != offer.provider) continue;
        if (filters.noPrepayment && !offer.noPrepaymentDocumented) continue;
        if (filters.noIdentity && offer.identityCheckRequired) continue;
        if (filters.onlyFollowed && !followed.contains(offer.id)) continue;
        // The notification's offer is exempt from this test only; the other filters can still hide
        // it. An empty notificationOfferID differs from every id, so then no offer is exempt.
        if (!filters.showExpired && offer.id != notificationOfferID && isClosed(offer.status(now))) continue;
        if (!search.empty() && !matches(offer, search, english)) continue;
        visible.push_back(&offer);
    }
    return visible;
}

std::optional<std::string> selectedID(const std::vector<const PublishedFreeOffer*>& visible,
                                      const std::optional<std::string>& offerID) {
    // The requested id is returned even when it is not visible; whether it has a detail to show is
    // for detailOffer to decide.
    if (offerID) return offerID;
    if (visible.empty()) return std::nullopt;
    return visible.front()->id;
}

// Without a requested id the first visible offer is shown. The notification's offer is looked up
// among all offers, so filters cannot hide it, while any other id must be visible. With A visible
// and B filtered out, asking for B finds no offer unless B is also the notification's.
DetailChoice detailOffer(const std::vector<PublishedFreeOffer>& offers,
                         const std::vector<const PublishedFreeOffer*>& visible,
                         const std::optional<std::string>& offerID,
                         const std::optional<std::string>& notificationOfferID) {
    DetailChoice choice;
    // Both ids must be present, because two empty optionals would compare equal.
    choice.notificationMode = offerID && notificationOfferID && *offerID == *notificationOfferID;
    if (!offerID) {
        if (!visible.empty()) choice.offer = visible.front();
        return choice;
    }
    if (choice.notificationMode) {
        const auto found = std::find_if(offers.begin(), offers.end(), [&](const auto& offer) { return offer.id == *offerID; });
        if (found != offers.end()) choice.offer = &*found;
        return choice;
    }
    const auto found = std::find_if(visible.begin(), visible.end(), [&](const auto* offer) { return offer->id == *offerID; });
    if (found != visible.end()) choice.offer = *found;
    return choice;
}

std::vector<Link> links(const PublishedFreeOffer& offer, OfferInstant now, bool english) {
    const bool open = !isClosed(offer.status(now));
    std::vector<Link> shown;
    if (open) shown.push_back({offer.guideURL, choose(english, "Open official page", "打开官方入口"), "tessory.ai.offers.official-action"});
    // An open offer whose two addresses are the same gets one link instead of two. A closed offer
    // has no entry link, so its rules link is shown even then, and at least one of the two always
    // appears.
    if (!(open && offer.sourceURL == offer.guideURL)) {
        shown.push_back({offer.sourceURL, choose(english, "Official rules", "查看官方规则"), "tessory.ai.offers.evidence"});
    }
    if (offer.usageURL) shown.push_back({*offer.usageURL, choose(english, "Official usage guidance", "官方用量说明"), ""});
    return shown;
}

// With a website configured, checkedAt is the time of its catalogue and directoryCheckedAt that of
// the OpenRouter fallback, used only while the former is missing. Without a website, checkedAt is
// the OpenRouter time and directoryCheckedAt is not read.
std::string directoryStatus(const DirectoryFacts& facts, const std::vector<WorkspaceFreeOffers::SourceCheck>& checks,
                            bool english, const FormatTime& formatTime) {
    const auto with = [&](std::string_view en, std::string_view zh, OfferInstant time) {
        return choose(english, en, zh) + std::string(kSeparator) + formatTime(time);
    };
    // notChecked and monitoring do not count against the result, and an empty list of checks is
    // fine.
    const bool allFine = std::none_of(checks.begin(), checks.end(), [](const auto& check) {
        return check.state == State::needsReview || check.state == State::stale || check.state == State::failed;
    });
    if (!facts.websiteConfigured) {
        if (!facts.checkedAt) {
            return facts.refreshFailed ? choose(english, "Catalog refresh failed", "目录刷新失败")
                                       : choose(english, "Catalog not synced", "目录待刷新");
        }
        return facts.refreshFailed ? with("Refresh failed · viewing cache", "刷新失败 · 正在查看缓存", *facts.checkedAt)
                                   : with("OpenRouter checked", "OpenRouter 核对", *facts.checkedAt);
    }
    if (!facts.checkedAt) {
        if (!facts.directoryCheckedAt) {
            return facts.refreshFailed ? choose(english, "Website catalog sync failed", "官网目录同步失败")
                                       : choose(english, "Website catalog not synced", "官网目录待同步");
        }
        return facts.refreshFailed
                   ? with("Website sync failed · OpenRouter fallback", "官网同步失败 · OpenRouter 备用目录",
                          *facts.directoryCheckedAt)
                   : with("OpenRouter fallback", "OpenRouter 备用目录", *facts.directoryCheckedAt);
    }
    // The order matters: a failed refresh outranks everything below, and the source checks have a
    // say only after a refresh in this run.
    if (facts.refreshFailed) return with("Sync failed · viewing cache", "同步失败 · 正在查看缓存", *facts.checkedAt);
    if (!facts.refreshedThisRun) return with("Cached · pending check", "缓存待核", *facts.checkedAt);
    return allFine ? with("Last synced", "最近同步", *facts.checkedAt)
                   : with("Synced · some sources need review", "已同步 · 部分来源待核", *facts.checkedAt);
}

BodyLayout bodyLayout(double width, double height, std::optional<double> draggedListWidth) {
    constexpr double kDivider = 1;
    constexpr double kListMinimum = 198;
    constexpr double kListIdeal = 278;
    constexpr double kListMaximum = 350;
    constexpr double kDetailMinimum = 340;
    constexpr double kStackedListShare = 0.4;
    constexpr double kStackedListMaximum = 126;
    // NaN and infinities become 0 and negative sizes are raised to 0, so the arithmetic below
    // works on finite numbers.
    width = std::isfinite(width) ? std::max(width, 0.0) : 0.0;
    height = std::isfinite(height) ? std::max(height, 0.0) : 0.0;
    BodyLayout layout;
    layout.sideBySide = width >= kSideBySideWidth;
    if (layout.sideBySide) {
        // The list gives up its width before the detail its minimum, and
        // never goes below its own.
        const double wanted = draggedListWidth && std::isfinite(*draggedListWidth) ? *draggedListWidth : kListIdeal;
        // At a width of 600 the list may take 600 - 1 - 340 = 259, so the ideal 278 is cut to 259
        // and the detail gets exactly 340. The outer max keeps the upper bound from falling below
        // 198, since std::clamp is undefined when its bounds cross.
        const double widest = std::max(std::min(kListMaximum, width - kDivider - kDetailMinimum), kListMinimum);
        layout.listWidth = std::clamp(wanted, kListMinimum, widest);
        layout.listHeight = height;
        layout.dividerX = layout.listWidth;
        layout.dividerWidth = kDivider;
        layout.dividerHeight = height;
        layout.detailX = layout.listWidth + kDivider;
        layout.detailWidth = width - layout.detailX;
        layout.detailHeight = height;
    } else {
        layout.listWidth = width;
        // A height of 300 gives the list 120; from 315 upwards it stays at 126.
        layout.listHeight = std::min(kStackedListShare * height, kStackedListMaximum);
        layout.dividerY = layout.listHeight;
        layout.dividerWidth = width;
        layout.dividerHeight = kDivider;
        layout.detailY = layout.listHeight + kDivider;
        layout.detailWidth = width;
        // At height 0 the divider alone puts detailY at 1, and the max keeps the detail height
        // from becoming -1.
        layout.detailHeight = std::max(height - layout.detailY, 0.0);
    }
    return layout;
}

std::string sourceSummary(const WorkspaceFreeOffers::SourceCheck& check, bool english, const FormatTime& formatTime) {
    std::string state;
    // There is no default, so a compiler that warns about unhandled enumerators can point here
    // when a state is added; without a case its text would be empty.
    switch (check.state) {
    case State::current: state = choose(english, "Verification current", "核验记录有效"); break;
    case State::monitoring: state = choose(english, "Monitoring", "监测中"); break;
    case State::needsReview: state = choose(english, "Review needed", "活动待核"); break;
    case State::stale: state = choose(english, "Cached · needs verification", "缓存待核"); break;
    case State::failed: state = choose(english, "Source check failed", "同步失败"); break;
    case State::notChecked: state = choose(english, "Not verified yet", "尚未核验"); break;
    }
    auto line = std::string(providerTitle(check.provider, english)) + std::string(kSeparator) + state;
    if (check.verifiedAt) {
        line += std::string(kSeparator) + choose(english, "Evidence time", "证据时间") + " " + formatTime(*check.verifiedAt);
    }
    return line;
}

} // namespace tessory::app::FreeOffersPageRules
