/*
 * Stores one protected blob per address and changes it by comparing revisions, once in a map and
 * once in the platform keychain. The keychain class has two layers: the public calls stop at
 * requireQualified, while rawLoad and rawCompareExchange do the work without that gate.
 * qualifySynthetic must succeed first; it reaches the raw layer through RawAdapter and lets
 * SharingCASQualifier run a scripted insert, update and delete with right and wrong revisions. A
 * false from compareExchange means that the swap did not apply, whereas an unexpected keychain
 * status or an item of the wrong shape throws SharingStorageError.
 */
#include "TessoryUserAccountStorage/sharing/SharingBlobBackends.hpp"

#include <algorithm>
#include <set>

namespace tessory::useraccounts {
namespace {

using platform::KeychainAccessibility;
using platform::KeychainStatus;

// The noreturn mark lets callers end a branch, or a whole non-void function such as rawLoad, with
// this call and no return after it.
[[noreturn]] void blobStoreUnavailable() { throw SharingStorageError(SharingStorageErrorCase::unavailable); }

// Written with each add and replacement and also required of each item read, so a change here
// makes rawLoad refuse items stored under the old value.
constexpr auto kAccessibility = KeychainAccessibility::whenUnlockedThisDeviceOnly;

// Has to give the same text that framed() puts before the blob, since rawLoad compares the two.
platform::Bytes revisionBytes(const Uuid& revision) { return platform::toBytes(revision.lowercaseString()); }

// A canonical lower-case UUID text, or nothing.
std::optional<Uuid> canonicalRevision(std::string_view text) {
    // The keychain matches the attribute's bytes, so a UUID may have one spelling only. Text with
    // upper-case letters fails the comparison even where parse accepts it.
    const auto parsed = Uuid::parse(text);
    if (!parsed || parsed->lowercaseString() != text) return std::nullopt;
    return parsed;
}

// Without a revision the query matches whatever the address holds. With one it also matches the
// generic attribute, which turns an update or delete into a compare-and-swap: an item whose
// revision has moved on is simply not found.
platform::KeychainQuery queryOf(const SharingStorageAddress& address, const std::optional<Uuid>& revision = {}) {
    platform::KeychainQuery query{std::string(address.service()), address.account, std::nullopt};
    if (revision) query.generic = revisionBytes(*revision);
    return query;
}

// The item's data: the revision's text, then the blob.
platform::KeychainSecretBytes framed(const SharingStorageRawValue& value) {
    // This text has the 36 characters that rawLoad later cuts off as kRevisionBytes, so a 100-byte
    // blob becomes 136 bytes of data.
    const auto revision = value.revision.lowercaseString();
    return value.bytes.withData([&](platform::ByteView blob) {
        auto data = platform::KeychainSecretBytes::zeroed(revision.size() + blob.size());
        auto out = data.mutableBytes();
        std::copy(revision.begin(), revision.end(), out.begin());
        std::copy(blob.begin(), blob.end(), out.begin() + static_cast<std::ptrdiff_t>(revision.size()));
        return data;
    });
}

// Carries no detail because it does not leave run(): the catch there reports the step reached
// instead.
class Refused {};

} // namespace

// ---- Memory backend

std::optional<SharingStorageRawValue> MemorySharingProtectedBlobBackend::load(const SharingStorageAddress& address) {
    // Tested before the lookup, so a forced failure throws even for an empty address and cannot be
    // mistaken for absence.
    if (failReads) blobStoreUnavailable();
    const auto found = values_.find(address);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

std::optional<Uuid> MemorySharingProtectedBlobBackend::metadataRevision(const SharingStorageAddress& address) {
    if (failReads) blobStoreUnavailable();
    const auto found = values_.find(address);
    if (found == values_.end()) return std::nullopt;
    return found->second.revision;
}

bool MemorySharingProtectedBlobBackend::compareExchange(const SharingStorageAddress& address,
                                                        const std::optional<Uuid>& expected,
                                                        const std::optional<SharingStorageRawValue>& replacement) {
    // Only failWrites counts here; the lookup below still works while failReads makes load()
    // throw.
    if (failWrites) blobStoreUnavailable();
    const auto found = values_.find(address);
    // Absence becomes an empty optional, so one comparison covers both rules: expecting nothing
    // passes only on an empty address, and expecting a revision passes only on that revision.
    const std::optional<Uuid> current =
        found == values_.end() ? std::nullopt : std::optional<Uuid>(found->second.revision);
    if (current != expected) return false;
    // Reached when nothing is stored and nothing is to be written. Deleting what is not there
    // counts as no swap, the answer rawCompareExchange gives too.
    if (!expected && !replacement) return false;
    if (replacement) {
        values_.insert_or_assign(address, *replacement);
    } else {
        values_.erase(address);
    }
    return true;
}

// ---- Qualification

SharingCASQualificationFailure::SharingCASQualificationFailure(SharingCASQualificationStep step,
                                                               SharingCASQualificationCleanup cleanup)
    : std::runtime_error("SharingCASQualificationFailure(" + std::string(platform::toRaw(step)) + "," +
                         std::string(platform::toRaw(cleanup)) + ")"),
      step_(step), cleanup_(cleanup) {}

// Both identifiers are drawn anew on each call, so a leftover of an earlier run does not stand in
// the way of the next one.
SharingStorageAddress SharingCASSyntheticAddress::make(const DEV2StagingScope& staging) {
    const SharingStorageScope scope(staging, Uuid::random(), Uuid::random());
    return SharingStorageAddress(scope, SharingStorageDomain::deviceKeys, std::nullopt);
}

namespace {

using Step = SharingCASQualificationStep;
using Cleanup = SharingCASQualificationCleanup;

SharingStorageRawValue testValue(const Uuid& revision, const std::string& text) {
    return {revision, SharingProtectedBytes(platform::asBytes(text))};
}

// Compares the bytes as well as the revision, since a store could keep the old revision and still
// overwrite the blob. The calls are nested because both views are needed at once.
bool sameValue(const SharingStorageRawValue& left, const SharingStorageRawValue& right) {
    return left.revision == right.revision && left.bytes.withData([&](platform::ByteView a) {
        return right.bytes.withData([&](platform::ByteView b) { return std::ranges::equal(a, b); });
    });
}

// Removes what a failed run may have left, and swallows exceptions so that run() can still report
// its own step. The results absent and removed both rest on a read that found nothing; whatever is
// less certain is retainedOrUnknown.
Cleanup cleanFixture(SharingProtectedBlobBackend& backend, const SharingStorageAddress& address,
                     const std::set<Uuid>& allowed) {
    try {
        const auto stored = backend.metadataRevision(address);
        if (!stored) return Cleanup::absent;
        // An item under a revision this run did not create is not its fixture and must not be
        // deleted.
        if (!allowed.contains(*stored)) return Cleanup::retainedOrUnknown;
        // Deletes under the revision just read, so an item that another writer put there in
        // between is kept.
        if (!backend.compareExchange(address, *stored, std::nullopt)) return Cleanup::retainedOrUnknown;
        return backend.metadataRevision(address) ? Cleanup::retainedOrUnknown : Cleanup::removed;
    } catch (...) {
        return Cleanup::retainedOrUnknown;
    }
}

} // namespace

// Walks a fixed script on one empty address: insert r1, try an update and a delete under r4,
// update to r2, delete r2. Each refused attempt is followed by a readback, because a false alone
// does not prove that nothing was written. A failure inside the script, cancellation included,
// comes out as SharingCASQualificationFailure with the step and the state of the fixture.
SharingCASQualificationEvidence SharingCASQualifier::run(SharingProtectedBlobBackend& backend,
                                                         const SharingStorageAddress& address, std::stop_token stop) {
    Step step = Step::fixtureCreation;
    const Uuid r1 = Uuid::random(), r2 = Uuid::random(), r3 = Uuid::random(), r4 = Uuid::random();
    // The wrong revision has to be wrong: were r4 equal to r1, the update that should be refused
    // would succeed and fail a correct backend.
    if (std::set<Uuid>{r1, r2, r3, r4}.size() != 4) throw SharingCASQualificationFailure(step, Cleanup::notNeeded);
    const auto initial = testValue(r1, "TESSORY-DEV2-CAS-SYNTHETIC-INITIAL-V1:" + Uuid::random().uuidString());
    const auto updated = testValue(r2, "TESSORY-DEV2-CAS-SYNTHETIC-UPDATED-V1:" + Uuid::random().uuidString());
    // A value that must not get stored; r3 marks it, so cleanup can recognise it if the backend
    // took it after all.
    const auto wrong = testValue(r3, "TESSORY-DEV2-CAS-SYNTHETIC-WRONG-REVISION-V1");
    bool written = false;
    // Records the step before testing for a stop, so a cancellation names the step about to start,
    // not the last one completed.
    const auto enter = [&](Step next) {
        step = next;
        if (stop.stop_requested()) throw Refused{};
    };
    const auto expect = [](bool holds) {
        if (!holds) throw Refused{};
    };
    // Asks both load() and metadataRevision(), since a backend may answer them from different
    // places.
    const auto exact = [&](const SharingStorageRawValue& value) {
        const auto loaded = backend.load(address);
        expect(loaded && sameValue(*loaded, value));
        expect(backend.metadataRevision(address) == value.revision);
        expect(!stop.stop_requested());
    };
    try {
        enter(Step::initialAbsence);
        expect(!backend.metadataRevision(address));
        enter(Step::insert);
        // Set before the call, because an insert that throws may still have stored the item, which
        // then needs cleaning up.
        written = true;
        expect(backend.compareExchange(address, std::nullopt, initial));
        enter(Step::initialReadback);
        exact(initial);
        enter(Step::wrongRevisionUpdate);
        expect(!backend.compareExchange(address, r4, wrong));
        enter(Step::wrongUpdateReadback);
        exact(initial);
        enter(Step::wrongRevisionDelete);
        expect(!backend.compareExchange(address, r4, std::nullopt));
        enter(Step::wrongDeleteReadback);
        exact(initial);
        enter(Step::correctUpdate);
        // The swaps under the right revision show that the refusals above came from the comparison
        // and not from a store that refuses everything.
        expect(backend.compareExchange(address, r1, updated));
        enter(Step::updatedReadback);
        exact(updated);
        enter(Step::correctDelete);
        expect(backend.compareExchange(address, r2, std::nullopt));
        enter(Step::finalAbsence);
        expect(!backend.metadataRevision(address));
        // Has no work of its own; it gives a stop requested after the last read a step to be
        // reported under.
        enter(Step::finished);
    } catch (...) {
        // A cancellation found before the insert's call wrote nothing.
        const bool nothingWritten = !written;
        // r4 is not in the list because no value is written under it. The caught exception is
        // dropped; the step and the cleanup result are what the caller learns.
        throw SharingCASQualificationFailure(
            step, nothingWritten ? Cleanup::notNeeded : cleanFixture(backend, address, {r1, r2, r3}));
    }
    return {1, true, true, true};
}

// ---- Keychain backend

class KeychainSharingProtectedBlobBackend::RawAdapter final : public SharingProtectedBlobBackend {
public:
    // Shows the raw layer as an ordinary backend, so run() can test the keychain before
    // requireQualified lets other callers through. It holds a plain reference and must not outlive
    // its owner; qualifySynthetic keeps it on the stack.
    explicit RawAdapter(KeychainSharingProtectedBlobBackend& owner) : owner_(owner) {}
    std::optional<SharingStorageRawValue> load(const SharingStorageAddress& address) override {
        return owner_.rawLoad(address);
    }
    std::optional<Uuid> metadataRevision(const SharingStorageAddress& address) override {
        const auto loaded = owner_.rawLoad(address);
        return loaded ? std::optional<Uuid>(loaded->revision) : std::nullopt;
    }
    bool compareExchange(const SharingStorageAddress& address, const std::optional<Uuid>& expected,
                         const std::optional<SharingStorageRawValue>& replacement) override {
        return owner_.rawCompareExchange(address, expected, replacement);
    }

private:
    KeychainSharingProtectedBlobBackend& owner_;
};

// Later calls dereference the keychain without a null test, so the pointer has to be set.
KeychainSharingProtectedBlobBackend::KeychainSharingProtectedBlobBackend(std::shared_ptr<platform::Keychain> keychain)
    : keychain_(std::move(keychain)) {}

SharingCASQualificationEvidence KeychainSharingProtectedBlobBackend::qualifySynthetic(const DEV2StagingScope& staging,
                                                                                      std::stop_token stop) {
    // Success is tested first, because a successful run has set qualificationAttempted_ as well
    // and would otherwise end in alreadyAttempted.
    if (qualified_ && evidence_) return *evidence_;
    if (qualificationAttempted_) throw SharingCASQualificationFailure(Step::alreadyAttempted, Cleanup::notNeeded);
    // Set before anything can fail, so even a stop requested before the fixture exists uses up the
    // one attempt.
    qualificationAttempted_ = true;
    if (stop.stop_requested()) throw SharingCASQualificationFailure(Step::fixtureCreation, Cleanup::notNeeded);
    std::optional<SharingStorageAddress> address;
    try {
        address = SharingCASSyntheticAddress::make(staging);
    } catch (const SharingStorageError&) {
        throw SharingCASQualificationFailure(Step::fixtureCreation, Cleanup::notNeeded);
    }
    RawAdapter adapter(*this);
    const auto evidence = SharingCASQualifier::run(adapter, *address, stop);
    // The fixture is already gone at this point, hence absent, but a stop seen here still leaves
    // the backend unqualified for good.
    if (stop.stop_requested()) throw SharingCASQualificationFailure(Step::finished, Cleanup::absent);
    evidence_ = evidence;
    qualified_ = true;
    return evidence;
}

void KeychainSharingProtectedBlobBackend::requireQualified() const {
    if (!qualified_) blobStoreUnavailable();
}

std::optional<SharingStorageRawValue> KeychainSharingProtectedBlobBackend::load(const SharingStorageAddress& address) {
    requireQualified();
    return rawLoad(address);
}

std::optional<Uuid> KeychainSharingProtectedBlobBackend::metadataRevision(const SharingStorageAddress& address) {
    requireQualified();
    // The data is read too: only it tells an interrupted update apart.
    const auto loaded = rawLoad(address);
    return loaded ? std::optional<Uuid>(loaded->revision) : std::nullopt;
}

bool KeychainSharingProtectedBlobBackend::compareExchange(const SharingStorageAddress& address,
                                                          const std::optional<Uuid>& expected,
                                                          const std::optional<SharingStorageRawValue>& replacement) {
    requireQualified();
    return rawCompareExchange(address, expected, replacement);
}

std::optional<SharingStorageRawValue>
KeychainSharingProtectedBlobBackend::rawLoad(const SharingStorageAddress& address) {
    // Two rounds at most: one that settles an interrupted update, one that reads what another writer left.
    for (int round = 0; round < 2; ++round) {
        // The query names no revision, so the item is found even when its attribute lags behind
        // its data.
        const auto result = keychain_->copyMatching(queryOf(address), platform::KeychainMatchLimit::one, true);
        if (result.status == KeychainStatus::itemNotFound) return std::nullopt;
        if (result.status != KeychainStatus::success || result.items.size() != 1) blobStoreUnavailable();
        const auto& item = result.items.front();
        // The order of these tests matters: sizes are unsigned, so 20 bytes of data would make 20
        // - 36 wrap to a huge number if the first test did not come before it. The limit covers
        // the blob alone; a limit of 1000 admits 1036 bytes of data.
        if (!item.data || item.data->size() < kRevisionBytes ||
            item.data->size() - kRevisionBytes > limitsOf(address.domain).blobByteLimit) {
            blobStoreUnavailable();
        }
        if (item.accessibility != kAccessibility || !item.generic) blobStoreUnavailable();
        const auto stored = canonicalRevision(platform::asText(*item.generic));
        const auto written = canonicalRevision(item.data->view().substr(0, kRevisionBytes));
        if (!stored || !written) blobStoreUnavailable();
        if (*stored != *written) {
            // The data of an update landed, its revision did not: finish that update.
            platform::KeychainChanges settle{std::nullopt, std::nullopt, revisionBytes(*written)};
            // The query names the old revision, so the attribute moves only if nobody changed it
            // meanwhile. With data of r2 under attribute r1, it matches r1 and writes r2. Not
            // found means that another writer came first, and the next round reads what it left.
            const auto status = keychain_->update(queryOf(address, *stored), settle);
            if (status == KeychainStatus::itemNotFound) continue;
            if (status != KeychainStatus::success) blobStoreUnavailable();
        }
        return SharingStorageRawValue{*written, SharingProtectedBytes(item.data->bytes().subspan(kRevisionBytes))};
    }
    // Both rounds lost the race for the attribute; giving up keeps the loop from chasing a busy
    // writer.
    blobStoreUnavailable();
}

bool KeychainSharingProtectedBlobBackend::rawCompareExchange(const SharingStorageAddress& address,
                                                             const std::optional<Uuid>& expected,
                                                             const std::optional<SharingStorageRawValue>& replacement) {
    // Tested before the keychain is touched and against the limit rawLoad applies, so an oversized
    // blob is not stored only to be refused on reading.
    if (replacement && replacement->bytes.count() > limitsOf(address.domain).blobByteLimit) {
        throw SharingStorageError(SharingStorageErrorCase::capacity);
    }
    if (!expected) {
        if (!replacement) return false;
        // The add is itself the test for absence. No read comes before it, so no gap opens in
        // which another writer could insert unseen.
        const auto status = keychain_->add({std::string(address.service()), address.account, framed(*replacement),
                                            kAccessibility, revisionBytes(replacement->revision)});
        if (status == KeychainStatus::success) return true;
        if (status == KeychainStatus::duplicateItem) return false;
        blobStoreUnavailable();
    }
    // An interrupted update is settled first, so the expected revision is
    // compared with the one the data carries.
    const auto current = rawLoad(address);
    // This only answers early. The swap is decided by the revision in the match below, which also
    // catches a writer that comes in after this read.
    if (!current || current->revision != *expected) return false;
    const auto match = queryOf(address, *expected);
    const auto status = replacement
        ? keychain_->update(match, {framed(*replacement), kAccessibility, revisionBytes(replacement->revision)})
        : keychain_->deleteMatching(match);
    if (status == KeychainStatus::success) return true;
    // The item was there a moment ago, so not found means it was changed or removed since: a lost
    // race, reported as false rather than as a failing store.
    if (status == KeychainStatus::itemNotFound) return false;
    blobStoreUnavailable();
}

} // namespace tessory::useraccounts
