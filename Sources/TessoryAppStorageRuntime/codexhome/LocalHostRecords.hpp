#pragma once
// The two durable records of the development channel's local host session,
// and their one canonical JSON form.
//
// The fence stands as ".tessory-switch/ordinary-finalization.required" for the
// time of one local operation, so that a switcher of the ordinary namespace
// sees a pending finalization even after this process died; its random nonce
// makes every fence's bytes unique. The arm,
// ".tessory-dev2-local-switch/coordination-arm.json", records which fence was
// raised, whether effects on the host or the credential files may have
// happened, and whether the operation has ended.
//
// Canonical form: compact JSON, keys in ascending byte order, "/" unescaped,
// integers exact, UUIDs in upper case, absent optionals left out; 1 to 16,384
// bytes. decode reads with the strict JSON reader (its errors and the typed
// decoding's JsonReadError pass unchanged), encodes the result again and
// refuses anything but the canonical bytes with DesktopSwitchError(conflict);
// encode refuses an empty or oversized result with storage.

#include "TessoryAppStorageRuntime/codexhome/LocalHostFileIdentity.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <cstdint>
#include <string>

namespace tessory::storage {

struct LocalHostFence {
    static constexpr const char* kMode = "dev2LocalHostCoordinationFence";
    static constexpr const char* kOwner = "tessory.mac.dev2.local";
    static constexpr const char* kNamespace = "dev2-local-owned-v1";

    std::string mode = kMode;
    std::int64_t schema = 1;
    std::string owner = kOwner;
    std::string recordNamespace = kNamespace; // "namespace"
    platform::Uuid operationID;
    platform::Uuid nonce;
    LocalHostFileIdentity root;
    LocalHostFileIdentity legacy;
    LocalHostFileIdentity local;

    bool operator==(const LocalHostFence&) const = default;
};

struct LocalHostArm {
    static constexpr const char* kMode = "dev2LocalHostCoordinationArm";

    std::string mode = kMode;
    std::int64_t schema = 1;
    LocalHostFence fence;
    LocalHostFileIdentity fenceIdentity;
    bool effectsPossible = false;
    bool terminal = false;
};

inline constexpr std::size_t kLocalHostRecordMaximumBytes = 16'384;

platform::Bytes encodeLocalHostRecord(const LocalHostFileIdentity& record);
platform::Bytes encodeLocalHostRecord(const LocalHostFence& record);
platform::Bytes encodeLocalHostRecord(const LocalHostArm& record);

LocalHostFence decodeLocalHostFence(platform::ByteView bytes);
LocalHostArm decodeLocalHostArm(platform::ByteView bytes);

} // namespace tessory::storage
