// The header a record store reads of a file before it trusts it, on arbitrary
// bytes. Beyond refusing with its own errors only: a header that reads writes
// back, member by member, to a document that reads as the same header.

#include "FuzzRefusals.hpp"

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/records/FoundationPersistenceCodec.hpp"
#include "TessoryFoundation/records/FoundationValidationError.hpp"

#include "TessoryPlatform/json/JsonReadError.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace tessory::foundation;

bool same(const RawPersistenceHeader& left, const RawPersistenceHeader& right) {
    return left.persistenceFormatVersion == right.persistenceFormatVersion &&
        left.schemaVersion == right.schemaVersion && left.recordID == right.recordID &&
        left.revision == right.revision && left.createdAt == right.createdAt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tessory::fuzzing::refusalsAllowed<tessory::platform::JsonReadError, FoundationValidationError>([&] {
        const auto header = RawPersistenceHeader::decode(tessory::platform::ByteView(data, size));
        const nlohmann::json written{{"persistenceFormatVersion", header.persistenceFormatVersion},
                                     {"schemaVersion", encodeJson(header.schemaVersion)},
                                     {"recordID", encodeJson(header.recordID)},
                                     {"revision", header.revision},
                                     {"createdAt", encodeJson(header.createdAt)}};
        const std::string text = written.dump();
        const auto again = RawPersistenceHeader::decode(tessory::platform::asBytes(text));
        if (!same(header, again)) std::abort();
    });
    return 0;
}
