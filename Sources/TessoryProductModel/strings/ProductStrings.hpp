#pragma once
// The lookup of every user-visible text. Texts are written in the code in
// Simplified Chinese and passed here with the language to show them in; in
// English they are looked up, in this order, in the English table (exact
// match), by the update-wait rule ("等待更新：" + clause + "。" and the
// sentences after it give "Waiting to update: " + the clause's lookup + "."
// and each sentence's lookup), by the reason prefix rule ("重新绑定未完成：",
// "更新失败：" or "更新未完成：" + rest gives "Rebind incomplete: ", "Update
// failed: " or "Update incomplete: " + the lookup of rest) and by patterns
// for texts with numbers or times in them. A text none of them translates is
// shown as written. Templates stay templates: the caller formats "%d" and "%@" after
// the lookup.
//
// Convention for callers: pass the Chinese text as a string literal directly
// in the call (ProductStrings::text with the literal first), or mark a literal
// that is looked up later with ProductStrings::source. A test scans the
// sources for both forms and fails for a literal without an English row.
//
// Guarantees: never throws for any input (text that is not UTF-8 skips the
// patterns); a Chinese lookup or a table hit allocates nothing. The table and
// the patterns are built once, on first need, under a once-only guard; after
// that everything is read-only, so any thread may call at any time.

#include "TessoryProductModel/strings/ProductLanguage.hpp"
#include "TessoryProductModel/strings/ProductStringsTable.hpp"

#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tessory::product {

// The text to show: a view of the source that was passed in or of an English
// table entry (static storage), or a text a rule built, held by value.
// A result that views its source is valid only while that source lives; pass
// temporaries as std::string (the result then holds them).
class ProductText {
public:
    static ProductText viewing(std::string_view text) noexcept { return ProductText(text); }
    static ProductText holding(std::string text) noexcept { return ProductText(std::move(text)); }

    std::string_view view() const noexcept {
        if (const auto* held = std::get_if<std::string>(&storage_)) return *held;
        return std::get<std::string_view>(storage_);
    }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    bool holdsText() const noexcept { return std::holds_alternative<std::string>(storage_); }

    friend bool operator==(const ProductText& left, std::string_view right) noexcept { return left.view() == right; }
    friend std::ostream& operator<<(std::ostream& stream, const ProductText& text) { return stream << text.view(); }

private:
    explicit ProductText(std::string_view text) noexcept : storage_(text) {}
    explicit ProductText(std::string text) noexcept : storage_(std::move(text)) {}

    std::variant<std::string_view, std::string> storage_;
};

class ProductStrings {
public:
    ProductStrings() = delete;

    static constexpr std::string_view kRebindIncompletePrefix = "重新绑定未完成：";
    static constexpr std::string_view kRebindIncompleteEnglish = "Rebind incomplete: ";
    static constexpr std::string_view kUpdateFailedPrefix = "更新失败：";
    static constexpr std::string_view kUpdateFailedEnglish = "Update failed: ";
    static constexpr std::string_view kUpdateIncompletePrefix = "更新未完成：";
    static constexpr std::string_view kUpdateIncompleteEnglish = "Update incomplete: ";
    static constexpr std::string_view kUpdateWaitPrefix = "等待更新：";
    static constexpr std::string_view kUpdateWaitEnglish = "Waiting to update: ";
    static constexpr std::size_t kDynamicPatternCount = 20;

    // The text to show for `source` in `language`; `system` follows the
    // system's preferred languages (ProductLanguage.hpp).
    static ProductText text(const char* source, ProductLanguage language);
    static ProductText text(std::string_view source, ProductLanguage language);
    static ProductText text(std::string&& source, ProductLanguage language);

    // Marks a literal as a source text that is looked up later; returns it.
    static constexpr std::string_view source(std::string_view chinese) noexcept { return chinese; }

    // The English table itself, for callers that choose their own fallback:
    // the English text of exactly this key, or nothing.
    static std::optional<std::string_view> english(std::string_view chinese);
    // The number of keys in the table.
    static std::size_t englishEntryCount();

    // The patterns in their order: ICU pattern, replacement template, and the
    // fixed words of the pattern that any text it matches contains.
    struct DynamicPattern {
        std::string_view pattern;
        std::string_view replacementTemplate;
        std::string_view requiredText;
    };
    static std::span<const DynamicPattern, kDynamicPatternCount> dynamicPatterns() noexcept;
};

} // namespace tessory::product
