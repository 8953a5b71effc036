#pragma once
// The blob stores under the sharing storage: one blob per address, changed
// only by compare-and-swap on the revision stored beside it.
// - The memory backend: a map, with switches that make reads or writes fail.
// - The keychain backend: one item per address in the platform keychain (the
//   Secret Service on the desktop), the revision in its generic attribute; a
//   swap is one update or delete that matches that attribute, or an add that
//   fails on an existing item. It serves nobody until its one-time self-test on
//   a synthetic address has shown that the keychain refuses a wrong revision.
//
// On the Secret Service an update is two calls, the data and then the
// attributes, so a crash between them leaves the new data under the old
// revision. The item's data therefore carries its own revision (36 characters,
// then the blob); a read that finds the two apart settles the attribute to the
// data's revision, so the newer bytes win and keep their revision.
//
// Not thread-safe: each backend serves one caller at a time.

#include "TessoryUserAccountStorage/sharing/SharingStorage.hpp"

#include "TessoryPlatform/keychain/Keychain.hpp"

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace tessory::useraccounts {

class SharingProtectedBlobBackend {
public:
    virtual ~SharingProtectedBlobBackend() = default;
    virtual std::optional<SharingStorageRawValue> load(const SharingStorageAddress& address) = 0;
    virtual std::optional<Uuid> metadataRevision(const SharingStorageAddress& address) = 0;
    // Replaces what is stored (nothing: deletes) only when the stored revision
    // is `expected` (nothing: nothing stored); false when it is not.
    virtual bool compareExchange(const SharingStorageAddress& address, const std::optional<Uuid>& expected,
                                 const std::optional<SharingStorageRawValue>& replacement) = 0;
};

class MemorySharingProtectedBlobBackend final : public SharingProtectedBlobBackend {
public:
    bool failReads = false;
    bool failWrites = false;

    std::optional<SharingStorageRawValue> load(const SharingStorageAddress& address) override;
    std::optional<Uuid> metadataRevision(const SharingStorageAddress& address) override;
    bool compareExchange(const SharingStorageAddress& address, const std::optional<Uuid>& expected,
                         const std::optional<SharingStorageRawValue>& replacement) override;

private:
    std::map<SharingStorageAddress, SharingStorageRawValue> values_;
};

enum class SharingCASQualificationStep {
    fixtureCreation,
    initialAbsence,
    insert,
    initialReadback,
    wrongRevisionUpdate,
    wrongUpdateReadback,
    wrongRevisionDelete,
    wrongDeleteReadback,
    correctUpdate,
    updatedReadback,
    correctDelete,
    finalAbsence,
    finished,
    alreadyAttempted,
};

enum class SharingCASQualificationCleanup { notNeeded, absent, removed, retainedOrUnknown };

} // namespace tessory::useraccounts

template <>
struct tessory::platform::RawValueTable<tessory::useraccounts::SharingCASQualificationStep> {
    using Case = useraccounts::SharingCASQualificationStep;
    static constexpr std::array<std::pair<Case, std::string_view>, 14> entries{{
        {Case::fixtureCreation, "fixtureCreation"},
        {Case::initialAbsence, "initialAbsence"},
        {Case::insert, "insert"},
        {Case::initialReadback, "initialReadback"},
        {Case::wrongRevisionUpdate, "wrongRevisionUpdate"},
        {Case::wrongUpdateReadback, "wrongUpdateReadback"},
        {Case::wrongRevisionDelete, "wrongRevisionDelete"},
        {Case::wrongDeleteReadback, "wrongDeleteReadback"},
        {Case::correctUpdate, "correctUpdate"},
        {Case::updatedReadback, "updatedReadback"},
        {Case::correctDelete, "correctDelete"},
        {Case::finalAbsence, "finalAbsence"},
        {Case::finished, "finished"},
        {Case::alreadyAttempted, "alreadyAttempted"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::useraccounts::SharingCASQualificationCleanup> {
    using Case = useraccounts::SharingCASQualificationCleanup;
    static constexpr std::array<std::pair<Case, std::string_view>, 4> entries{{
        {Case::notNeeded, "notNeeded"},
        {Case::absent, "absent"},
        {Case::removed, "removed"},
        {Case::retainedOrUnknown, "retainedOrUnknown"},
    }};
};

namespace tessory::useraccounts {

// "SharingCASQualificationFailure(<step>,<cleanup>)" is its only text.
class SharingCASQualificationFailure : public std::runtime_error {
public:
    SharingCASQualificationFailure(SharingCASQualificationStep step, SharingCASQualificationCleanup cleanup);
    SharingCASQualificationStep step() const noexcept { return step_; }
    SharingCASQualificationCleanup cleanup() const noexcept { return cleanup_; }

private:
    SharingCASQualificationStep step_;
    SharingCASQualificationCleanup cleanup_;
};

struct SharingCASQualificationEvidence {
    int version = 1;
    bool wrongRevisionUpdateRefused = false;
    bool wrongRevisionDeleteRefused = false;
    bool fixtureRemoved = false;
    friend bool operator==(const SharingCASQualificationEvidence&, const SharingCASQualificationEvidence&) = default;
};

namespace SharingCASSyntheticAddress {
// A device-keys address under a scope of two random identifiers: no real actor's.
SharingStorageAddress make(const DEV2StagingScope& staging);
} // namespace SharingCASSyntheticAddress

namespace SharingCASQualifier {
SharingCASQualificationEvidence run(SharingProtectedBlobBackend& backend, const SharingStorageAddress& address,
                                    std::stop_token stop = {});
} // namespace SharingCASQualifier

class KeychainSharingProtectedBlobBackend final : public SharingProtectedBlobBackend {
public:
    // The revision text that leads every item's data.
    static constexpr std::size_t kRevisionBytes = 36;

    explicit KeychainSharingProtectedBlobBackend(std::shared_ptr<platform::Keychain> keychain);

    // Runs the self-test once; a second call returns the evidence of a success
    // or fails with alreadyAttempted after a failure.
    SharingCASQualificationEvidence qualifySynthetic(const DEV2StagingScope& staging, std::stop_token stop = {});

    // unavailable until qualified.
    std::optional<SharingStorageRawValue> load(const SharingStorageAddress& address) override;
    std::optional<Uuid> metadataRevision(const SharingStorageAddress& address) override;
    bool compareExchange(const SharingStorageAddress& address, const std::optional<Uuid>& expected,
                         const std::optional<SharingStorageRawValue>& replacement) override;

private:
    class RawAdapter;

    std::optional<SharingStorageRawValue> rawLoad(const SharingStorageAddress& address);
    bool rawCompareExchange(const SharingStorageAddress& address, const std::optional<Uuid>& expected,
                            const std::optional<SharingStorageRawValue>& replacement);
    void requireQualified() const;

    std::shared_ptr<platform::Keychain> keychain_;
    bool qualified_ = false;
    bool qualificationAttempted_ = false;
    std::optional<SharingCASQualificationEvidence> evidence_;
};

} // namespace tessory::useraccounts
