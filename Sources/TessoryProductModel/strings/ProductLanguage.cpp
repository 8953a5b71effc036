/*
 * Turns the process's locale variables into an ordered list of language tags and picks Chinese or
 * English from it. Only the front tag counts when resolving, so the order in which tags are added
 * decides the language. A concrete preference bypasses the list and the environment.
 */
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <algorithm>
#include <cstdlib>

namespace tessory::product {

namespace {

bool beginsWithChinese(std::string_view tag) noexcept {
    // Lower-casing cannot turn any other character into ASCII "z" or "h", so
    // comparing the first two bytes case-insensitively is the whole test.
    const auto lower = [](char character) {
        return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
    };
    return tag.size() >= 2 && lower(tag[0]) == 'z' && lower(tag[1]) == 'h';
}

// Shared body of both public overloads, since a span of strings does not convert to a span of
// views.
template <class Tag>
ProductLanguage resolvedFromList(ProductLanguage language, std::span<const Tag> preferredLanguages) noexcept {
    if (language != ProductLanguage::system) return language;
    // Must come before front(), which is undefined on an empty span.
    if (preferredLanguages.empty()) return ProductLanguage::english;
    return beginsWithChinese(std::string_view(preferredLanguages.front())) ? ProductLanguage::simplifiedChinese
                                                                           : ProductLanguage::english;
}

// Copies the value, because a later change of the environment may invalidate the pointer getenv
// returns.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

} // namespace

std::ostream& operator<<(std::ostream& stream, ProductLanguage language) { return stream << platform::toRaw(language); }

ProductLanguage resolved(ProductLanguage language, std::span<const std::string> preferredLanguages) noexcept {
    return resolvedFromList(language, preferredLanguages);
}

ProductLanguage resolved(ProductLanguage language, std::span<const std::string_view> preferredLanguages) noexcept {
    return resolvedFromList(language, preferredLanguages);
}

ProductLocaleEnvironment ProductLocaleEnvironment::current() {
    // Positional: the order must match the struct's fields. They share one type, so a swap would
    // still compile but change the precedence.
    return {variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG"), variable("LANGUAGE")};
}

std::vector<std::string> ProductLocaleEnvironment::preferredLanguages() const {
    std::vector<std::string> tags;
    const auto add = [&tags](std::string tag) {
        if (tag.empty() || std::find(tags.begin(), tags.end(), tag) != tags.end()) return;
        tags.push_back(std::move(tag));
    };
    if (language.has_value()) {
        std::string_view rest = *language;
        while (true) {
            const std::size_t colon = rest.find(':');
            // Without a further colon, substr takes the whole remainder, so the last entry is
            // added before the loop ends. "zh_CN::en_US" adds zh-CN, drops the empty middle, then
            // adds en-US.
            add(languageTagOfLocale(rest.substr(0, colon)));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const auto* value : {&lcAll, &lcMessages, &lang}) {
        if (!value->has_value() || (*value)->empty()) continue;
        // The first variable that is set decides, even when it names no language.
        add(languageTagOfLocale(**value));
        // With LC_ALL=C and LANG=zh_CN.UTF-8, LANG is not consulted; if LANGUAGE is unset too, the
        // list stays empty and `system` resolves to English.
        break;
    }
    return tags;
}

std::vector<std::string> systemPreferredLanguages() { return ProductLocaleEnvironment::current().preferredLanguages(); }

ProductLanguage resolvedForSystem(ProductLanguage language) {
    if (language != ProductLanguage::system) return language;
    const auto languages = systemPreferredLanguages();
    return resolved(ProductLanguage::system, std::span<const std::string>(languages));
}

std::string languageTagOfLocale(std::string_view locale) {
    const std::size_t end = locale.find_first_of(".@");
    std::string tag(locale.substr(0, end));
    // Compared after the cut, so "C.UTF-8" names no language either.
    if (tag == "C" || tag == "POSIX") return {};
    for (char& character : tag) {
        if (character == '_') character = '-';
    }
    return tag;
}

} // namespace tessory::product
