#pragma once
// The fifteen provider identifiers of the offer catalogue, the six every
// catalogue carries, and each provider's official web hosts (the only hosts
// the links of its offers may name). Constant tables; safe from any thread.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <span>
#include <string_view>

namespace tessory::app {

enum class PublishedOfferSourceID {
    tencent,
    alibaba,
    volcengine,
    siliconflow,
    openrouter,
    gemini,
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

// tencent, alibaba, volcengine, siliconflow, openrouter and gemini.
bool isOriginalSource(PublishedOfferSourceID id) noexcept;
inline constexpr std::size_t kOriginalSourceCount = 6;

// Lower-case host names, compared with a URL's host as exact text.
std::span<const std::string_view> officialHosts(PublishedOfferSourceID id) noexcept;
bool isOfficialHost(PublishedOfferSourceID id, std::string_view host) noexcept;

} // namespace tessory::app

namespace tessory::platform {
template <>
struct RawValueTable<app::PublishedOfferSourceID> {
    using ID = app::PublishedOfferSourceID;
    static constexpr std::array<std::pair<ID, std::string_view>, 15> entries{{
        {ID::tencent, "tencent"},
        {ID::alibaba, "alibaba"},
        {ID::volcengine, "volcengine"},
        {ID::siliconflow, "siliconflow"},
        {ID::openrouter, "openrouter"},
        {ID::gemini, "gemini"},
        {ID::qwencloud, "qwencloud"},
        {ID::bigmodel, "bigmodel"},
        {ID::baidu, "baidu"},
        {ID::xfyun, "xfyun"},
        {ID::modelscope, "modelscope"},
        {ID::mimo, "mimo"},
        {ID::kimi, "kimi"},
        {ID::deepseek, "deepseek"},
        {ID::minimax, "minimax"},
    }};
};
} // namespace tessory::platform
