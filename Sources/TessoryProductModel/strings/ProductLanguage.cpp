#include "TessoryProductModel/strings/ProductLanguage.hpp"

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

template <class Tag>
ProductLanguage resolvedFromList(ProductLanguage language, std::span<const Tag> preferredLanguages) noexcept {
    if (language != ProductLanguage::system) return language;
    if (preferredLanguages.empty()) return ProductLanguage::english;
    return beginsWithChinese(std::string_view(preferredLanguages.front())) ? ProductLanguage::simplifiedChinese
                                                                           : ProductLanguage::english;
}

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
    return {variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG")};
}

std::vector<std::string> ProductLocaleEnvironment::preferredLanguages() const {
    for (const auto* value : {&lcAll, &lcMessages, &lang}) {
        if (!value->has_value() || (*value)->empty()) continue;
        // The first variable that is set decides, even when it names no language.
        std::string tag = languageTagOfLocale(**value);
        if (tag.empty()) return {};
        return {std::move(tag)};
    }
    return {};
}

std::span<const std::string> systemPreferredLanguages() {
    static const std::vector<std::string> languages = ProductLocaleEnvironment::current().preferredLanguages();
    return languages;
}

ProductLanguage resolvedForSystem(ProductLanguage language) {
    if (language != ProductLanguage::system) return language;
    static const ProductLanguage systemLanguage = resolved(ProductLanguage::system, systemPreferredLanguages());
    return systemLanguage;
}

std::string languageTagOfLocale(std::string_view locale) {
    const std::size_t end = locale.find_first_of(".@");
    std::string tag(locale.substr(0, end));
    if (tag == "C" || tag == "POSIX") return {};
    for (char& character : tag) {
        if (character == '_') character = '-';
    }
    return tag;
}

} // namespace tessory::product
