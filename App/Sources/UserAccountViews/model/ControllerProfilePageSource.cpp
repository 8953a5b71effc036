/*
 * Joins the profile editor and its account controller into one source for the views. Changes come
 * in through the editor's observer and through either the controller's observer or
 * accountChanged(). They go out through tellObservers() without saying what changed, and the views
 * call snapshot() for the values. The observer list and the last told controller facts share
 * observersMutex_, which is released before an observer runs.
 */
#include "UserAccountViews/model/ControllerProfilePageSource.hpp"

#include <vector>

namespace tessory::app::profileviews {

namespace {

using useraccounts::ProfileEditorMode;
using useraccounts::ProfileEditorNotice;

// factsOf() casts these enumerations by number, so both sides must keep the same order; the build
// stops when one of the compared values drifts apart.
static_assert(static_cast<int>(ProfileEditorMode::recoveryRequired) == static_cast<int>(EditorMode::recoveryRequired));
static_assert(static_cast<int>(ProfileEditorMode::editing) == static_cast<int>(EditorMode::editing));
static_assert(static_cast<int>(ProfileEditorNotice::localCleanupPending) ==
              static_cast<int>(EditorNotice::localCleanupPending));

EditorFacts factsOf(const useraccounts::ProfileEditorState& state) {
    EditorFacts facts;
    facts.mode = static_cast<EditorMode>(state.mode);
    facts.busy = state.busy;
    facts.hasPending = state.hasPending;
    facts.error = state.error;
    facts.readError = state.readError;
    if (state.notice) facts.notice = static_cast<EditorNotice>(*state.notice);
    return facts;
}

} // namespace

// The controller must not be null, as editor_ is read from it here. That works because controller_
// is declared, and so initialised, before editor_.
ControllerProfilePageSource::ControllerProfilePageSource(std::shared_ptr<useraccounts::UserAccountController> controller,
                                                         bool observesController)
    : controller_(std::move(controller)), editor_(controller_->profileEditor()),
      observesController_(observesController) {
    // The editor tells of its own changes only, with its lock held: passed on as they come.
    editor_->setObserver([this](const useraccounts::ProfileEditorSnapshot&) { tellObservers(); });
    // The controller tells of its changes with its lock held, so what changed is not read back here.
    if (observesController_) controller_->setObserver([this](const useraccounts::UserAccountState&) { tellObservers(); });
}

ControllerProfilePageSource::~ControllerProfilePageSource() {
    editor_->setObserver(nullptr);
    if (observesController_) controller_->setObserver(nullptr);
}

ControllerProfilePageSource::ControllerFacts ControllerProfilePageSource::controllerFacts() const {
    return {controller_->state(), controller_->currentProfileEditAuthority(),
            controller_->profilePresentationIsAuthenticated(), controller_->profileActiveDays()};
}

void ControllerProfilePageSource::accountChanged() {
    auto facts = controllerFacts();
    {
        std::lock_guard guard(observersMutex_);
        // told_ is empty at first, so the first call tells the observers. Test and store share one
        // lock, so two callers with the same facts tell once.
        if (told_ == facts) return;
        told_ = std::move(facts);
    }
    tellObservers();
}

void ControllerProfilePageSource::tellObservers() {
    // Copied under the lock and called outside it, so an observer may call setObserver() itself
    // without blocking on the mutex; one erased after the copy may still be called once.
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard guard(observersMutex_);
        for (const auto& [owner, observer] : observers_) observers.push_back(observer);
    }
    for (const auto& observer : observers) observer();
}

void ControllerProfilePageSource::setObserver(const void* owner, std::function<void()> changed) {
    std::lock_guard guard(observersMutex_);
    if (changed)
        observers_[owner] = std::move(changed);
    else
        observers_.erase(owner);
}

ProfilePageSnapshot ControllerProfilePageSource::snapshot() const {
    const auto editor = editor_->snapshot();
    ProfilePageSnapshot snapshot;
    snapshot.editor = factsOf(editor.state);
    snapshot.draftDisplayName = editor.displayName;
    snapshot.draftEmail = editor.email;
    snapshot.avatarPixels = editor.avatarPixels;
    snapshot.avatarRemovalRequested = editor.avatarRemovalRequested;
    snapshot.avatarSelectionID = editor.avatarSelectionID;
    snapshot.account = controller_->state();
    snapshot.authority = controller_->currentProfileEditAuthority();
    snapshot.presentationAuthenticated = controller_->profilePresentationIsAuthenticated();
    snapshot.activeDays = controller_->profileActiveDays();
    return snapshot;
}

// Token and authority are taken at the press and tested when the result is called. With
// requiresAuthority, having had no authority at the press refuses it. The result holds the
// controller and editor itself, so it does not depend on this source staying alive.
ProfilePageSource::Press ControllerProfilePageSource::capturePress(bool requiresAuthority) const {
    const auto token = editor_->actionToken();
    const auto authority = controller_->currentProfileEditAuthority();
    return [controller = controller_, editor = editor_, token, authority, requiresAuthority] {
        if (requiresAuthority && !(authority && controller->isCurrent(*authority))) return false;
        return editor->acceptsAction(token);
    };
}

} // namespace tessory::app::profileviews
