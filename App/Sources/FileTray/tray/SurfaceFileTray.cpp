#include "FileTray/tray/SurfaceFileTray.hpp"

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"

#include <algorithm>
#include <optional>

namespace tessory::filetray {

namespace {

using storage::DiagnosticFailure;
using storage::DiagnosticOperation;
using storage::DiagnosticOutcome;
using Case = SurfaceTrayDropState::Case;

// A scope that records only when there is a recorder.
class TrayScope {
public:
    TrayScope(const std::shared_ptr<storage::ProductDiagnostics>& diagnostics, DiagnosticOperation operation) {
        if (diagnostics) {
            scope_.emplace(diagnostics->scope(storage::DiagnosticModule::files, operation, storage::DiagnosticSource::user));
        }
    }
    void finish(DiagnosticOutcome outcome, DiagnosticFailure failure, std::optional<std::int64_t> count) {
        if (scope_) scope_->finish(outcome, failure, count);
    }

private:
    std::optional<storage::DiagnosticScope> scope_;
};

} // namespace

SurfaceTrayDropRecord surfaceTrayDropRecord(const SurfaceTrayDropState& state, std::int64_t added) noexcept {
    switch (state.value()) {
    case Case::accepted: return {DiagnosticOutcome::succeeded, DiagnosticFailure::none, added};
    case Case::partial: return {DiagnosticOutcome::partial, DiagnosticFailure::none, added};
    case Case::idle:
    case Case::hovering:
    case Case::processing: return {DiagnosticOutcome::unknown, DiagnosticFailure::none, std::nullopt};
    case Case::rejected: return {DiagnosticOutcome::rejected, DiagnosticFailure::none, std::nullopt};
    case Case::duplicate: return {DiagnosticOutcome::skipped, DiagnosticFailure::none, std::nullopt};
    case Case::invalid: return {DiagnosticOutcome::rejected, DiagnosticFailure::invalidResponse, std::nullopt};
    case Case::locked: return {DiagnosticOutcome::rejected, DiagnosticFailure::busy, std::nullopt};
    }
    return {};
}

SurfaceFileTray::SurfaceFileTray(SurfaceFileReception& reception, Hooks hooks)
    : reception_(reception), hooks_(std::move(hooks)) {}

SurfaceFileTray::~SurfaceFileTray() {
    // The model's teardown: a worker still running stops at its next path.
    reception_.cancellation().cancel();
    reception_.supersede();
}

SurfaceFileTrayFacts SurfaceFileTray::facts() const { return hooks_.facts ? hooks_.facts() : SurfaceFileTrayFacts{}; }

void SurfaceFileTray::setItems(std::vector<SurfaceTrayItem> items) {
    items_ = std::move(items);
    if (hooks_.changed) hooks_.changed();
}

void SurfaceFileTray::setDropState(SurfaceTrayDropState state) {
    dropState_ = state;
    if (hooks_.changed) hooks_.changed();
}

bool SurfaceFileTray::permitsFileTrayDrop() const {
    const auto now = facts();
    if (!now.notchVisible || now.updateInstallationLocked) return false;
    if (reception_.busy() || reception_.stopped()) return false;
    if (now.isolatedClipboard) return false;
    if (now.productPage == "home" && !now.filesModuleEnabled) return false;
    if (now.arrangementUnlocked || now.moduleDragInFlight) return false;
    return !now.departureBlocked;
}

void SurfaceFileTray::setTrayDropTargeted(bool targeted) {
    if (reception_.busy()) return;
    if (targeted) {
        setDropState(SurfaceTrayDropState::of(facts().updateInstallationLocked ? Case::locked : Case::hovering));
    } else if (dropState_.is(Case::hovering)) {
        setDropState({});
    }
}

bool SurfaceFileTray::receiveTrayDrop(const std::vector<std::filesystem::path>& paths) {
    if (!permitsFileTrayDrop()) return false;
    if (paths.empty()) {
        setDropState(SurfaceTrayDropState::of(Case::rejected));
        return false;
    }
    auto scope = std::make_shared<TrayScope>(hooks_.diagnostics, DiagnosticOperation::drop);
    std::weak_ptr<SurfaceFileTray*> weak = self_;
    const bool started = reception_.receive(paths, [weak, scope](std::optional<SurfaceFileReception::Batch> batch) {
        const auto tray = weak.lock();
        if (tray && (*tray)->hooks_.receptionChanged) (*tray)->hooks_.receptionChanged();
        if (!tray || !batch || (*tray)->facts().updateInstallationLocked) {
            scope->finish(DiagnosticOutcome::cancelled, DiagnosticFailure::none, std::nullopt);
            return;
        }
        auto receipt = SurfaceTrayFileReception::merge(*batch, (*tray)->items_);
        const auto added = static_cast<std::int64_t>(receipt.items.size() - (*tray)->items_.size());
        (*tray)->setItems(std::move(receipt.items));
        (*tray)->setDropState(receipt.state);
        const auto record = surfaceTrayDropRecord(receipt.state, added);
        scope->finish(record.outcome, record.failure, record.count);
    });
    if (started) {
        if (hooks_.receptionChanged) hooks_.receptionChanged();
        setDropState(SurfaceTrayDropState::of(Case::processing));
        return true;
    }
    scope->finish(DiagnosticOutcome::rejected, DiagnosticFailure::busy, std::nullopt);
    return false;
}

void SurfaceFileTray::removeTrayItem(const std::string& id) {
    TrayScope scope(hooks_.diagnostics, DiagnosticOperation::remove);
    if (facts().updateInstallationLocked) {
        scope.finish(DiagnosticOutcome::rejected, DiagnosticFailure::busy, std::nullopt);
        return;
    }
    const auto before = items_.size();
    reception_.noteRemoved(id);
    auto kept = items_;
    std::erase_if(kept, [&id](const SurfaceTrayItem& item) { return item.id == id; });
    const auto removed = static_cast<std::int64_t>(before - kept.size());
    setItems(std::move(kept));
    if (items_.empty() && !reception_.busy()) setDropState({});
    scope.finish(removed > 0 ? DiagnosticOutcome::succeeded : DiagnosticOutcome::skipped, DiagnosticFailure::none,
                 removed);
}

void SurfaceFileTray::clearTrayItems() {
    TrayScope scope(hooks_.diagnostics, DiagnosticOperation::clear);
    if (facts().updateInstallationLocked) {
        scope.finish(DiagnosticOutcome::rejected, DiagnosticFailure::busy, std::nullopt);
        return;
    }
    const auto count = static_cast<std::int64_t>(items_.size());
    reception_.supersede();
    setItems({});
    setDropState({});
    scope.finish(count > 0 ? DiagnosticOutcome::succeeded : DiagnosticOutcome::skipped, DiagnosticFailure::none, count);
}

} // namespace tessory::filetray
