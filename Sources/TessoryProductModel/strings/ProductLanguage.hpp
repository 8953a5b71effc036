#pragma once
// The interface language preference and how "system" becomes a concrete
// language.
//
// The system's preferred languages on Linux: first the usable entries of
// LANGUAGE (the GNU priority list, "zh_CN:en_US"), then the message locale,
// the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty (POSIX
// precedence). "C" and "POSIX" name no language. A locale such as
// "zh_CN.UTF-8@pinyin" gives the tag "zh-CN". The variables are read each
// time they are asked for, never cached, so a change of the environment (a
// test's, or one made by the process itself) is seen on the next render.
// Callers that want other values (tests) build a ProductLocaleEnvironment
// themselves.
// Pure values and functions; any thread (the environment reads take no lock:
// the process must not change its environment from another thread meanwhile).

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
    std::optional<std::string> language = std::nullopt; // $LANGUAGE, the GNU list

    // Reads the four variables of this process.
    static ProductLocaleEnvironment current();

    // "ll-CC" style tags: each usable LANGUAGE entry in its order (empty
    // entries, "C" and "POSIX" skipped, duplicates dropped), then the tag of
    // the message locale when it names a language and is not listed yet.
    std::vector<std::string> preferredLanguages() const;
};

// The system's preferred languages of this process, read now.
std::vector<std::string> systemPreferredLanguages();

// `language` resolved against systemPreferredLanguages() read now.
ProductLanguage resolvedForSystem(ProductLanguage language);

// The language tag in a POSIX locale name: the part before "." and "@", with
// "_" turned into "-"; empty for "C", "POSIX" and an empty name.
std::string languageTagOfLocale(std::string_view locale);

} // namespace tessory::product
