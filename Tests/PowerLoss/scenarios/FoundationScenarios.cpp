// The record kernel's durable files: the record store's save with its backup
// and the recovery from it, and the account queue's generation store through
// flat commits and compaction into segments.

#include "PowerLossScenario.hpp"

#include "TessoryFoundation/FoundationTestSupport.hpp"
#include "TessoryFoundation/queue/AccountQueueGenerationStore.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace tessory::testing {

namespace {

namespace fs = std::filesystem;
using foundation::AccountQueueGenerationStore;
using foundation::AccountQueueMember;
using foundation::AccountQueueMode;
using foundation::AccountQueueSettings;
using foundation::AccountQueueSettingsRepository;
using foundation::DurableStoreError;
using foundation::LocalFilePersistenceStore;
using foundation::testing::NotePayload;
using foundation::testing::makeEnvelope;

const char* const kRecordID = "powerloss-note";

NotePayload noteOfRevision(std::uint64_t revision) {
    return {"revision " + std::to_string(revision) + std::string(revision * 40, '.'), static_cast<std::int64_t>(revision),
            std::nullopt};
}

// Steps: 1 revision 1 created (its folders made), 2 revision 2, 3 revision 3.
void saveRecords(const fs::path& root) {
    LocalFilePersistenceStore store(root / "store");
    for (std::uint64_t revision = 1; revision <= 3; ++revision) {
        store.save(makeEnvelope(kRecordID, revision, noteOfRevision(revision)),
                   revision == 1 ? std::nullopt : std::optional<std::uint64_t>(revision - 1));
        markPowerLossStep();
    }
}

// Load; on damage, the store's recovery from the backup. Answers the revision
// found (0: no record), or throws with the broken promise.
std::uint64_t recoveredRevision(LocalFilePersistenceStore& store, bool& recovered) {
    const foundation::DomainID<foundation::RecordDomain> recordID(kRecordID);
    try {
        const auto outcome = store.load<NotePayload>(recordID);
        if (const auto* envelope = outcome.loaded()) return envelope->revision();
    } catch (const DurableStoreError& error) {
        if (error.errorCase() == DurableStoreError::Case::notFound) return 0;
        throw;
    }
    recovered = true;
    const auto envelope = store.recoverFromBackup<NotePayload>(recordID, [](const NotePayload&) {});
    return envelope.revision();
}

std::string checkRecords(const fs::path& root, const PowerLossMoment& moment) {
    LocalFilePersistenceStore store(root / "store");
    bool recovered = false;
    const std::uint64_t revision = recoveredRevision(store, recovered);
    const std::uint64_t steps = moment.stepsReturned;
    // A save that returned is never undone; the one in flight may be there or not.
    if (revision < steps || revision > steps + 1) {
        return "revision " + std::to_string(revision) + " after " + std::to_string(steps) + " saves returned";
    }
    if (recovered && revision < steps) return "recovery went back behind a returned save";
    if (revision > 0) {
        const auto loaded = store.load<NotePayload>(foundation::DomainID<foundation::RecordDomain>(kRecordID));
        if (!loaded.loaded() || loaded.loaded()->payload() != noteOfRevision(revision)) return "the record is not whole";
    }
    // A backup, made by a second name for the old file, is a revision whole, the
    // record's own until the new primary replaces it, else an earlier one.
    const auto backup = root / "store" / "records" / (std::string(kRecordID) + ".backup.json");
    if (fs::exists(backup)) {
        try {
            const auto envelope = foundation::FoundationPersistenceCodec::decode<NotePayload>(platform::asBytes(readFixtureFile(backup)));
            if (envelope.revision() > revision) return "the backup is newer than the record";
            if (envelope.payload() != noteOfRevision(envelope.revision())) return "the backup is not whole";
        } catch (const std::exception&) {
            return "the backup does not decode";
        }
    }
    // Recovery never fails for good: the next save succeeds.
    store.save(makeEnvelope(kRecordID, revision + 1, noteOfRevision(revision + 1)),
               revision == 0 ? std::nullopt : std::optional<std::uint64_t>(revision));
    return {};
}

std::string accountID(int number) {
    char hex[65];
    std::snprintf(hex, sizeof hex, "%064x", number);
    return hex;
}

platform::Bytes settingsOf(std::vector<int> accounts) {
    std::vector<AccountQueueMember> members;
    for (const int account : accounts) {
        char text[40];
        std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012x", account);
        members.emplace_back(accountID(account), *platform::Uuid::parse(text));
    }
    return AccountQueueSettingsRepository::encode(AccountQueueSettings(std::move(members), AccountQueueMode::prompt));
}

// The settings after each step: commits one by one past the generation limit,
// so the history is compacted into segments. An account's erasure is not run
// here: its redo log pins the device, inode, link count and change time of
// every file, which no rebuilt state can reproduce (its recovery is covered by
// the interruption sweeps of the store's own tests).
const std::vector<std::vector<int>> kQueueSteps = {{1}, {1, 2}, {1, 2, 3}, {1, 2, 3, 4}, {2, 3, 4}, {3, 4, 5}};
constexpr std::int64_t kQueueGenerations = 2;

void commitQueue(const fs::path& root) {
    AccountQueueGenerationStore store(root / "queue", kQueueGenerations);
    std::optional<platform::Bytes> current;
    for (std::size_t step = 0; step < kQueueSteps.size(); ++step) {
        const auto next = settingsOf(kQueueSteps[step]);
        // Flat while under the limit, then the segmented writer, which compacts.
        if (static_cast<std::int64_t>(step) < kQueueGenerations) {
            store.commit(next, current);
        } else {
            store.commitAndRead(next, current);
        }
        current = next;
        markPowerLossStep();
    }
}

// The members of settings bytes, for comparison (each encoding gets a new revision).
std::string membersOf(const std::optional<platform::Bytes>& bytes) {
    if (!bytes) return "none";
    std::string members;
    for (const auto& member : AccountQueueSettingsRepository::decode(*bytes).members) {
        members += (members.empty() ? "" : ",") + member.accountID.substr(member.accountID.find_first_not_of('0'));
    }
    return "[" + members + "]";
}

std::string checkQueue(const fs::path& root, const PowerLossMoment& moment) {
    AccountQueueGenerationStore store(root / "queue", kQueueGenerations);
    const auto current = store.read();
    const std::size_t steps = moment.stepsReturned;
    std::vector<std::string> allowed;
    if (steps == 0) allowed.push_back("none");
    for (std::size_t step = steps == 0 ? 0 : steps - 1; step <= steps && step < kQueueSteps.size(); ++step) {
        allowed.push_back(membersOf(settingsOf(kQueueSteps[step])));
    }
    const std::string found = membersOf(current);
    if (auto failure = expectOneOf("queue settings", found, allowed); !failure.empty()) return failure;
    // Recovery never fails for good: the next commit succeeds.
    store.commitAndRead(settingsOf({9}), current);
    return {};
}

} // namespace

std::vector<PowerLossScenario> foundationScenarios() {
    return {
        {
            .name = "recordStoreSaveAndRecovery",
            .setup = [](const fs::path&) {},
            .act = saveRecords,
            .check = checkRecords,
        },
        {
            .name = "generationStoreCommit",
            .setup = [](const fs::path&) {},
            .act = commitQueue,
            .check = checkQueue,
        },
    };
}

} // namespace tessory::testing
