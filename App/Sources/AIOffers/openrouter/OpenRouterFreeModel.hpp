#pragma once
// The free text models of OpenRouter's public model list: which listings
// count as free, their cleaned display names and their order, the rule for a
// free model identifier and the address of a model's page. Parses bytes it is
// handed; fetching belongs to the directory reader. Pure; thread-safe.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

struct OpenRouterFreeModel {
    static constexpr std::size_t kMaximumBodyBytes = 4'194'304;
    static constexpr std::size_t kMaximumListings = 2'000;
    static constexpr std::size_t kMaximumIdBytes = 128;
    static constexpr std::size_t kMaximumNameCharacters = 120;
    static constexpr std::string_view kWebsiteOrigin = "https://openrouter.ai";

    // The single refusal of the parser.
    class DirectoryError final : public std::exception {
    public:
        const char* what() const noexcept override { return "invalid"; }
    };

    std::string id;
    std::string name;

    // The free models sorted by id. Throws DirectoryError for a body over
    // 4 MiB or a listing count outside 1 to 2000; JSON errors pass unchanged.
    static std::vector<OpenRouterFreeModel> parseDirectory(platform::ByteView body);

    // "vendor/model:free": two non-empty segments of lower-case letters,
    // digits, "-", "." and "_" that begin and end with a letter or digit.
    static bool isFreeModelID(std::string_view id) noexcept;

    // https://openrouter.ai/<id> for a free model id; none otherwise.
    std::optional<std::string> officialModelURL() const;

    // {"id":…, "name":…}, both required strings.
    static OpenRouterFreeModel decode(platform::JsonValueReader value);
    nlohmann::ordered_json encoded() const;

    friend bool operator==(const OpenRouterFreeModel&, const OpenRouterFreeModel&) = default;
};

// Zero as the list writes prices: "0", or "0." followed by one or more "0".
bool isZeroPrice(std::string_view price) noexcept;

} // namespace tessory::app
