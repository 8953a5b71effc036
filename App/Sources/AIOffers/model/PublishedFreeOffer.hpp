#pragma once
// One free AI offer as the AI page shows it: a provider, texts in Chinese and
// English, links to the provider's official pages, and the dates and flags
// its status is worked out from. Offers come from the built-in seed, from
// OpenRouter's free models and from a website catalogue snapshot. A plain
// value: no I/O and no clock of its own. Thread-safe.

#include "AIOffers/catalog/PublishedOfferCatalog.hpp"
#include "AIOffers/openrouter/OpenRouterFreeModel.hpp"
#include "AIOffers/reader/LocalPublishedOfferReader.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

struct PublishedFreeOffer {
    struct Copy {
        std::string zh;
        std::string en;
        const std::string& text(bool english) const noexcept { return english ? en : zh; }
        friend bool operator==(const Copy&, const Copy&) = default;
    };

    enum class Provider {
        tencent,
        alibaba,
        volcengine,
        siliconflow,
        gemini,
        openRouter,
        qwencloud,
        bigmodel,
        baidu,
        xfyun,
        modelscope,
        mimo,
        kimi,
        deepseek,
        minimax,
    };

    enum class Status { listed, verifyDeadline, ended, removed, recheckTerms };

    std::string id;
    Provider provider = Provider::tencent;
    Copy title;
    Copy region;
    Copy benefit;
    Copy eligibility;
    Copy validity;
    Copy billing;
    std::vector<Copy> steps;
    std::string sourceURL;
    std::string guideURL;
    std::optional<std::string> usageURL;
    OfferInstant verifiedAt;
    std::optional<OfferInstant> reviewFrom;
    std::optional<OfferInstant> endsAt;
    bool noPrepaymentDocumented = false;
    bool identityCheckRequired = false;
    std::optional<PublishedOfferRecord::Availability> websiteAvailability;
    std::optional<OfferInstant> websiteEvidenceExpiresAt;
    bool websiteEvidenceRequiresReview = false;

    // Claims can be marked locally only for these providers (tencent, alibaba).
    bool tracksClaim() const noexcept;
    Status status(OfferInstant now) const;

    // The offer of a free OpenRouter model checked at `checkedAt`; none
    // without an official page.
    static std::optional<PublishedFreeOffer> fromCatalog(const OpenRouterFreeModel& model, OfferInstant checkedAt);
    // One offer per catalogue offer with evidence, in the catalogue's order.
    // Amounts are written in the number format of `locale` (empty: the process's).
    static std::vector<PublishedFreeOffer> fromWebsite(const LocalPublishedOfferReader::Snapshot& snapshot,
                                                       std::string_view locale = {});
    // The six built-in offers, in their fixed order.
    static std::vector<PublishedFreeOffer> seed();

    friend bool operator==(const PublishedFreeOffer&, const PublishedFreeOffer&) = default;
};

// The provider's title in English or Chinese.
std::string_view providerTitle(PublishedFreeOffer::Provider provider, bool english) noexcept;
// The provider of a catalogue source: the one of the same name.
PublishedFreeOffer::Provider providerOf(PublishedOfferSourceID source) noexcept;
// The Chinese and English texts of a status.
const PublishedFreeOffer::Copy& statusText(PublishedFreeOffer::Status status);

} // namespace tessory::app

namespace tessory::platform {
template <>
struct RawValueTable<app::PublishedFreeOffer::Provider> {
    using E = app::PublishedFreeOffer::Provider;
    static constexpr std::array<std::pair<E, std::string_view>, 15> entries{{
        {E::tencent, "tencent"},
        {E::alibaba, "alibaba"},
        {E::volcengine, "volcengine"},
        {E::siliconflow, "siliconflow"},
        {E::gemini, "gemini"},
        {E::openRouter, "openRouter"},
        {E::qwencloud, "qwencloud"},
        {E::bigmodel, "bigmodel"},
        {E::baidu, "baidu"},
        {E::xfyun, "xfyun"},
        {E::modelscope, "modelscope"},
        {E::mimo, "mimo"},
        {E::kimi, "kimi"},
        {E::deepseek, "deepseek"},
        {E::minimax, "minimax"},
    }};
};
} // namespace tessory::platform
