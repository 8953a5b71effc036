/*
 * Encodes the fence and arm records and the file identity as canonical JSON bytes, and decodes the
 * first two. Decoding checks the size, parses strictly, reads the fields, then encodes the result
 * again and demands the very same bytes. Encoder and reader therefore have to change together: a
 * field known to only one of them makes decoding fail.
 */
#include "TessoryAppStorageRuntime/codexhome/LocalHostRecords.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tessory::storage {

namespace {

using Json = nlohmann::json;

// Shared by the fence record and by the arm, which embeds a fence, so both carry the same form.
Json fenceJson(const LocalHostFence& fence) {
    return Json{{"legacy", fence.legacy.toJson()},
                {"local", fence.local.toJson()},
                {"mode", fence.mode},
                {"namespace", fence.recordNamespace},
                {"nonce", fence.nonce.uuidString()},
                {"operationID", fence.operationID.uuidString()},
                {"owner", fence.owner},
                {"root", fence.root.toJson()},
                {"schema", fence.schema}};
}

// Reads the fields without comparing mode, owner or schema with expected values; that is left to
// whoever uses the fence.
LocalHostFence readFence(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    LocalHostFence fence;
    fence.legacy = LocalHostFileIdentity::fromJson(object.required("legacy"));
    fence.local = LocalHostFileIdentity::fromJson(object.required("local"));
    fence.mode = object.required("mode").readString();
    fence.recordNamespace = object.required("namespace").readString();
    fence.nonce = object.required("nonce").readUuid();
    fence.operationID = object.required("operationID").readUuid();
    fence.owner = object.required("owner").readString();
    fence.root = LocalHostFileIdentity::fromJson(object.required("root"));
    fence.schema = object.required("schema").readInt64();
    return fence;
}

platform::Bytes canonicalBytes(const Json& value) {
    // These options are part of the stored format. With another key order or slash escaping,
    // records already written would no longer match their re-encoding and would be refused.
    platform::CanonicalJsonOptions options;
    options.keyOrder = platform::JsonKeyOrder::utf8Bytes;
    options.escapeSlashes = false;
    platform::Bytes bytes = platform::canonicalJsonBytes(value, options);
    // The same limit holds for writing and reading, so a record that could not be read back is
    // never handed out. Here it is a storage error, in parseRecord a conflict.
    if (bytes.empty() || bytes.size() > kLocalHostRecordMaximumBytes) {
        throw DesktopSwitchError(DesktopSwitchError::Case::storage);
    }
    return bytes;
}

Json parseRecord(platform::ByteView bytes) {
    // Comes before parsing, so oversized input is never copied or parsed.
    if (bytes.empty() || bytes.size() > kLocalHostRecordMaximumBytes) {
        throw DesktopSwitchError(DesktopSwitchError::Case::conflict);
    }
    return platform::parseStrictJson(platform::toString(bytes));
}

void requireCanonical(platform::ByteView input, const platform::Bytes& reencoded) {
    // The form of std::equal with four iterators compares the lengths too, so a record followed by
    // one extra newline is a conflict.
    if (!std::equal(input.begin(), input.end(), reencoded.begin(), reencoded.end())) {
        throw DesktopSwitchError(DesktopSwitchError::Case::conflict);
    }
}

} // namespace

platform::Bytes encodeLocalHostRecord(const LocalHostFileIdentity& record) { return canonicalBytes(record.toJson()); }

platform::Bytes encodeLocalHostRecord(const LocalHostFence& record) { return canonicalBytes(fenceJson(record)); }

// Holds the whole fence and, beside it, a separate fenceIdentity; this code does not compare the
// two.
platform::Bytes encodeLocalHostRecord(const LocalHostArm& record) {
    return canonicalBytes(Json{{"effectsPossible", record.effectsPossible},
                               {"fence", fenceJson(record.fence)},
                               {"fenceIdentity", record.fenceIdentity.toJson()},
                               {"mode", record.mode},
                               {"schema", record.schema},
                               {"terminal", record.terminal}});
}

LocalHostFence decodeLocalHostFence(platform::ByteView bytes) {
    const Json document = parseRecord(bytes);
    const LocalHostFence fence = readFence(platform::JsonValueReader(document));
    // Catches what reading alone may let through, such as added spaces, another key order or an
    // unknown key: the re-encoded record lacks them and the bytes differ.
    requireCanonical(bytes, encodeLocalHostRecord(fence));
    return fence;
}

LocalHostArm decodeLocalHostArm(platform::ByteView bytes) {
    const Json document = parseRecord(bytes);
    auto object = platform::JsonValueReader(document).object();
    LocalHostArm arm;
    arm.effectsPossible = object.required("effectsPossible").readBool();
    arm.fence = readFence(object.required("fence"));
    arm.fenceIdentity = LocalHostFileIdentity::fromJson(object.required("fenceIdentity"));
    arm.mode = object.required("mode").readString();
    arm.schema = object.required("schema").readInt64();
    arm.terminal = object.required("terminal").readBool();
    // Covers the embedded fence as well, since the whole arm is encoded again.
    requireCanonical(bytes, encodeLocalHostRecord(arm));
    return arm;
}

} // namespace tessory::storage
