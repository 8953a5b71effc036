#pragma once
// The interface language preference and how "system" becomes a concrete
// language.
//
// The system's preferred languages on Linux are the process's message locale:
// the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty (POSIX
// precedence). "C" and "POSIX" name no language. A locale such as
// "zh_CN.UTF-8@pinyin" gives the one tag "zh-CN". Callers that want other
// values (tests) build a ProductLocaleEnvironment themselves.
// Pure values and functions; any thread.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::product {

enum class ProductLanguage { system, simplifiedChinese, english };

} // namespace tessory::product

namespace tessory::platform {

template <>
struct RawValueTable<product::ProductLanguage> {
    static constexpr std::array<std::pair<product::ProductLanguage, std::string_view>, 3> entries{{
        {product::ProductLanguage::system, "system"},
        {product::ProductLanguage::simplifiedChinese, "zh-Hans"},
        {product::ProductLanguage::english, "en"},
    }};
};

} // namespace tessory::platform

namespace tessory::product {

std::ostream& operator<<(std::ostream& stream, ProductLanguage language);

// `simplifiedChinese` or `english`, never `system`. A concrete language is
// returned unchanged without looking at the list; `system` takes the first
// tag only: Chinese in any variant ("zh", "zh-Hant", "ZH-hk") gives
// `simplifiedChinese`, any other tag or an empty list gives `english`.
ProductLanguage resolved(ProductLanguage language, std::span<const std::string> preferredLanguages) noexcept;
ProductLanguage resolved(ProductLanguage language, std::span<const std::string_view> preferredLanguages) noexcept;

// The locale variables that name the user's language.
struct ProductLocaleEnvironment {
    std::optional<std::string> lcAll; // $LC_ALL
    std::optional<std::string> lcMessages; // $LC_MESSAGES
    std::optional<std::string> lang; // $LANG

    // Reads the three variables of this process.
    static ProductLocaleEnvironment current();

    // At most one tag, "ll-CC" style; empty for no language.
    std::vector<std::string> preferredLanguages() const;
};

// The system's preferred languages of this process, read once: a process's
// locale variables are fixed for its life, and reading them once keeps every
// lookup free of environment access.
std::span<const std::string> systemPreferredLanguages();

// `language` resolved against systemPreferredLanguages().
ProductLanguage resolvedForSystem(ProductLanguage language);

// The language tag in a POSIX locale name: the part before "." and "@", with
// "_" turned into "-"; empty for "C", "POSIX" and an empty name.
std::string languageTagOfLocale(std::string_view locale);

} // namespace tessory::product
