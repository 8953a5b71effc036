/*
 * Answers which web hosts belong to a provider and which providers are in the original group. Each
 * identifier maps through a switch to a constant table of host names, and isOfficialHost searches
 * the table that officialHosts hands it. Nothing here allocates or changes state.
 */
#include "AIOffers/catalog/PublishedOfferSourceID.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using namespace std::string_view_literals;

// The sv suffix makes the deduced element type string_view, which the span returned by
// officialHosts requires; plain literals would deduce character pointers. The arrays have static
// storage, so those spans stay valid for the whole run.
constexpr std::array kTencent{"cloud.tencent.com"sv, "console.cloud.tencent.com"sv};
constexpr std::array kAlibaba{"help.aliyun.com"sv, "bailian.console.aliyun.com"sv, "www.alibabacloud.com"sv};
constexpr std::array kVolcengine{"www.volcengine.com"sv, "console.volcengine.com"sv, "api.volcengine.com"sv};
constexpr std::array kSiliconflow{"siliconflow.cn"sv, "docs.siliconflow.cn"sv, "cloud.siliconflow.cn"sv};
constexpr std::array kOpenrouter{"openrouter.ai"sv};
constexpr std::array kGemini{"ai.google.dev"sv, "aistudio.google.com"sv};
constexpr std::array kQwencloud{"qwen.ai"sv, "chat.qwen.ai"sv, "qwenlm.github.io"sv};
constexpr std::array kBigmodel{"bigmodel.cn"sv, "open.bigmodel.cn"sv, "docs.bigmodel.cn"sv, "www.bigmodel.cn"sv};
constexpr std::array kBaidu{"cloud.baidu.com"sv, "console.bce.baidu.com"sv, "qianfan.cloud.baidu.com"sv};
constexpr std::array kXfyun{"xinghuo.xfyun.cn"sv, "www.xfyun.cn"sv, "console.xfyun.cn"sv};
constexpr std::array kModelscope{"modelscope.cn"sv, "www.modelscope.cn"sv};
constexpr std::array kMimo{"mimo.xiaomi.com"sv, "platform.xiaomimimo.com"sv, "xiaomimimo.com"sv,
                           "www.xiaomimimo.com"sv};
constexpr std::array kKimi{"platform.moonshot.cn"sv, "platform.moonshot.ai"sv, "www.kimi.com"sv, "kimi.moonshot.cn"sv};
constexpr std::array kDeepseek{"platform.deepseek.com"sv, "api-docs.deepseek.com"sv, "www.deepseek.com"sv};
constexpr std::array kMinimax{"platform.minimaxi.com"sv, "www.minimaxi.com"sv, "platform.minimax.io"sv,
                              "www.minimax.io"sv, "intl.minimaxi.com"sv};

} // namespace

// The default branch makes a newly added identifier non-original without any notice. The number of
// true cases has to agree with kOriginalSourceCount in the header.
bool isOriginalSource(PublishedOfferSourceID id) noexcept {
    switch (id) {
    case PublishedOfferSourceID::tencent:
    case PublishedOfferSourceID::alibaba:
    case PublishedOfferSourceID::volcengine:
    case PublishedOfferSourceID::siliconflow:
    case PublishedOfferSourceID::openrouter:
    case PublishedOfferSourceID::gemini: return true;
    default: return false;
    }
}

// Without a default branch, compilers can warn when a new identifier has no table here.
std::span<const std::string_view> officialHosts(PublishedOfferSourceID id) noexcept {
    switch (id) {
    case PublishedOfferSourceID::tencent: return kTencent;
    case PublishedOfferSourceID::alibaba: return kAlibaba;
    case PublishedOfferSourceID::volcengine: return kVolcengine;
    case PublishedOfferSourceID::siliconflow: return kSiliconflow;
    case PublishedOfferSourceID::openrouter: return kOpenrouter;
    case PublishedOfferSourceID::gemini: return kGemini;
    case PublishedOfferSourceID::qwencloud: return kQwencloud;
    case PublishedOfferSourceID::bigmodel: return kBigmodel;
    case PublishedOfferSourceID::baidu: return kBaidu;
    case PublishedOfferSourceID::xfyun: return kXfyun;
    case PublishedOfferSourceID::modelscope: return kModelscope;
    case PublishedOfferSourceID::mimo: return kMimo;
    case PublishedOfferSourceID::kimi: return kKimi;
    case PublishedOfferSourceID::deepseek: return kDeepseek;
    case PublishedOfferSourceID::minimax: return kMinimax;
    }
    // Reached only for a value outside the named identifiers; the empty span then matches no host.
    return {};
}

bool isOfficialHost(PublishedOfferSourceID id, std::string_view host) noexcept {
    const auto hosts = officialHosts(id);
    return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

} // namespace tessory::app
