#include "Surface/updates/UpdatesModel.hpp"

#include "Surface/model/PreviewSurfaceModel.hpp"
#include "Surface/shell/WorkspaceGlobalControls.hpp"

namespace tessory::app {

std::optional<updates::UpdateInstallationWaitReason> updateWaitReason(const std::optional<UpdateInstallationWait>& wait) {
    using Reason = updates::UpdateInstallationWaitReason;
    using Panel = UpdateInstallationWait::Reason;
    if (!wait) return std::nullopt;
    switch (wait->reason) {
    case Panel::account: return Reason::account(wait->accountText);
    case Panel::fileOperation: return Reason::of(Reason::Case::fileOperation);
    case Panel::fileSessionUnavailable: return Reason::of(Reason::Case::fileSessionUnavailable);
    case Panel::picker: return Reason::of(Reason::Case::picker);
    case Panel::collaboration: return Reason::of(Reason::Case::collaboration);
    case Panel::integration: return Reason::of(Reason::Case::integration);
    case Panel::clipboard: return Reason::of(Reason::Case::clipboard);
    case Panel::clipboardSessionUnavailable: return Reason::of(Reason::Case::clipboardSessionUnavailable);
    case Panel::accountRecovery: return Reason::of(Reason::Case::accountRecovery);
    case Panel::unknown: break;
    }
    return Reason::of(Reason::Case::unknown);
}

ProductUpdateFacts productUpdateFacts(const updates::ProductUpdateSnapshot& snapshot) {
    using Phase = updates::ProductUpdatePhase;
    using Shown = HomeStatusFacts::UpdatePhase;
    ProductUpdateFacts facts;
    if (const auto cue = snapshot.compactCue()) {
        using Cue = updates::ProductUpdateCompactCue;
        switch (*cue) {
        case Cue::available: facts.cue = ProductUpdateCompactCue::available; break;
        case Cue::downloading: facts.cue = ProductUpdateCompactCue::downloading; break;
        case Cue::validating: facts.cue = ProductUpdateCompactCue::validating; break;
        case Cue::waiting: facts.cue = ProductUpdateCompactCue::waiting; break;
        case Cue::installing: facts.cue = ProductUpdateCompactCue::installing; break;
        }
    }
    switch (snapshot.phase) {
    case Phase::idle: facts.phase = Shown::idle; break;
    case Phase::available: facts.phase = Shown::available; break;
    case Phase::downloading: facts.phase = Shown::downloading; break;
    case Phase::validating: facts.phase = Shown::validating; break;
    case Phase::waiting: facts.phase = Shown::waiting; break;
    case Phase::installing: facts.phase = Shown::installing; break;
    case Phase::disabled:
    case Phase::checking:
    case Phase::relaunching:
    case Phase::failed: facts.phase = Shown::other; break;
    }
    facts.expectedBytes = static_cast<std::int64_t>(snapshot.expectedBytes);
    facts.receivedBytes = static_cast<std::int64_t>(snapshot.receivedBytes);
    if (snapshot.candidate) facts.candidateVersion = snapshot.candidate->version;
    facts.canInstall = snapshot.canInstall();
    facts.railItem = WorkspaceGlobalControls::updateItem(snapshot, product::ProductLanguage::english).has_value();
    return facts;
}

UpdatesModel::UpdatesModel(PreviewSurfaceModel& model, Dependencies dependencies, QObject* parent)
    : QObject(parent), model_(model) {
    if (!dependencies.makeCoordinator) return;
    coordinator_ = dependencies.makeCoordinator();
    if (!coordinator_) return;
    coordinator_->onChange = [this](const updates::ProductUpdateSnapshot& snapshot) {
        snapshot_ = snapshot;
        model_.setProductUpdate(productUpdateFacts(snapshot));
        if (snapshot.waitsForAccountRecovery) model_.noteUpdateWaitedForAccountRecovery();
        emit changed();
    };
    coordinator_->acquireInstallationLease = [this] { return model_.acquireUpdateInstallationLease(); };
    coordinator_->releaseInstallationLease = [this] { model_.releaseUpdateInstallationLease(); };
    coordinator_->installationWaitReason = [this] { return updateWaitReason(model_.updateInstallationWaitReason()); };
}

UpdatesModel::~UpdatesModel() {
    if (coordinator_) coordinator_->onChange = nullptr;
}

QString UpdatesModel::phase() const { return QString::fromUtf8(platform::toRaw(snapshot_.phase)); }

void UpdatesModel::start() {
    if (coordinator_) coordinator_->start();
}

void UpdatesModel::transactionStateChanged() {
    if (coordinator_) coordinator_->transactionStateChanged();
}

void UpdatesModel::systemDidWake() {
    if (coordinator_) coordinator_->systemDidWake();
}

void UpdatesModel::check() {
    if (coordinator_) coordinator_->check();
}

void UpdatesModel::install() {
    if (coordinator_) coordinator_->installOfferedUpdate();
}

void UpdatesModel::cancel() {
    if (coordinator_) coordinator_->cancel();
}

void UpdatesModel::retryRelaunch() {
    if (coordinator_) coordinator_->retryRelaunch();
}

void UpdatesModel::setAutomaticChecks(bool enabled) {
    if (coordinator_) coordinator_->setAutomaticChecks(enabled);
}

} // namespace tessory::app
