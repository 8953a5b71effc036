#include "TessoryProductModel/strings/ProductStrings.hpp"

#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/TextRegularExpression.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace tessory::product {

namespace {

constexpr std::array<ProductStrings::DynamicPattern, ProductStrings::kDynamicPatternCount> kDynamicPatterns{{
    {"^(\\d+) 个已保存账号$", "$1 saved accounts", " 个已保存账号"},
    {"^(\\d+) 个文件$", "$1 files", " 个文件"},
    {"^文件数量：(\\d+)$", "Files: $1", "文件数量："},
    {"^(\\d+) 天后$", "in $1 days", " 天后"},
    {"^(\\d+) 小时后$", "in $1 hours", " 小时后"},
    {"^(\\d+) 分钟后$", "in $1 minutes", " 分钟后"},
    {"^额度上次更新 (\\d{2}-\\d{2} \\d{2}:\\d{2})$", "Quota updated $1", "额度上次更新 "},
    {"^额度暂未更新；上次更新 (\\d{2}-\\d{2} \\d{2}:\\d{2})$", "Quota not refreshed; last update $1",
     "额度暂未更新；上次更新 "},
    {"^套餐上次更新 (\\d{2}-\\d{2} \\d{2}:\\d{2})$", "Plan updated $1", "套餐上次更新 "},
    {"^套餐暂未更新；上次更新 (\\d{2}-\\d{2} \\d{2}:\\d{2})$", "Plan not refreshed; last update $1",
     "套餐暂未更新；上次更新 "},
    {"^名称上次更新 (\\d{2}-\\d{2} \\d{2}:\\d{2})$", "Name updated $1", "名称上次更新 "},
    // The collaboration console's counts and ages.
    {"^(\\d+) 分钟前$", "$1 min ago", " 分钟前"},
    {"^(\\d+) 项需恢复$", "$1 need recovery", " 项需恢复"},
    {"^(\\d+) 项待主控确认$", "$1 awaiting the lead's confirmation", " 项待主控确认"},
    {"^(\\d+) 项已确认$", "$1 confirmed", " 项已确认"},
    {"^另有 (\\d+\\+?) 项$", "$1 more", "另有 "},
    {"^过期协作项 (\\d+)$", "Expired collaboration item $1", "过期协作项 "},
    // A failure of the notes folder that carries the backend's error number.
    {"^备忘录文件夹操作失败（错误 (-?\\d+)），请重新读取；已有内容保持。$",
     "The notes folder reported error $1. Read it again; existing content is unchanged.", "备忘录文件夹操作失败（错误 "},
    // A failure of the weather or the music player that carries the service's error number.
    {"^天气 服务暂不可用（错误 (-?\\d+)），请稍后重试。$", "The weather service is unavailable (error $1). Try again later.",
     "天气 服务暂不可用（错误 "},
    {"^音乐播放器 服务暂不可用（错误 (-?\\d+)），请稍后重试。$",
     "The music player is unavailable (error $1). Try again later.", "音乐播放器 服务暂不可用（错误 "},
}};

// Eight bytes at a time; every byte of the key takes part, so keys that share
// long prefixes (most Chinese sentences here do) still spread.
std::uint64_t hashKey(std::string_view key) noexcept {
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ key.size();
    const char* bytes = key.data();
    std::size_t remaining = key.size();
    while (remaining >= 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, bytes, 8);
        hash = (hash ^ chunk) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
        bytes += 8;
        remaining -= 8;
    }
    std::uint64_t tail = 0;
    if (remaining > 0) std::memcpy(&tail, bytes, remaining);
    hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return hash ^ (hash >> 29);
}

// An open-addressing table over the constant rows: slots hold a row number
// (plus one; zero is empty) and the key's hash, probed linearly. At most half
// full, so a probe ends after a few slots.
class EnglishTable {
public:
    explicit EnglishTable(std::span<const ProductStringRow> rows) : rows_(rows) {
        const std::size_t slotCount = std::bit_ceil(std::max<std::size_t>(16, rows.size() * 2));
        mask_ = slotCount - 1;
        slots_.assign(slotCount, Slot{});
        for (std::size_t index = 0; index < rows.size(); ++index) insert(static_cast<std::uint32_t>(index));
    }

    const ProductStringRow* find(std::string_view key) const noexcept {
        // Longer texts are no keys; answering without hashing them keeps a
        // lookup of a long text (or a long chain of prefixes) linear.
        if (key.size() > longestKey_) return nullptr;
        const std::uint64_t hash = hashKey(key);
        const auto shortHash = static_cast<std::uint32_t>(hash);
        for (std::size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
            const Slot& candidate = slots_[slot];
            if (candidate.rowPlusOne == 0) return nullptr;
            if (candidate.hash == shortHash) {
                const ProductStringRow& row = rows_[candidate.rowPlusOne - 1];
                if (row.chinese == key) return &row;
            }
        }
    }

    std::size_t size() const noexcept { return size_; }

private:
    struct Slot {
        std::uint32_t rowPlusOne = 0;
        std::uint32_t hash = 0;
    };

    void insert(std::uint32_t row) {
        const std::string_view key = rows_[row].chinese;
        if (find(key) != nullptr) {
            // A defect of the constant rows, never of input: stop rather than
            // show one of two texts at random.
            std::fprintf(stderr, "ProductStrings: duplicate key in the English table (row %u)\n", row + 1);
            std::abort();
        }
        const std::uint64_t hash = hashKey(key);
        std::size_t slot = hash & mask_;
        while (slots_[slot].rowPlusOne != 0) slot = (slot + 1) & mask_;
        slots_[slot] = {row + 1, static_cast<std::uint32_t>(hash)};
        longestKey_ = std::max(longestKey_, key.size());
        ++size_;
    }

    std::span<const ProductStringRow> rows_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
    std::size_t longestKey_ = 0;
};

const EnglishTable& englishTable() {
    static const EnglishTable table(productStringRows());
    return table;
}

// Each pattern is compiled the first time a text holds its fixed words: most
// never are in a session, and compiling them all at once at start-up loaded
// the regular expression engine and its Unicode property data for nothing.
class CompiledPattern {
public:
    // Nothing for a pattern that does not compile; the others still apply.
    const platform::RegularExpression* expression(std::string_view pattern) {
        std::call_once(once_, [&] {
            try {
                expression_.emplace(pattern);
            } catch (const platform::TextError&) {
            }
        });
        return expression_ ? &*expression_ : nullptr;
    }

private:
    std::once_flag once_;
    std::optional<platform::RegularExpression> expression_;
};

std::array<CompiledPattern, ProductStrings::kDynamicPatternCount>& compiledPatterns() {
    static std::array<CompiledPattern, ProductStrings::kDynamicPatternCount> patterns;
    return patterns;
}

// The first pattern that matches anywhere rewrites every one of its matches.
std::optional<std::string> applyDynamicPatterns(std::string_view source) {
    if (!platform::isValidUtf8(source)) return std::nullopt;
    try {
        for (std::size_t index = 0; index < kDynamicPatterns.size(); ++index) {
            const auto& pattern = kDynamicPatterns[index];
            // Most texts lack the pattern's fixed words; skip the search for them.
            if (source.find(pattern.requiredText) == std::string_view::npos) continue;
            const auto* expression = compiledPatterns()[index].expression(pattern.pattern);
            if (expression != nullptr && expression->containsMatch(source)) {
                return expression->replacingMatches(source, pattern.replacementTemplate);
            }
        }
    } catch (const platform::TextError&) {
        // Shown as written rather than failing a view.
    }
    return std::nullopt;
}

// One sentence or clause through the table, then the patterns; as written
// when neither knows it.
std::string translatedPiece(std::string_view piece) {
    if (const ProductStringRow* row = englishTable().find(piece)) return std::string(row->english);
    if (auto patterned = applyDynamicPatterns(piece)) return std::move(*patterned);
    return std::string(piece);
}

// "等待更新：" + the reason's clause + "。", then up to two sentences of their
// own: the clause starts an English sentence of its own, each later sentence
// is looked up whole (with its "。") and follows after a space.
std::string translatedUpdateWait(std::string_view rest) {
    static constexpr std::string_view kFullStop = "。";
    std::string built(ProductStrings::kUpdateWaitEnglish);
    const std::size_t clauseEnd = rest.find(kFullStop);
    if (clauseEnd == std::string_view::npos) return built + translatedPiece(rest);
    built += translatedPiece(rest.substr(0, clauseEnd));
    built += '.';
    rest.remove_prefix(clauseEnd + kFullStop.size());
    while (!rest.empty()) {
        const std::size_t end = rest.find(kFullStop);
        const std::size_t length = end == std::string_view::npos ? rest.size() : end + kFullStop.size();
        built += ' ';
        built += translatedPiece(rest.substr(0, length));
        rest.remove_prefix(length);
    }
    return built;
}

// The English result: a view of a table entry or of (part of) the source, or
// a built text.
struct Translation {
    std::string_view view;
    std::optional<std::string> built;
    bool viewsSource = false;
};

// The prefixes of a failed or unfinished account operation, each followed by
// the reason's own text.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kReasonPrefixes{{
    {ProductStrings::kRebindIncompletePrefix, ProductStrings::kRebindIncompleteEnglish},
    {ProductStrings::kUpdateFailedPrefix, ProductStrings::kUpdateFailedEnglish},
    {ProductStrings::kUpdateIncompletePrefix, ProductStrings::kUpdateIncompleteEnglish},
}};

// The English of the reason prefix that `text` starts with, after removing it.
std::optional<std::string_view> takeReasonPrefix(std::string_view& text) {
    for (const auto& [chinese, english] : kReasonPrefixes) {
        if (text.starts_with(chinese)) {
            text.remove_prefix(chinese.size());
            return english;
        }
    }
    return std::nullopt;
}

Translation translateToEnglish(std::string_view source) {
    // The prefix rule looks the remainder up again through the table, the rule
    // and the patterns; unrolled into a loop so a long chain of prefixes
    // cannot exhaust the stack.
    std::string prefixes;
    bool prefixed = false;
    std::string_view rest = source;
    const ProductStringRow* row = englishTable().find(rest);
    if (row == nullptr && rest.starts_with(ProductStrings::kUpdateWaitPrefix)) {
        rest.remove_prefix(ProductStrings::kUpdateWaitPrefix.size());
        return {{}, translatedUpdateWait(rest), false};
    }
    while (row == nullptr) {
        const auto english = takeReasonPrefix(rest);
        if (!english) break;
        prefixes += *english;
        prefixed = true;
        row = englishTable().find(rest);
    }

    std::optional<std::string> patterned;
    if (row == nullptr) patterned = applyDynamicPatterns(rest);

    if (!prefixed) {
        if (row != nullptr) return {row->english, std::nullopt, false};
        if (patterned) return {{}, std::move(patterned), false};
        return {source, std::nullopt, true};
    }
    const std::string_view tail = row != nullptr ? row->english : patterned ? std::string_view(*patterned) : rest;
    prefixes += tail;
    return {{}, std::move(prefixes), false};
}

} // namespace

ProductText ProductStrings::text(const char* source, ProductLanguage language) {
    return text(std::string_view(source == nullptr ? "" : source), language);
}

ProductText ProductStrings::text(std::string_view source, ProductLanguage language) {
    if (resolvedForSystem(language) == ProductLanguage::simplifiedChinese) return ProductText::viewing(source);
    Translation translation = translateToEnglish(source);
    if (translation.built) return ProductText::holding(std::move(*translation.built));
    return ProductText::viewing(translation.view);
}

ProductText ProductStrings::text(std::string&& source, ProductLanguage language) {
    if (resolvedForSystem(language) == ProductLanguage::simplifiedChinese)
        return ProductText::holding(std::move(source));
    Translation translation = translateToEnglish(source);
    if (translation.built) return ProductText::holding(std::move(*translation.built));
    if (translation.viewsSource) return ProductText::holding(std::move(source));
    return ProductText::viewing(translation.view);
}

std::optional<std::string_view> ProductStrings::english(std::string_view chinese) {
    if (const ProductStringRow* row = englishTable().find(chinese)) return row->english;
    return std::nullopt;
}

std::size_t ProductStrings::englishEntryCount() { return englishTable().size(); }

std::span<const ProductStrings::DynamicPattern, ProductStrings::kDynamicPatternCount>
ProductStrings::dynamicPatterns() noexcept {
    return kDynamicPatterns;
}

} // namespace tessory::product
