#include "TessorySharingWire/wire/SharingBody.hpp"

#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <algorithm>

namespace tessory::sharing {

namespace SharingWire {

void decodeBodyWith(platform::ByteView body, std::size_t maximumBytes,
                    const std::function<void(const platform::JsonValueReader&)>& decode) {
    if (maximumBytes < 1 || maximumBytes > kMaximumBodyBytes || body.size() > maximumBytes) {
        throw SharingError(SharingErrorCase::invalidData);
    }
    nlohmann::json document;
    try {
        // The structure is judged before any token's content, as a scan that
        // builds nothing would judge it; every refusal is the same anyway.
        document = platform::parseStrictJson(platform::asText(body), {.maximumBytes = maximumBytes,
                                                                      .maximumDepth = kMaximumBodyDepth,
                                                                      .maximumValues = kMaximumBodyValues,
                                                                      .deferTokenErrors = true});
        decode(platform::JsonValueReader(document));
    } catch (...) {
        platform::cleanse(document);
        throw SharingError(SharingErrorCase::invalidData);
    }
    platform::cleanse(document);
}

} // namespace SharingWire

void sharingKeys(const platform::JsonValueReader& value, std::span<const std::string_view> allowed) {
    const auto object = value.object();
    object.forEachMember([&allowed](const std::string& name, const platform::JsonValueReader&) {
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
            throw SharingError(SharingErrorCase::invalidData);
        }
    });
}

void sharingKeys(const platform::JsonValueReader& value, std::initializer_list<std::string_view> allowed) {
    sharingKeys(value, std::span<const std::string_view>(allowed.begin(), allowed.size()));
}

} // namespace tessory::sharing
