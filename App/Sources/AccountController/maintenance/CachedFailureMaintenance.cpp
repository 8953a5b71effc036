#include "AccountController/maintenance/CachedFailureMaintenance.hpp"

#include "AccountController/gate/OperationGate.hpp"
#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "AccountController/core/StoredReplacementOperation.hpp"
#include "AccountController/maintenance/MaintenancePreferenceKeys.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

namespace {

[[noreturn]] void refuseCachedFailureMaintenance(ZudoRerazError::Case failure) { throw ZudoRerazError(failure); }

void requireCachedFailureMaintenance(bool condition, ZudoRerazError::Case failure = ZudoRerazError::Case::secureStorage) {
    if (!condition) refuseCachedFailureMaintenance(failure);
}

// The facts decided at planning for a record of the plan's own list, if it is one.
const CachedFailureMaintenance::Plan::RecordFacts* factsOf(const CachedFailureMaintenance::Plan& plan,
                                                           const ZudoRerazPendingImport& record) {
    if (!plan.facts || plan.facts->size() != plan.records.size()) return nullptr;
    const auto* first = plan.records.data();
    if (&record < first || &record >= first + plan.records.size()) return nullptr;
    return &(*plan.facts)[static_cast<std::size_t>(&record - first)];
}

std::optional<platform::Uuid> storedReplacementTarget(const platform::UserDefaults& preferences) {
    const auto data = preferences.data(kReplacementOperationKey);
    if (!data) return std::nullopt;
    try {
        return decodeStoredReplacementOperation(*data).targetBindingID;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

bool cachedFailureMaintenanceIsIdle(const CachedFailureMaintenanceFields& fields) {
    const auto& state = fields.publication.state;
    const auto& ledger = fields.ledger;
    const auto& operations = fields.operations;
    return fields.publication.enabled && fields.saved.restored && state.loaded && ledger.pendingImportsLoaded &&
        state.phase == ZudoRerazSurfaceState::Phase::idle && !state.appLaunchInProgress &&
        !operations.preparingRefresh && !fields.updateGate.updateInstallationLocked && !ledger.importFormPresented &&
        !ledger.configurationSelectionPresented && !ledger.deletionInProgress && !RunningTasks(operations).any() &&
        ledger.activeImportIDs.empty() && ledger.nondurableImports.empty() &&
        fields.cachedCLIImport.cachedCLIImportContexts.empty() && !ledger.authorizationUpdateIntent &&
        !fields.desktop.ownedPreparationImportID && !fields.desktop.ownedReplacementOperation &&
        fields.saved.pendingSaves.empty();
}

std::string catalogDigest(std::vector<ZudoRerazAccount> accounts) {
    std::stable_sort(accounts.begin(), accounts.end(),
                     [](const ZudoRerazAccount& a, const ZudoRerazAccount& b) { return a.seatID() < b.seatID(); });
    return ZudoRerazProtectedValue::digest(accounts);
}

std::set<platform::Uuid>
eligibleCachedFailures(const std::vector<ZudoRerazPendingImport>& records, const CachedFailureEligibilityFacts& facts,
                       const std::function<std::vector<ZudoRerazAccount>(const ZudoRerazPendingImport&)>& namedAccounts,
                       const ZudoRerazCachedFailurePolicy::Key& keyOf) {
    // Which records hold an account of each binding, gathered once.
    std::map<platform::Uuid, std::set<platform::Uuid>> holders;
    for (const auto& record : records) {
        auto accounts = namedAccounts(record);
        if (record.recovery430 && record.recovery430->retainedHostGroup)
            accounts.push_back(*record.recovery430->retainedHostGroup);
        for (const auto& account : accounts)
            if (account.queueBindingID) holders[*account.queueBindingID].insert(record.id);
    }
    std::set<SeatID> savedSeats;
    std::set<platform::Uuid> savedBindings;
    for (const auto& account : facts.saved) {
        savedSeats.insert(account.seatID());
        if (account.queueBindingID) savedBindings.insert(*account.queueBindingID);
    }

    std::set<platform::Uuid> eligible;
    for (const auto& record : records) {
        const auto& binding = record.candidate.queueBindingID;
        if (!binding) continue;
        if (!(keyOf ? keyOf(record) : ZudoRerazCachedFailurePolicy::key(record, facts.owner, facts.namespace_)))
            continue;
        const SeatID seat = record.candidate.seatID();
        if (facts.rejectedSeats.contains(seat) || savedSeats.contains(seat) || savedBindings.contains(*binding))
            continue;
        if (facts.queueBindings.contains(*binding) || facts.desktopBindings.contains(*binding)) continue;
        if (facts.pendingBindingText == binding->uuidString()) continue;
        if (facts.replacementTargetBinding == binding) continue;
        const auto& holding = holders[*binding];
        if (std::any_of(holding.begin(), holding.end(), [&](const platform::Uuid& id) { return id != record.id; }))
            continue;
        eligible.insert(record.id);
    }
    return eligible;
}

CachedFailureMaintenance::CachedFailureMaintenance(CachedFailureMaintenanceFields fields,
                                                   CachedFailureMaintenanceServices services)
    : fields_(fields), services_(std::move(services)) {}

bool CachedFailureMaintenance::idle() const { return cachedFailureMaintenanceIsIdle(fields_); }

void CachedFailureMaintenance::end() {
    fields_.cachedCLIImport.cachedFailureMaintenanceRunning = false;
    services_.publishAvailability();
}

template <class Step>
auto CachedFailureMaintenance::guarded(Step&& step) -> decltype(step()) {
    try {
        return step();
    } catch (...) {
        end();
        throw;
    }
}

bool CachedFailureMaintenance::withinBudget(UptimeSeconds start) const {
    const UptimeSeconds now = services_.monotonicNow();
    return std::isfinite(now) && now >= start && now - start < kBudgetSeconds;
}

std::map<std::string, std::optional<platform::UserDefaultsValue>> CachedFailureMaintenance::defaultsDictionary() const {
    std::map<std::string, std::optional<platform::UserDefaultsValue>> dictionary;
    for (auto& [key, value] : services_.preferences.dictionaryRepresentation()) dictionary.emplace(key, value);
    return dictionary;
}

bool CachedFailureMaintenance::cachedFailureCatalogMatches(const std::vector<ZudoRerazAccount>& catalog) const {
    std::set<SeatID> seats;
    for (const auto& account : catalog)
        if (!seats.insert(account.seatID()).second) return false;
    std::vector<ZudoRerazAccount> memory;
    for (const auto& [seat, account] : fields_.saved.accounts) memory.push_back(account);
    return catalogDigest(catalog) == catalogDigest(std::move(memory));
}

bool CachedFailureMaintenance::cachedFailureRemovalWitnessIsCurrent(const CachedFailureRemoval& removal) {
    services_.checkCancellation();
    if (!idle()) return false;
    if (services_.currentNamespace() != removal.namespace_ || fields_.saved.accountEpochs != removal.epochs)
        return false;
    const auto bytes = services_.queueStorage->read();
    const auto saved = services_.store.load().accounts;
    if (!services_.importStore.deletionIntents().empty()) return false;
    if (bytes != removal.queueBytes) return false;
    if (!cachedFailureCatalogMatches(saved)) return false;
    if (catalogDigest(saved) != catalogDigest(removal.catalog)) return false;
    return defaultsDictionary() == removal.preferences;
}

void CachedFailureMaintenance::reconcileCachedFailureRemoval() {
    auto& cached = fields_.cachedCLIImport;
    if (!cached.cachedFailureRemoval) return;
    const CachedFailureRemoval removal = *cached.cachedFailureRemoval;
    bool written = false;
    services_.ensureExclusiveHostMutation();
    services_.withNoOwnedAccountRecoveryArtifacts(removal.removed.candidate,
                                                  [&](const std::function<void()>& revalidate) {
                                                      requireCachedFailureMaintenance(cachedFailureRemovalWitnessIsCurrent(removal));
                                                      // Records generations compared as the canonical bytes they digest.
                                                      const InventoryBytes stored(services_.importStore.load());
                                                      const InventoryBytes survivors(removal.survivors);
                                                      auto withRemoved = removal.survivors;
                                                      withRemoved.insert(withRemoved.begin(), removal.removed);
                                                      const InventoryBytes before(withRemoved);
                                                      requireCachedFailureMaintenance(stored == survivors || stored == before);
                                                      std::vector<ZudoRerazPendingImport> memory;
                                                      for (const auto& [id, record] : fields_.ledger.pendingImports)
                                                          memory.push_back(record);
                                                      requireCachedFailureMaintenance(before.matches(memory));
                                                      requireCachedFailureMaintenance(cachedFailureRemovalWitnessIsCurrent(removal));
                                                      revalidate();
                                                      written = stored == survivors;
                                                  });
    if (written) fields_.ledger.pendingImports.erase(removal.removed.id);
    cached.cachedFailureRemoval.reset();
    services_.publishAvailability();
}

ZudoRerazExpectedRecords CachedFailureMaintenance::memoryBytes(ZudoRerazRecordVerdicts& verdicts) const {
    ZudoRerazExpectedRecords memory(fields_.ledger.pendingImports);
    memory.decideWith(verdicts);
    return memory;
}

std::vector<ZudoRerazRecordBytes> CachedFailureMaintenance::readProtected(const ZudoRerazExpectedRecords& memory,
                                                                          ProtectedCopies& copies) const {
    if (services_.protectedPendingRecordBytes) return services_.protectedPendingRecordBytes(memory);
    copies.records = services_.protectedPendingRecords();
    copies.bytes.clear();
    copies.bytes.reserve(copies.records.size());
    std::vector<ZudoRerazRecordBytes> records;
    records.reserve(copies.records.size());
    for (const auto& record : copies.records) {
        copies.bytes.push_back(record.canonicalBytes());
        records.push_back({&record, &copies.bytes.back()});
    }
    return records;
}

std::optional<CachedFailureMaintenance::Plan>
CachedFailureMaintenance::plan(UptimeSeconds start, std::size_t removals,
                               std::shared_ptr<ZudoRerazRecordVerdicts> verdicts) {
    requireCachedFailureMaintenance(idle() && services_.importStore.deletionIntents().empty(), ZudoRerazError::Case::cancelled);
    Plan plan;
    plan.start = start;
    plan.removals = removals;
    plan.verdicts = verdicts ? std::move(verdicts) : std::make_shared<ZudoRerazRecordVerdicts>();
    // Written afresh: the publication after the last removal runs other work,
    // which may have changed memory's records.
    const auto memory = memoryBytes(*plan.verdicts);
    ProtectedCopies copies;
    const auto proven = readProtected(memory, copies);
    plan.records.reserve(proven.size());
    for (const auto& [record, bytes] : proven) plan.records.push_back(*record);
    plan.saved = services_.store.load().accounts;
    requireCachedFailureMaintenance(cachedFailureCatalogMatches(plan.saved));
    plan.namespace_ = services_.currentNamespace();
    plan.epochs = fields_.saved.accountEpochs;
    plan.queueBytes = services_.queueStorage->read();
    const foundation::AccountQueueSettingsRepository repository(services_.queueStorage);
    const auto queue = repository.load();
    requireCachedFailureMaintenance(queue.storedData == plan.queueBytes);
    plan.defaults = defaultsDictionary();

    CachedFailureEligibilityFacts facts{.owner = services_.owner, .namespace_ = plan.namespace_, .saved = plan.saved};
    if (auto rejected = services_.preferences.stringArray(kRejectedLocalCandidatesKey))
        facts.rejectedSeats.insert(rejected->begin(), rejected->end());
    for (const auto& member : queue.settings.members) facts.queueBindings.insert(member.bindingID);
    for (const auto& [seat, binding] : fields_.desktop.desktopBindingIDs) facts.desktopBindings.insert(binding);
    facts.pendingBindingText = services_.preferences.string(kPendingBindingKey);
    facts.replacementTargetBinding = storedReplacementTarget(services_.preferences);
    // Each record's verdicts from the bytes it was proven by, decided once per pass.
    plan.owner = services_.owner;
    auto decided = std::make_shared<std::vector<Plan::RecordFacts>>();
    decided->reserve(proven.size());
    for (const auto& [record, bytes] : proven) {
        decided->push_back({plan.verdicts->supported(*record, *bytes), plan.verdicts->digest(*record, *bytes),
                            plan.verdicts->cachedFailureKey(*record, *bytes, plan.owner, plan.namespace_)});
    }
    plan.facts = std::move(decided);
    plan.eligible =
        eligibleCachedFailures(plan.records, facts, services_.namedAccounts, [&](const ZudoRerazPendingImport& record) {
            const auto* known = factsOf(plan, record);
            return known ? known->key : ZudoRerazCachedFailurePolicy::key(record, plan.owner, plan.namespace_);
        });
    if (plan.eligible.size() < 2) {
        fields_.cachedCLIImport.cachedFailureMaintenanceNeeded = false;
        end();
        return std::nullopt;
    }
    plan.inventory = std::make_shared<const InventoryBytes>(proven);
    return plan;
}

std::optional<CachedFailureMaintenance::Plan> CachedFailureMaintenance::begin() {
    auto& cached = fields_.cachedCLIImport;
    if (!cached.cachedFailureMaintenanceNeeded || cached.cachedFailureMaintenanceRunning || !idle())
        return std::nullopt;
    services_.checkCancellation();
    const UptimeSeconds start = services_.monotonicNow();
    if (!std::isfinite(start) || start < 0) return std::nullopt;
    cached.cachedFailureMaintenanceRunning = true;
    services_.publishAvailability();
    return guarded([&]() -> std::optional<Plan> {
        const bool hadRemoval = cached.cachedFailureRemoval.has_value();
        reconcileCachedFailureRemoval();
        if (hadRemoval && !withinBudget(start)) {
            end();
            return std::nullopt;
        }
        return plan(start, 0, nullptr);
    });
}

std::optional<ZudoRerazCachedFailurePolicy::DuplicateLeaf> CachedFailureMaintenance::choose(const Plan& plan,
                                                                                            const std::string& owner) {
    if (plan.facts && plan.owner == owner) {
        // What planning decided of each record; a record not of the plan's list is decided here.
        ZudoRerazCachedFailurePolicy::RecordChecks checks;
        checks.digest = [&](const ZudoRerazPendingImport& record) {
            const auto* known = factsOf(plan, record);
            return known ? known->digest : record.digest();
        };
        checks.supported = [&](const ZudoRerazPendingImport& record) {
            const auto* known = factsOf(plan, record);
            return known ? known->supported : record.supportedVersion();
        };
        checks.key = [&](const ZudoRerazPendingImport& record) {
            const auto* known = factsOf(plan, record);
            return known ? known->key : ZudoRerazCachedFailurePolicy::key(record, owner, plan.namespace_);
        };
        return ZudoRerazCachedFailurePolicy::duplicateLeaf(plan.records, plan.eligible, owner, plan.namespace_, checks);
    }
    if (!plan.inventory)
        return ZudoRerazCachedFailurePolicy::duplicateLeaf(plan.records, plan.eligible, owner, plan.namespace_);
    // The record digests from the bytes encoded at planning.
    const auto digest = [&](const ZudoRerazPendingImport& record) {
        auto known = plan.inventory->digest(record.id);
        return known ? std::move(*known) : record.digest();
    };
    return ZudoRerazCachedFailurePolicy::duplicateLeaf(plan.records, plan.eligible, owner, plan.namespace_, digest);
}

std::optional<CachedFailureMaintenance::Plan>
CachedFailureMaintenance::afterChoice(const Plan& plan,
                                      std::optional<ZudoRerazCachedFailurePolicy::DuplicateLeaf> choice) {
    return guarded([&]() -> std::optional<Plan> {
        services_.checkCancellation();
        const auto verdicts = plan.verdicts ? plan.verdicts : std::make_shared<ZudoRerazRecordVerdicts>();
        // Memory's bytes, written once for this step: nothing below writes memory's
        // records before the pass's own removal, which forgets its entry.
        const auto memory = memoryBytes(*verdicts);
        ProtectedCopies copies;
        const auto unchanged = [&] {
            if (!idle() || services_.currentNamespace() != plan.namespace_ ||
                fields_.saved.accountEpochs != plan.epochs || !services_.importStore.deletionIntents().empty())
                return false;
            if (!plan.inventory->matches(readProtected(memory, copies))) return false;
            if (defaultsDictionary() != plan.defaults || services_.queueStorage->read() != plan.queueBytes)
                return false;
            return cachedFailureCatalogMatches(services_.store.load().accounts);
        };
        requireCachedFailureMaintenance(unchanged(), ZudoRerazError::Case::cancelled);
        auto& cached = fields_.cachedCLIImport;
        if (!choice) {
            cached.cachedFailureMaintenanceNeeded = false;
            end();
            return std::nullopt;
        }

        CachedFailureRemoval removal;
        const platform::Uuid removedID = choice->removed.id;
        removal.removed = std::move(choice->removed);
        removal.catalog = plan.saved;
        removal.queueBytes = plan.queueBytes;
        removal.preferences = plan.defaults;
        removal.namespace_ = plan.namespace_;
        removal.epochs = plan.epochs;
        removal.survivors.reserve(plan.records.size());
        for (const auto& record : plan.records)
            if (record.id != removedID) removal.survivors.push_back(record);

        auto& ledger = fields_.ledger;
        // The switcher's section may read its account after the body: its own copy,
        // since the removal record moves into the controller's field inside.
        const ZudoRerazAccount candidate = removal.removed.candidate;
        services_.ensureExclusiveHostMutation();
        services_.withNoOwnedAccountRecoveryArtifacts(candidate, [&](const std::function<void()>& revalidate) {
            requireCachedFailureMaintenance(cachedFailureRemovalWitnessIsCurrent(removal));
            requireCachedFailureMaintenance(plan.inventory->matches(readProtected(memory, copies)));
            requireCachedFailureMaintenance(std::any_of(removal.survivors.begin(), removal.survivors.end(),
                                [&](const ZudoRerazPendingImport& r) { return r.id == choice->witness.id; }));
            services_.protectLocalOwnedUnlink(removal.removed.id);
            ledger.erasedImportIDs.insert(removal.removed.id);
            ledger.revoked430Operations.insert(removal.removed.id);
            if (removal.removed.candidate.queueBindingID)
                ledger.erasedBindingIDs.insert(*removal.removed.candidate.queueBindingID);
            // Held from here on; the rest of the section reads the held copy.
            const CachedFailureRemoval& held = cached.cachedFailureRemoval.emplace(std::move(removal));
            services_.publishAvailability();
            // The planned inventory's bytes, written at planning.
            auto inventory = plan.inventory->expected(plan.records);
            inventory.decideWith(*verdicts);
            removeExpecting(services_.importStore, held.removed, plan.records, inventory, [&] {
                services_.checkCancellation();
                requireCachedFailureMaintenance(idle() && fields_.saved.accountEpochs == plan.epochs &&
                            services_.currentNamespace() == plan.namespace_ && defaultsDictionary() == plan.defaults,
                        ZudoRerazError::Case::cancelled);
                revalidate();
            });
            // The ledger holds the survivors: the planned bytes less the removed record's.
            // Read against the planned bytes: a survivor stored as planned is not decoded.
            auto survivors = plan.inventory->expected(plan.records, removedID);
            survivors.decideWith(*verdicts);
            requireCachedFailureMaintenance(plan.inventory->matches(loadExpecting(services_.importStore, survivors), removedID));
            requireCachedFailureMaintenance(cachedFailureRemovalWitnessIsCurrent(held));
        });
        ledger.pendingImports.erase(removedID);
        cached.cachedFailureRemoval.reset();
        services_.publishAvailability();

        const std::size_t removals = plan.removals + 1;
        if (removals >= kMaximumRemovalsPerPass || !withinBudget(plan.start)) {
            end();
            return std::nullopt;
        }
        return this->plan(plan.start, removals, verdicts);
    });
}

void CachedFailureMaintenance::runPassInline() {
    auto plan = begin();
    while (plan) {
        auto choice = choose(*plan, services_.owner);
        plan = afterChoice(*plan, std::move(choice));
    }
}

bool CachedFailureMaintenance::cachedFailureAllowsAutomaticRetry(const ZudoRerazAccount& account,
                                                                 const std::string& namespace_) {
    auto& cached = fields_.cachedCLIImport;
    if (cached.cachedFailureRemoval || cached.cachedFailureMaintenanceRunning) return false;
    const std::string credential = account.loginGrant().replacementDigest();
    const ZudoRerazCachedFailureKey key{services_.owner, services_.owner, namespace_, credential};
    const auto records = services_.protectedPendingRecords();
    std::vector<const ZudoRerazPendingImport*> matches;
    for (const auto& record : records)
        if (record.recovery430 && record.recovery430->mode == ZudoRerazRecovery430::Mode::cachedCLIImport &&
            record.candidate.loginGrant().replacementDigest() == credential)
            matches.push_back(&record);
    const auto digests = ZudoRerazCachedFailurePolicy::dependencyDigestMap(records);
    for (const auto* match : matches) {
        if (ZudoRerazCachedFailurePolicy::key(*match, services_.owner, namespace_) != key) return false;
        if (!ZudoRerazCachedFailurePolicy::dependenciesMatch(*match, digests)) return false;
    }
    return cached.cachedFailureRetryGate.permits(key, !matches.empty(), services_.monotonicNow());
}

} // namespace tessory::app
