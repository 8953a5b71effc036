#pragma once
// The values with which the development channel ("tessory.mac.dev2") hands one
// chosen login to the host application: for whom (DEV2HostScope), which login
// (DEV2HostSource, owned by the channel or shared by a friend), which stored
// record a removal concerns (DEV2HostRemovalBinding), the login itself kept
// out of every text (DEV2OpaqueHostTarget), how far a handoff got
// (DEV2HostStage) and its durable pending record (DEV2HostPending) with the
// one byte form it is stored in.
//
// Validation is explicit: making or decoding a value checks nothing beyond
// types and presence unless said; consumers call validate() before relying on
// a value. Refusals are DesktopSwitchError or SharingError(invalidData).
// Plain values; thread-compatible.

#include "TessoryAppStorageRuntime/switcher/records/DesktopCurrentAccessRecords.hpp"
#include "TessorySharingWire/records/SharingGrant.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessory::dev2 {

struct DEV2HostScope {
    std::string origin;
    std::string actorUserID;
    std::string deviceID;
    std::string identifier;

    // Derives the identifier, then validates.
    DEV2HostScope(std::string origin, std::string actorUserID, std::string deviceID);
    // All four as given (a decoded or a deliberately wrong scope); no check.
    static DEV2HostScope stored(std::string origin, std::string actorUserID, std::string deviceID,
                                std::string identifier);

    // The identifier framed from the origin, "dev2", the audience, the user
    // and the device; the development sharing storage derives the same one.
    static std::string deriveIdentifier(std::string_view origin, std::string_view actorUserID,
                                        std::string_view deviceID);
    void validate() const;

    DEV2HostScope() = default;
    bool operator==(const DEV2HostScope&) const = default;
};

struct DEV2HostRowReference {
    platform::Uuid rowID;
    platform::Uuid revision;
    std::string digest;

    // The digest must be a digest text (SharingError otherwise).
    DEV2HostRowReference(platform::Uuid rowID, platform::Uuid revision, std::string digest);
    static DEV2HostRowReference stored(platform::Uuid rowID, platform::Uuid revision, std::string digest);

    DEV2HostRowReference() = default;
    bool operator==(const DEV2HostRowReference&) const = default;
};

struct DEV2HostSource {
    enum class Kind { owned, shared };
    enum class OwnedKind { oauth, json };

    Kind kind = Kind::owned;
    platform::Uuid bindingID;
    DEV2HostRowReference row;
    std::optional<OwnedKind> ownedKind;
    std::optional<sharing::SharingGrant> grant;

    static DEV2HostSource owned(platform::Uuid bindingID, OwnedKind sourceKind, DEV2HostRowReference row);
    static DEV2HostSource shared(platform::Uuid bindingID, DEV2HostRowReference row, sharing::SharingGrant grant);

    void validate(const DEV2HostScope& scope, platform::WallTime now, bool requireLive) const;
    // ["owned"], or ["shared", the row identifier in lower case].
    std::vector<std::string> leafParts() const;

    bool operator==(const DEV2HostSource&) const = default;
};

class DEV2HostRemovalBinding {
public:
    static DEV2HostRemovalBinding owned(platform::Uuid bindingID) { return {bindingID, std::nullopt}; }
    static DEV2HostRemovalBinding shared(platform::Uuid bindingID, platform::Uuid grantID) { return {bindingID, grantID}; }

    bool isShared() const noexcept { return grantID_.has_value(); }
    const platform::Uuid& bindingID() const noexcept { return bindingID_; }
    std::vector<std::string> leafParts() const;
    bool matches(const DEV2HostSource& source) const;

    bool operator==(const DEV2HostRemovalBinding&) const = default;

private:
    DEV2HostRemovalBinding(platform::Uuid bindingID, std::optional<platform::Uuid> grantID)
        : bindingID_(bindingID), grantID_(grantID) {}

    platform::Uuid bindingID_;
    std::optional<platform::Uuid> grantID_;
};

// Holds the login to write; prints as "<dev2-host-target>" and is never
// stored, compared or encoded.
class DEV2OpaqueHostTarget {
public:
    // invalidGrant without the time of the last refresh.
    DEV2OpaqueHostTarget(storage::DesktopLoginGrant grant, std::optional<platform::WallTime> sourceLastRefreshAt);

    const storage::DesktopCurrentAccessTarget& target() const noexcept { return target_; }
    static constexpr std::string_view kDescription = "<dev2-host-target>";

private:
    storage::DesktopCurrentAccessTarget target_;
};
std::ostream& operator<<(std::ostream& out, const DEV2OpaqueHostTarget&);

enum class DEV2HostStage { prepared, stopped, writeIntent, written, launchIntent, launched, outcomeUnknown };
std::string_view toRaw(DEV2HostStage stage) noexcept;
std::optional<DEV2HostStage> stageFromRaw(std::string_view text) noexcept;

enum class DEV2HostCheckpoint { checking, stopped, beforeWrite, written, beforeLaunch, launched };
enum class DEV2HostBarrier { beforeWrite, beforeLaunch };

struct DEV2HostPending {
    static constexpr std::string_view kSchema = "1";
    static constexpr std::string_view kDomain = "QV_DEV2_HOST_PENDING_V1";
    static constexpr std::string_view kOwner = "tessory.mac.dev2";
    static constexpr std::string_view kPurpose = "explicit-current-access-handoff";
    static constexpr std::size_t kMaximumDocumentBytes = 16'384;

    std::string schema{kSchema};
    std::string domain{kDomain};
    std::string owner{kOwner};
    std::string purpose{kPurpose};
    DEV2HostScope scope;
    DEV2HostSource source;
    platform::Uuid operationID;
    std::string createdAt;
    std::optional<std::string> initialHostDigest;
    std::optional<std::string> stoppedHostDigest;
    std::string targetHostDigest;
    std::string descriptorDigest;
    DEV2HostStage stage = DEV2HostStage::prepared;
    std::optional<std::string> launchedInstanceDigest;

    // Fixed texts, then the expected scope and source (conflict), then the
    // record's own source, its time and its digests.
    void validate(const DEV2HostScope& expectedScope, const DEV2HostSource& expectedSource) const;

    // The stored form: compact, sorted keys, "/" unescaped, absent values
    // left out, UUIDs upper case. No validation.
    platform::Bytes encode() const;
    // Types and presence only (platform::JsonReadError or std::exception
    // otherwise); the form is checked by re-encoding.
    static DEV2HostPending decode(platform::ByteView bytes);

    bool operator==(const DEV2HostPending&) const = default;
};

// The digest of a running host instance: pid, launch time in seconds and the
// bundle's file URL, one per line.
std::string instanceDigest(const storage::DesktopAccessHostInstance& instance);
// The text instanceDigest digests (for tests and tools).
std::string instanceDigestText(const storage::DesktopAccessHostInstance& instance);
// conflict for two empty sets or a set over 512 identifiers.
void validateOwnedRemovalAssociation(const std::set<platform::Uuid>& bindingIDs,
                                     const std::set<platform::Uuid>& ownedRowIDs);

} // namespace tessory::dev2
