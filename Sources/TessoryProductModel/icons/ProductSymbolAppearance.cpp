/*
 * Converts a symbol appearance to and from a dictionary of texts, and prints it. Writing and
 * reading use the same four keys. Reading first settles on one dictionary, putting an empty one in
 * place of anything absent or not wholly text, and then looks up each field in it, so the lookups
 * need no type checks of their own.
 */
#include "TessoryProductModel/icons/ProductSymbolAppearance.hpp"

namespace tessory::product {

namespace {

using Value = platform::UserDefaultsValue;

// These keys are part of the stored form: after a change to one, values saved under the old key
// read as the default.
constexpr std::string_view kFillKey = "fill";
constexpr std::string_view kRenderingKey = "rendering";
constexpr std::string_view kWeightKey = "weight";
constexpr std::string_view kAnimationKey = "animation";

// The entry of a dictionary whose every value is text.
std::optional<std::string_view> entry(const Value::Dictionary& dictionary, std::string_view key) {
    const auto found = dictionary.find(key);
    if (found == dictionary.end()) return std::nullopt;
    // The pointer is dereferenced unchecked, so callers must first rule out values that are not
    // text, as the loop in fromStoredValue does.
    return std::string_view(*found->second.asString());
}

// An absent key and a text that names no case both end in the fallback.
template <class Enum>
Enum option(const Value::Dictionary& dictionary, std::string_view key, Enum fallback) {
    const auto raw = entry(dictionary, key);
    if (!raw) return fallback;
    return platform::fromRaw<Enum>(*raw).value_or(fallback);
}

} // namespace

Value::Dictionary ProductSymbolAppearance::storedValue() const {
    return {
        {std::string(kFillKey), Value::string(std::string(platform::toRaw(fill)))},
        {std::string(kRenderingKey), Value::string(std::string(platform::toRaw(rendering)))},
        {std::string(kWeightKey), Value::string(std::string(platform::toRaw(weight)))},
        {std::string(kAnimationKey), Value::string(std::string(platform::toRaw(animation)))},
    };
}

ProductSymbolAppearance ProductSymbolAppearance::fromStoredValue(const std::optional<Value>& stored) {
    static const Value::Dictionary kEmpty;
    const Value::Dictionary* dictionary = stored ? stored->asDictionary() : nullptr;
    if (dictionary != nullptr) {
        for (const auto& [key, value] : *dictionary) {
            // One value that is not text rejects the whole dictionary, even under an unrelated
            // key, so a valid "weight" beside it is lost too.
            if (value.asString() == nullptr) {
                dictionary = nullptr;
                break;
            }
        }
    }
    const Value::Dictionary& entries = dictionary != nullptr ? *dictionary : kEmpty;

    // The fallbacks for the last three fields come from the member initialisers, so a changed
    // default there applies here too. The fallback for fill is written out below instead.
    const ProductSymbolAppearance defaults;
    ProductSymbolAppearance appearance;
    // An absent entry is an empty optional, which equals no text, so it gives filled.
    appearance.fill = entry(entries, kFillKey) == platform::toRaw(ProductSymbolFill::outline)
        ? ProductSymbolFill::outline
        : ProductSymbolFill::filled;
    appearance.rendering = option(entries, kRenderingKey, defaults.rendering);
    appearance.weight = option(entries, kWeightKey, defaults.weight);
    appearance.animation = option(entries, kAnimationKey, defaults.animation);
    return appearance;
}

// A default appearance prints as ProductSymbolAppearance(filled, multicolor, regular, automatic).
std::ostream& operator<<(std::ostream& stream, const ProductSymbolAppearance& appearance) {
    return stream << "ProductSymbolAppearance(" << platform::toRaw(appearance.fill) << ", "
                  << platform::toRaw(appearance.rendering) << ", " << platform::toRaw(appearance.weight) << ", "
                  << platform::toRaw(appearance.animation) << ")";
}

} // namespace tessory::product
