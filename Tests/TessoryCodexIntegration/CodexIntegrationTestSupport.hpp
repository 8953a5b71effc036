#pragma once
// Helpers the host integration tests share: decoding a JSON text through a
// module decoder, and catching the strict decoders' data-corrupted errors.

#include "TessoryCodexIntegration/versions/CodexWireValidation.hpp"

#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace tessory::codexintegration::testing {

// Reads `text` strictly and hands the top level to `decode`.
template <class Decode>
auto decodeText(const std::string& text, Decode&& decode) {
    const auto tree = platform::parseStrictJson(text);
    return decode(platform::JsonValueReader(tree));
}

// The description and path of the data-corrupted error `operation` throws;
// nothing when it throws none (other errors escape).
struct Corruption {
    std::string description;
    std::string codingPath;
};

template <class Operation>
std::optional<Corruption> corruptionOf(Operation&& operation) {
    try {
        operation();
    } catch (const CodexDataCorruptedError& error) {
        return Corruption{error.description(), error.codingPath()};
    }
    return std::nullopt;
}

// The category of the JSON reader's own error; nothing when there is none.
template <class Operation>
std::optional<platform::JsonReadErrorCategory> readErrorOf(Operation&& operation) {
    try {
        operation();
    } catch (const platform::JsonReadError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

} // namespace tessory::codexintegration::testing
