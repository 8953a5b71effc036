// Reading a protected blob's JSON from arbitrary bytes (a row body of the
// clipboard database). Beyond not crashing: only the reader's and the blob's
// own errors come out; whatever is accepted writes back to JSON that reads as
// the same blob; and opening it with a key never does anything but return or
// throw the protection error. The quick read of the usual form must give what
// the strict reader gives, value or error.

#include "TessoryAppStorageRuntime/protected/PersistenceProtectionService.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory::storage;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<ProtectedPersistenceBlob> strict;
    try {
        strict.emplace(ProtectedPersistenceBlob::fromJson(
            tessory::platform::parseStrictJson(text, {.maximumBytes = 1 << 20, .maximumDepth = 4})));
    } catch (const tessory::platform::JsonReadError&) {
    } catch (const PersistenceProtectionError&) {}
    std::optional<ProtectedPersistenceBlob> blob;
    try {
        blob.emplace(ProtectedPersistenceBlob::decodeJson(text, 1 << 20));
    } catch (const tessory::platform::JsonReadError&) {
        if (strict) std::abort();
        return 0;
    } catch (const PersistenceProtectionError&) {
        if (strict) std::abort();
        return 0;
    }
    if (!strict || *strict != *blob) std::abort();
    if (ProtectedPersistenceBlob::decodeJson(blob->encodedJson(), 8 << 20) != *blob) std::abort();

    static const PersistenceProtectionKeyContext key(PersistenceProtectionKeyReference("clipboard.history-master.v1"),
                                                     tessory::platform::Bytes(32, 1));
    try {
        (void)PersistenceProtectionService::openPayload(*blob, PersistenceDataClassification::publicOperational, &key);
    } catch (const PersistenceProtectionError&) {}
    return 0;
}
