#pragma once
// The development channel's sharing storage: protected keychain rows of one
// signed-in actor on one device, in eight domains (each with its keychain
// service and size limits), addressed under a scope identifier that hashes the
// staging origin and environment, the actor and the device. Every storage
// operation passes a session fence: a permit is valid only while the fence that
// issued it is alive, still has the same epoch and still accepts the scope.
// Rows, snapshots, raw values and permits print only a fixed "(redacted)" text.
//
// Not thread-safe: the fence's owner serialises invalidate, authorize and the
// operations that validate against it. The values are immutable.

#include "TessoryUserAccountStorage/model/AccountModel.hpp"
#include "TessoryUserAccountStorage/scope/DevelopmentStorageScopes.hpp"

#include "TessorySharingWire/protected/SharingProtectedBytes.hpp"

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::useraccounts {

using sharing::SharingProtectedBytes;

enum class SharingStorageDomain {
    deviceKeys,
    owned,
    ownedImport,
    ownedDeletion,
    sharedGrant,
    sharedMetadata,
    sharingOperations,
    ownedSharingLinks,
};

enum class SharingStorageErrorCase { unauthorized, invalidScope, invalidWrapper, capacity, conflict, unavailable };

} // namespace tessory::useraccounts

template <>
struct tessory::platform::RawValueTable<tessory::useraccounts::SharingStorageDomain> {
    using Case = useraccounts::SharingStorageDomain;
    static constexpr std::array<std::pair<Case, std::string_view>, 8> entries{{
        {Case::deviceKeys, "deviceKeys"},
        {Case::owned, "owned"},
        {Case::ownedImport, "ownedImport"},
        {Case::ownedDeletion, "ownedDeletion"},
        {Case::sharedGrant, "sharedGrant"},
        {Case::sharedMetadata, "sharedMetadata"},
        {Case::sharingOperations, "sharingOperations"},
        {Case::ownedSharingLinks, "ownedSharingLinks"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::useraccounts::SharingStorageErrorCase> {
    using Case = useraccounts::SharingStorageErrorCase;
    static constexpr std::array<std::pair<Case, std::string_view>, 6> entries{{
        {Case::unauthorized, "unauthorized"},
        {Case::invalidScope, "invalidScope"},
        {Case::invalidWrapper, "invalidWrapper"},
        {Case::capacity, "capacity"},
        {Case::conflict, "conflict"},
        {Case::unavailable, "unavailable"},
    }};
};

namespace tessory::useraccounts {

class SharingStorageError : public platform::CaseError<SharingStorageErrorCase> {
public:
    using CaseError::CaseError;
};

inline std::string_view toString(SharingStorageErrorCase errorCase) noexcept { return platform::toRaw(errorCase); }

struct SharingStorageDomainLimits {
    std::string_view service;
    std::size_t rowLimit;
    std::size_t rowByteLimit;
    std::size_t blobByteLimit;
};

SharingStorageDomainLimits limitsOf(SharingStorageDomain domain) noexcept;

class SharingStorageScope {
public:
    static constexpr std::string_view kLabel = "QV_DEV2_SHARING_STORAGE_V1";

    // invalidScope for a component over 4096 bytes.
    SharingStorageScope(DEV2StagingScope staging, Uuid actorUserID, Uuid deviceID);

    const DEV2StagingScope& staging() const noexcept { return staging_; }
    const Uuid& actorUserID() const noexcept { return actorUserID_; }
    const Uuid& deviceID() const noexcept { return deviceID_; }
    const std::string& identifier() const noexcept { return identifier_; }
    std::string keychainAccount() const { return std::string(kLabel) + "." + identifier_; }

    friend bool operator==(const SharingStorageScope&, const SharingStorageScope&) = default;

private:
    DEV2StagingScope staging_;
    Uuid actorUserID_;
    Uuid deviceID_;
    std::string identifier_;
};

struct SharingStorageAddress {
    SharingStorageDomain domain;
    std::string account;

    SharingStorageAddress(SharingStorageDomain domain, std::string account)
        : domain(domain), account(std::move(account)) {}
    SharingStorageAddress(const SharingStorageScope& scope, SharingStorageDomain domain,
                          const std::optional<Uuid>& grantPartition);

    std::string_view service() const noexcept { return limitsOf(domain).service; }

    friend bool operator==(const SharingStorageAddress&, const SharingStorageAddress&) = default;
    friend auto operator<=>(const SharingStorageAddress&, const SharingStorageAddress&) = default;
};

struct SharingStorageRow {
    Uuid id;
    SharingProtectedBytes value;
    static constexpr std::string_view description() noexcept { return "SharingStorageRow(redacted)"; }
};

struct SharingStorageSnapshot {
    Uuid revision;
    std::vector<SharingStorageRow> rows;
    static constexpr std::string_view description() noexcept { return "SharingStorageSnapshot(redacted)"; }
};

struct SharingStorageRawValue {
    Uuid revision;
    SharingProtectedBytes bytes;
    static constexpr std::string_view description() noexcept { return "SharingStorageRawValue(redacted)"; }
};

std::ostream& operator<<(std::ostream& stream, const SharingStorageRow& row);
std::ostream& operator<<(std::ostream& stream, const SharingStorageSnapshot& snapshot);
std::ostream& operator<<(std::ostream& stream, const SharingStorageRawValue& value);

class SharingStorageSessionFence;

class SharingStoragePermit {
public:
    const Uuid& epoch() const noexcept { return epoch_; }
    const SharingStorageScope& scope() const noexcept { return scope_; }
    static constexpr std::string_view description() noexcept { return "SharingStoragePermit(redacted)"; }
    friend std::ostream& operator<<(std::ostream& stream, const SharingStoragePermit& permit);

private:
    friend class SharingStorageSessionFence;
    SharingStoragePermit(std::weak_ptr<const SharingStorageSessionFence> issuer, Uuid epoch, SharingStorageScope scope)
        : issuer_(std::move(issuer)), epoch_(epoch), scope_(std::move(scope)) {}

    std::weak_ptr<const SharingStorageSessionFence> issuer_;
    Uuid epoch_;
    SharingStorageScope scope_;
};

// Made only as a shared object, so its permits can tell when it is gone.
class SharingStorageSessionFence : public std::enable_shared_from_this<SharingStorageSessionFence> {
public:
    using Predicate = std::function<bool(const SharingStorageScope&)>;

    static std::shared_ptr<SharingStorageSessionFence> make(Predicate isCurrent);

    // A new epoch: every permit issued before is void.
    void invalidate();
    // unauthorized when the predicate refuses the scope.
    SharingStoragePermit authorize(const SharingStorageScope& scope) const;
    // unauthorized unless this very fence issued the permit, in this epoch, for
    // this scope, and the predicate still accepts it.
    void validate(const SharingStoragePermit& permit, const SharingStorageScope& scope) const;

private:
    explicit SharingStorageSessionFence(Predicate isCurrent);

    Predicate isCurrent_;
    Uuid epoch_;
};

} // namespace tessory::useraccounts
