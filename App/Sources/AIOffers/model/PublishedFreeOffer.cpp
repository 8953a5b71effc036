/*
 * Builds offers from three sources and works out how current each one is. One path turns an
 * OpenRouter model into an offer, one converts the records of a website snapshot, and one returns
 * a built-in list with fixed wording. All three fill the same type, with its texts held as Chinese
 * and English pairs. The state is not stored: status() derives it from the given time, the dates
 * and the website fields, so an unchanged offer can move from listed to ended as time passes.
 */
#include "AIOffers/model/PublishedFreeOffer.hpp"

#include "TessoryPlatform/text/NumberFormat.hpp"

namespace tessory::app {

using PublishedFreeOfferOffer = PublishedFreeOffer;
using Provider = PublishedFreeOfferOffer::Provider;
using Status = PublishedFreeOfferOffer::Status;
using Availability = PublishedOfferRecord::Availability;

namespace {

// Ages in seconds up to which an offer without website data stays listed: 86,400 is one day for
// OpenRouter entries, 604,800 is seven days for the other providers. status() compares with a
// strict greater-than, so an age of exactly the limit still passes.
constexpr double kOpenRouterFreshSeconds = 86'400;
constexpr double kSeedFreshSeconds = 604'800;
// The two escaped bytes are the UTF-8 form of a middle dot. The space after them also ends the
// second escape; a hex digit there would be read as part of it.
constexpr std::string_view kSeparator = " \xC2\xB7 ";

// The instant itself counts as reached, and a missing instant is never reached. That lets status()
// pass unset dates without testing them first.
bool atOrAfter(OfferInstant now, const std::optional<OfferInstant>& instant) {
    return instant && now.secondsSinceReferenceDate >= instant->secondsSinceReferenceDate;
}

// Reads the day through the same Validity type that website records use, so built-in and website
// dates are interpreted alike. The result is dereferenced without a test, so the day must be one
// that type accepts.
OfferInstant shanghaiMidnight(const char* day) {
    return *PublishedOfferRecord::Validity{day, PublishedOfferRecord::Validity::Precision::date, "Asia/Shanghai", {}}
                .startsDeadlineReviewAt();
}

// Puts one text in both languages, for names and provider text that come in a single wording.
PublishedFreeOfferOffer::Copy same(const std::string& text) { return {text, text}; }

// The separator goes only between parts: "a" and "b" give "a · b", and an empty list gives an
// empty string. fromWebsite() relies on that last case to notice that no date was given.
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) out += kSeparator;
        out += parts[index];
    }
    return out;
}

} // namespace

// Names that are the same in both languages ignore the flag. The views point at string literals,
// so they stay valid after the call. With no default label, a compiler that checks enum switches
// can report a provider added without a title; the return after the switch covers values outside
// the enum.
std::string_view providerTitle(Provider provider, bool english) noexcept {
    switch (provider) {
    case Provider::tencent: return english ? "Tencent Cloud TokenHub" : "腾讯云 TokenHub";
    case Provider::alibaba: return english ? "Alibaba Cloud Model Studio" : "阿里云百炼";
    case Provider::volcengine: return english ? "Volcano Engine Ark" : "火山方舟";
    case Provider::siliconflow: return english ? "SiliconFlow" : "硅基流动";
    case Provider::gemini: return "Gemini";
    case Provider::openRouter: return "OpenRouter";
    case Provider::qwencloud: return "QwenCloud";
    case Provider::bigmodel: return english ? "Zhipu BigModel" : "智谱 BigModel";
    case Provider::baidu: return english ? "Baidu Qianfan" : "百度千帆";
    case Provider::xfyun: return english ? "iFLYTEK Spark" : "讯飞星火";
    case Provider::modelscope: return english ? "ModelScope" : "魔搭 ModelScope";
    case Provider::mimo: return english ? "Xiaomi MiMo" : "小米 MiMo";
    case Provider::kimi: return "Kimi";
    case Provider::deepseek: return "DeepSeek";
    case Provider::minimax: return "MiniMax";
    }
    return {};
}

// Sources and providers are separate enums, paired by hand. A new source needs a case here as well
// as a provider with its title.
Provider providerOf(PublishedOfferSourceID source) noexcept {
    switch (source) {
    case PublishedOfferSourceID::tencent: return Provider::tencent;
    case PublishedOfferSourceID::alibaba: return Provider::alibaba;
    case PublishedOfferSourceID::volcengine: return Provider::volcengine;
    case PublishedOfferSourceID::siliconflow: return Provider::siliconflow;
    case PublishedOfferSourceID::openrouter: return Provider::openRouter;
    case PublishedOfferSourceID::gemini: return Provider::gemini;
    case PublishedOfferSourceID::qwencloud: return Provider::qwencloud;
    case PublishedOfferSourceID::bigmodel: return Provider::bigmodel;
    case PublishedOfferSourceID::baidu: return Provider::baidu;
    case PublishedOfferSourceID::xfyun: return Provider::xfyun;
    case PublishedOfferSourceID::modelscope: return Provider::modelscope;
    case PublishedOfferSourceID::mimo: return Provider::mimo;
    case PublishedOfferSourceID::kimi: return Provider::kimi;
    case PublishedOfferSourceID::deepseek: return Provider::deepseek;
    case PublishedOfferSourceID::minimax: return Provider::minimax;
    }
    // Reached only for a value that matches no case above; the function still has to return some
    // provider.
    return Provider::tencent;
}

// The pairs are function statics, so the returned reference stays valid after the call and nothing
// is copied per lookup.
const PublishedFreeOfferOffer::Copy& statusText(Status status) {
    static const PublishedFreeOfferOffer::Copy listed{"官方目录可查看", "Listed by provider"};
    static const PublishedFreeOfferOffer::Copy verify{"截止时刻请核对", "Verify closing time"};
    static const PublishedFreeOfferOffer::Copy ended{"申领期已截止", "Claim period ended"};
    static const PublishedFreeOfferOffer::Copy removed{"已从官网目录撤下", "Removed from the website catalog"};
    static const PublishedFreeOfferOffer::Copy recheck{"请复核官方规则", "Recheck official terms"};
    switch (status) {
    case Status::listed: return listed;
    case Status::verifyDeadline: return verify;
    case Status::ended: return ended;
    case Status::removed: return removed;
    case Status::recheckTerms: return recheck;
    }
    // A value outside the cases gets the text that asks for a recheck, which promises nothing
    // about the offer.
    return recheck;
}

// Depends on the provider alone, so built-in and website offers of these two answer alike.
bool PublishedFreeOfferOffer::tracksClaim() const noexcept { return provider == Provider::tencent || provider == Provider::alibaba; }

// The order of the tests is the priority: withdrawal, then the end, then doubtful evidence, then a
// near deadline, and freshness last. An offer that is past endsAt and whose evidence needs review
// is therefore ended, not recheckTerms. Nothing is cached, so a caller has to ask again as time
// moves on.
Status PublishedFreeOfferOffer::status(OfferInstant now) const {
    if (websiteAvailability == Availability::withdrawn) return Status::removed;
    if (websiteAvailability == Availability::expired) return Status::ended;
    // Overrules a website entry still marked as listed: it turns to ended as soon as endsAt is
    // reached, without waiting for a new snapshot.
    if (atOrAfter(now, endsAt)) return Status::ended;
    // Stands above the deadline tests, so doubtful evidence wins over an approaching deadline.
    if (websiteEvidenceRequiresReview) return Status::recheckTerms;
    if (websiteAvailability == Availability::deadlineReview) return Status::verifyDeadline;
    // Covers the span from reviewFrom until endsAt, also for website offers whose availability
    // does not yet say deadlineReview.
    if (atOrAfter(now, reviewFrom)) return Status::verifyDeadline;
    if (!websiteAvailability) {
        const double limit = provider == Provider::openRouter ? kOpenRouterFreshSeconds : kSeedFreshSeconds;
        // An OpenRouter offer verified 86,400 s ago is still listed; at 86,401 s it becomes
        // recheckTerms. A verifiedAt later than now gives a negative age, which counts as fresh.
        const bool stale = now.secondsSinceReferenceDate - verifiedAt.secondsSinceReferenceDate > limit;
        return stale ? Status::recheckTerms : Status::listed;
    }
    if (websiteAvailability == Availability::needsReview) return Status::recheckTerms;
    // Listed on the website: current only while its source's evidence is.
    if (!websiteEvidenceExpiresAt || atOrAfter(now, websiteEvidenceExpiresAt)) return Status::recheckTerms;
    return Status::listed;
}

// Makes an offer from one model, or nothing when the model yields no official page to link to. The
// wording is fixed and speaks of zero prices and a :free ID. This body tests neither, so the
// caller has to pass models for which both hold.
std::optional<PublishedFreeOfferOffer> PublishedFreeOfferOffer::fromCatalog(const OpenRouterFreeModel& model, OfferInstant checkedAt) {
    const auto page = model.officialModelURL();
    if (!page) return std::nullopt;
    PublishedFreeOfferOffer offer;
    // The prefix marks the origin in the id: a model "a/b:free" becomes "openrouter:a/b:free".
    offer.id = "openrouter:" + model.id;
    offer.provider = Provider::openRouter;
    offer.title = same(model.name);
    offer.region = {"以平台账号和模型适用地区为准", "Subject to platform account and model availability"};
    offer.benefit = {"公开目录明确列出的文本输入、输出单价为零。",
                     "The public catalog lists zero prices for text input and output."};
    offer.eligibility = {"仅适用于此准确的 :free 模型 ID。请求次数按平台免费限额管理。",
                         "Applies to this exact :free model ID. OpenRouter applies its free request limits."};
    offer.validity = {"模型可下架或变更价格。使用时请查看官方当前状态。",
                      "Models can be removed or repriced. Recheck availability before use."};
    offer.billing = {"目录价格仅供查看。附加能力、其他模型和路由可有各自费率。",
                     "Catalog prices are informational. Add-ons, other models and routes may have separate pricing."};
    offer.steps = {{"在官方模型页检查准确模型 ID、实时价格和限流。",
                    "Check the exact model ID, current pricing and limits on its official page."}};
    offer.sourceURL = "https://openrouter.ai/docs/api/api-reference/models/list-all-models-and-their-properties";
    offer.guideURL = *page;
    offer.usageURL = "https://openrouter.ai/docs/api_reference/limits";
    // status() measures the one-day limit from this instant, so it has to be the time the model
    // was checked, not the time the offer is built.
    offer.verifiedAt = checkedAt;
    offer.noPrepaymentDocumented = true;
    return offer;
}

// Keeps the catalogue's order and leaves out records without evidence. The locale affects only how
// the quota number is written; the record's own text goes into both languages untranslated.
std::vector<PublishedFreeOfferOffer> PublishedFreeOfferOffer::fromWebsite(const LocalPublishedOfferReader::Snapshot& snapshot, std::string_view locale) {
    std::vector<PublishedFreeOfferOffer> offers;
    for (const auto& record : snapshot.catalog.offers) {
        // The first evidence link becomes sourceURL below, so an empty list would be read out of
        // bounds.
        if (record.evidenceUrls.empty()) continue;
        PublishedFreeOfferOffer offer;
        offer.id = record.id;
        offer.provider = providerOf(record.sourceId);
        offer.title = same(record.title);
        offer.region = same(record.regions);
        offer.billing = same(record.terms);
        // Stays empty when the record has no amount. Both languages then say that the allowance is
        // unverified instead of showing a number.
        std::optional<std::string> amount;
        if (record.quota.amount) amount = platform::formatDecimalNumber(*record.quota.amount, locale) + " " + record.quota.unit;
        offer.benefit = {amount.value_or("额度待核") + std::string(kSeparator) + record.quota.scope,
                         amount.value_or("Allowance unverified") + std::string(kSeparator) + record.quota.scope};
        // Requirements are quoted from the record, while the user's account is not examined here.
        // That is why the text opens with "unverified" for every record.
        const auto requirements = joined(record.eligibility.requirements);
        offer.eligibility = {"账号资格待核" + std::string(kSeparator) + requirements,
                             "Account eligibility unverified" + std::string(kSeparator) + requirements};
        // Deadline, time zone and after-claim text are joined in this order and absent ones are
        // skipped: "2026-12-31" and "Asia/Shanghai" give "2026-12-31 · Asia/Shanghai". The result
        // is for display only; status() works with the instants set further down.
        std::vector<std::string> dates;
        for (const auto& part : {record.validity.deadline, record.validity.timeZone, record.validity.afterClaim}) {
            if (part) dates.push_back(*part);
        }
        const auto validity = joined(dates);
        offer.validity = validity.empty() ? Copy{"未公布截止时间", "No published deadline"} : same(validity);
        offer.steps = {{"在官方页面核对适用地区、资格、费用和实际余额后再操作。",
                        "Check region, eligibility, fees, and actual balance through the provider."}};
        offer.sourceURL = record.evidenceUrls[0];
        offer.guideURL = record.officialUrl;
        // A second evidence link serves as the usage page. With just one link the field keeps its
        // default.
        if (record.evidenceUrls.size() >= 2) offer.usageURL = record.evidenceUrls[1];
        offer.verifiedAt = record.verifiedAt;
        offer.reviewFrom = record.validity.startsDeadlineReviewAt();
        offer.endsAt = record.validity.endsAt();
        // Both flags follow from the source id and not from the record's text, so a newly added
        // source starts with both false.
        offer.noPrepaymentDocumented = record.sourceId == PublishedOfferSourceID::openrouter;
        offer.identityCheckRequired = record.sourceId == PublishedOfferSourceID::alibaba;
        // A value here takes status() past the fixed age limits. A listed offer is then judged by
        // the expiry of its source's evidence, and a missing expiry leads to recheckTerms.
        offer.websiteAvailability = record.availability;
        offer.websiteEvidenceExpiresAt = snapshot.freshUntil(record.sourceId);
        offer.websiteEvidenceRequiresReview = record.evidenceLevel == PublishedOfferRecord::Evidence::reviewRequired;
        offers.push_back(std::move(offer));
    }
    return offers;
}

// Builds the list anew on each call, and the caller owns it. The ids are written by hand and must
// stay unique and stable, because navigation and alerts refer to offers by id.
std::vector<PublishedFreeOfferOffer> PublishedFreeOfferOffer::seed() {
    // One verification day serves the whole list. Moving it restarts the seven-day limit for every
    // entry, so it should change only after all of them have been checked again.
    const auto verified = shanghaiMidnight("2026-11-21");
    // The two bools stand side by side, prepayment first and identity second, and swapping them
    // still compiles. Dates and links that an entry does not set afterwards keep their defaults.
    const auto make = [&](std::string id, Provider provider, bool noPrepayment, bool identity) {
        PublishedFreeOfferOffer offer;
        offer.id = std::move(id);
        offer.provider = provider;
        offer.noPrepaymentDocumented = noPrepayment;
        offer.identityCheckRequired = identity;
        offer.verifiedAt = verified;
        return offer;
    };
    std::vector<PublishedFreeOfferOffer> offers;

    auto tencent = make("tencent:tokenhub-trial", Provider::tencent, true, false);
    // Traced through status(): listed up to seven days after the verification day, then
    // recheckTerms, then verifyDeadline from the instant for 2026-12-31, and ended from the one
    // for 2027-01-01. The end lies one day after the last claim day because the exact cutoff hour
    // is left to the provider; until then the user is asked to verify it.
    tencent.reviewFrom = shanghaiMidnight("2026-12-31");
    tencent.endsAt = shanghaiMidnight("2027-01-01");
    tencent.title = {"TokenHub 新人语言模型体验", "TokenHub language model trial"};
    tencent.region = {"腾讯云中国站", "Tencent Cloud China site"};
    tencent.benefit = {"官方语言模型档为 100 万 Token。按主账号共享口径展示一次。",
                       "The language model tier lists 1 million tokens. Shown once for the shared primary-account "
                       "allowance."};
    tencent.eligibility = {"主账号适用，支持免费体验的模型以开通管理实际列表为准。",
                           "Primary accounts. Eligible models are shown in Activation Management."};
    // The date in this text repeats reviewFrom by hand, so the two have to be changed together.
    tencent.validity = {"本期申领截至 2026-12-31，具体时刻以官方为准。语言模型额度自领取起有效一年。",
                        "This round ends December 31, 2026. Check the official cutoff time. Language model allowance "
                        "lasts one year from claim."};
    tencent.billing = {"默认推理服务在未开启后付费时，额度用尽会停止。自定义服务独立计费。",
                       "The default inference service stops when free quota runs out if postpaid billing is off. "
                       "Custom services are billed separately."};
    tencent.steps = {
        {"进入模型广场，登录并按提示开通 TokenHub。", "Open the model catalog, sign in, and activate TokenHub as instructed."},
        {"在「新用户福利免费体验」中选择模型。领取前核对资格与后付费状态。",
         "Choose models under the new-user trial. Verify eligibility and postpaid billing status before claiming."},
        {"在开通管理查看领取状态、到期时间和剩余额度。",
         "In Activation Management, check the claim status, expiration and remaining quota."},
    };
    tencent.sourceURL = "https://cloud.tencent.com/document/product/1823/130119";
    tencent.guideURL = "https://console.cloud.tencent.com/tokenhub/models";
    tencent.usageURL = "https://cloud.tencent.com/document/product/1823/130120";
    offers.push_back(std::move(tencent));

    // The flags say that freedom from prepayment is not documented and that an identity check is
    // needed, in line with the eligibility text below.
    auto beijing = make("alibaba:beijing-first-activation", Provider::alibaba, false, true);
    beijing.title = {"百炼中国站新人额度", "Model Studio China new-user quota"};
    beijing.region = {"华北 2（北京）", "China North 2 (Beijing)"};
    beijing.benefit = {"各模型独立额度，具体 Token 数量以官方表格和已开通模型为准。",
                       "Each model has its own token allowance. Check the official table for the specific model."};
    beijing.eligibility = {"需实名认证并首次开通百炼。其他地域使用各自的计费规则。",
                           "Requires identity verification and first-time activation. Other regions have separate "
                           "billing rules."};
    // The 90 days start at activation, model release or approval, so there is no single calendar
    // end to store. With reviewFrom and endsAt unset, status() can only go from listed to
    // recheckTerms.
    beijing.validity = {"从开通、模型发布或申请通过的较晚日期起算 90 天。",
                        "90 days from the latest of activation, model release or application approval."};
    beijing.billing = {"免费额度用完默认转按量。使用前请在官方页面核对并开启「免费额度用完即停」。",
                       "Usage defaults to pay-as-you-go afterward. In the official console, verify and enable "
                       "stopping when free quota runs out."};
    beijing.steps = {
        {"在官方新人额度页找到北京地域及对应模型。", "Find the Beijing region and the specific model on the official quota page."},
        {"开通后在用量统计查看额度，并核对「用完即停」。",
         "After activation, check quota in usage statistics and verify the stop-on-exhaustion setting."},
    };
    beijing.sourceURL = "https://help.aliyun.com/zh/model-studio/new-free-quota";
    // Copies the link, so sourceURL has to be assigned first.
    beijing.guideURL = beijing.sourceURL;
    beijing.usageURL = "https://help.aliyun.com/zh/model-studio/usage-statistics";
    offers.push_back(std::move(beijing));

    // Kept apart from the Beijing entry because region, identity rule and links differ. Both carry
    // the same provider, so tracksClaim() holds for both.
    auto singapore = make("alibaba:singapore-first-activation", Provider::alibaba, true, false);
    singapore.title = {"百炼国际站新人额度", "Model Studio Singapore new-user quota"};
    singapore.region = {"新加坡 · International", "Singapore · International deployment"};
    singapore.benefit = {"首开后按符合条件的模型分别发放，主账号和 RAM 用户共享该模型额度。",
                         "First activation grants separate quotas for eligible models. The main account and its RAM "
                         "users share each model's quota."};
    singapore.eligibility = {"先补全国际站账号资料，仅覆盖新加坡 International 部署。",
                             "Complete your international account information first. Only Singapore International "
                             "deployments qualify."};
    singapore.validity = {"自开通、模型发布或申请获批三者中较晚日期起 90 天。",
                          "90 days from the latest of activation, model release or application approval."};
    singapore.billing = {"用完后默认按量计费。先在控制台核对「免费额度用完即停」。",
                         "Usage defaults to pay-as-you-go after quota runs out. Verify Free Quota Only in the console "
                         "first."};
    singapore.steps = {
        {"确认使用新加坡站点及目标模型，再在官方控制台完成开通。",
         "Check the Singapore site and desired model, then activate through the official console."},
        {"在用量页查看免费余额和到期时间。", "Check remaining free quota and expiration in model usage."},
    };
    singapore.sourceURL = "https://www.alibabacloud.com/help/en/model-studio/new-free-quota";
    singapore.guideURL = "https://modelstudio.console.alibabacloud.com/ap-southeast-1";
    offers.push_back(std::move(singapore));

    // Both flags are true: no prepayment is needed according to the entry, yet the account has to
    // be verified, as the eligibility text repeats.
    auto volcengine = make("volcengine:ark-safe-inference", Provider::volcengine, true, true);
    volcengine.title = {"火山方舟安心体验", "Ark Safe Experience"};
    volcengine.region = {"火山引擎中国站 · 北京", "Volcano Engine China site · Beijing"};
    volcengine.benefit = {"官方说明为 50 万 Token 的在线推理体验，额度接近用完时暂停。",
                          "The provider lists 500,000 tokens for online inference and pauses the service near the "
                          "allowance limit."};
    volcengine.eligibility = {"适用于符合条件的已实名新账号。支持的模型以开通管理为准。",
                              "For eligible, verified new accounts. Check activation management for supported models."};
    // Switching the mode off is final for the user, so this text carries that warning where other
    // entries give a period.
    volcengine.validity = {"模式默认关闭，用户关闭后不可再次开启。",
                           "The mode is off by default and cannot be re-enabled after you switch it off."};
    volcengine.billing = {"安心体验只限制适用模型的在线 Token 推理。插件、知识库等另行收费。",
                          "Safe Experience limits eligible online token inference. Plugins, knowledge bases and other "
                          "extras are billed separately."};
    volcengine.steps = {
        {"进入开通管理，核对账号和目标模型的安心体验状态。",
         "Check Safe Experience eligibility and status for the desired model in activation management."},
        {"在官方页面查看是否已暂停，以及对应模型额度。", "Check service status and model quota on the official page."},
    };
    volcengine.sourceURL = "https://www.volcengine.com/docs/82379/1544106";
    volcengine.guideURL = "https://console.volcengine.com/ark/region:ark+cn-beijing/openManagement";
    offers.push_back(std::move(volcengine));

    // Describes a standing list of free models instead of a quota to claim. No dates are set, and
    // once the seven days are over the user is asked to recheck the terms.
    auto siliconflow = make("siliconflow:china-free-models", Provider::siliconflow, true, true);
    siliconflow.title = {"硅基流动中国站免费模型", "SiliconFlow China free models"};
    siliconflow.region = {"硅基流动中国站", "SiliconFlow China site"};
    siliconflow.benefit = {"被平台列为免费的模型费用为零，限流按账号和模型计算。",
                           "Models listed as free incur zero model charge. Rate limits apply per account and model."};
    siliconflow.eligibility = {"实名认证后可使用全部免费模型，以控制台价格和名单为准。",
                               "Identity verification unlocks all free models. Check the console for current listings "
                               "and prices."};
    siliconflow.validity = {"可用模型和限流随平台公布的规则更新。",
                            "Model availability and limits follow the provider's current policy."};
    siliconflow.billing = {"免费模型的账单金额为零，其他型号按控制台价格计费。",
                           "Free models show a zero charge on the bill. Other models use their published prices."};
    siliconflow.steps = {{"在官方模型页核对完整模型 ID、价格和限流。",
                          "Check the exact model ID, price and rate limits in the official catalog."}};
    siliconflow.sourceURL = "https://docs.siliconflow.cn/cn/faqs/rate-limits-upgrade";
    siliconflow.guideURL = "https://cloud.siliconflow.cn/models";
    offers.push_back(std::move(siliconflow));

    // Limits vary by model and project, so the texts name no figure and send the user to the
    // pricing page and AI Studio.
    auto gemini = make("gemini:developer-api-free-tier", Provider::gemini, true, false);
    gemini.title = {"Gemini Developer API 免费层", "Gemini Developer API free tier"};
    gemini.region = {"以 Google 支持的地区和项目为准", "Google-supported regions and projects"};
    gemini.benefit = {"部分模型提供免费输入与输出，限额按模型和项目决定。",
                      "Selected models offer free input and output. Limits vary by model and project."};
    gemini.eligibility = {"使用官方支持的账号和项目，按定价表核对目标模型。",
                          "Use an eligible account and project. Check the desired model in the pricing table."};
    gemini.validity = {"免费层随官方政策更新。当前额度请在 AI Studio 查。",
                       "Google may change free-tier availability. Check current limits in AI Studio."};
    // Besides the cost, this text tells the user that free-tier content may be used to improve
    // products. Keep that notice when the wording is shortened.
    gemini.billing = {"部分功能和模型需要付费。免费层内容可能用于改进 Google 产品。",
                      "Some models and features require payment. Free-tier content may be used to improve Google "
                      "products."};
    gemini.steps = {
        {"在官方定价表确认目标模型、使用限制及数据规则。",
         "Check the model, usage limits and data rules on the official pricing page."},
        {"用 AI Studio 查看项目的可用额度和限流。", "Check applicable quotas and rate limits for the project in AI Studio."},
    };
    gemini.sourceURL = "https://ai.google.dev/gemini-api/docs/pricing";
    gemini.guideURL = "https://aistudio.google.com/";
    offers.push_back(std::move(gemini));
    return offers;
}

} // namespace tessory::app
