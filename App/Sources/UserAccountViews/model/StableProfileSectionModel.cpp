/*
 * Runs the profile section from one `snapshot_` of the source, which is replaced when the source
 * reports a change and again when an entry is opened. Most of the source's operations go through
 * `run()` to another thread, and their effects come back through the observer to `adopt()` on the
 * GUI thread. `entry_` decides between the card and the profile page, while `claimed_` records
 * that the open entry was taken. Changes end in `rebuild()`, which derives the feedback rows and
 * emits `changed()`.
 */
#include "UserAccountViews/model/StableProfileSectionModel.hpp"

#include "UserAccountViews/model/AccountRecoveryFeedbackModel.hpp"
#include "UserAccountViews/model/GuiThreadDelivery.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace tessory::app {

namespace {

using namespace profileviews;

QString sectionQtText(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

StableProfileSectionModel::StableProfileSectionModel(std::shared_ptr<ProfilePageSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)), rowList_(new KeyedRowsModel(this)) {
    card_ = std::make_unique<WorkspaceBusinessCardModel>(source_, [this](ProfileEntry entry) { return open(std::move(entry)); });
    page_ = std::make_unique<UserProfilePageModel>(source_);
    page_->setInWorkspaceCard(true);
    if (source_) {
        snapshot_ = source_->snapshot();
        // The observer is keyed by `this`, so other models can watch the same source, and the
        // destructor removes this one by the same key.
        source_->setObserver(this, onGuiThread(this, [this] { adopt(); }));
    }
    rebuild();
}

// The observer goes first so that no new change is reported, then the running operations are
// joined, because their lambdas still count down `running_` in this object.
StableProfileSectionModel::~StableProfileSectionModel() {
    if (source_) source_->setObserver(this, nullptr);
    operations_.joinAll();
}

bool StableProfileSectionModel::standsOnSettingsPage() const {
    const bool shows = cardShows(snapshot_.presentationAuthenticated, snapshot_.authority, snapshot_.account.profile());
    return accountPageBody(false, false, shows) == AccountPageBody::stableSection;
}

bool StableProfileSectionModel::pageStandsInWorkspaceCard() const {
    const bool shows = cardShows(snapshot_.presentationAuthenticated, snapshot_.authority, snapshot_.account.profile());
    return accountPageBody(true, false, shows) == AccountPageBody::cardProfilePage;
}

void StableProfileSectionModel::setWorkspaceEntry(ProfileEntry entry, std::function<bool()> claim) {
    page_->setWorkspaceEntry(std::move(entry), std::move(claim));
}

void StableProfileSectionModel::setWorkspacePageReady(bool ready) {
    if (ready == workspacePageReady_) return;
    workspacePageReady_ = ready;
    emit changed();
}

QString StableProfileSectionModel::backText() const { return sectionQtText(stableSectionTexts(english_).back); }

void StableProfileSectionModel::setEnglish(bool english) {
    english_ = english;
    card_->setEnglish(english);
    card_->setStatus(sectionQtText(stableSectionTexts(english).status));
    page_->setEnglish(english);
    rebuild();
}

void StableProfileSectionModel::setPanelAllowsFocus(bool allows) {
    if (allows == panelAllowsFocus_) return;
    panelAllowsFocus_ = allows;
    card_->setCanOpen(allows);
    rebuild();
}

// The count rises before the thread starts, so `working()` is already true when this returns. The
// lambda holds its own shared pointer to the source, which therefore outlives the operation.
void StableProfileSectionModel::run(std::function<void(ProfilePageSource&)> operation) {
    if (!source_) return;
    ++running_;
    operations_.start([this, source = source_, operation = std::move(operation)] {
        operation(*source);
        --running_;
    });
}

bool StableProfileSectionModel::open(ProfileEntry entry) {
    if (!source_) return false;
    // The snapshot is read anew because a change may already have been published whose delivery to
    // `adopt()` is still waiting.
    snapshot_ = source_->snapshot();
    const auto& authority = snapshot_.authority;
    const bool sectionCurrent = authority && source_->isCurrent(*authority);
    const bool entryCurrent = entry.authority && source_->isCurrent(*entry.authority);
    // The dereferences of `authority` below rely on this refusal: without an authority
    // `sectionCurrent` is false.
    if (!stableSectionOpens(entry, panelAllowsFocus_, sectionCurrent, entryCurrent)) return false;
    claimed_ = false;
    entry_ = entry;
    // The claim copies the authority of the opening, so a later session in `snapshot_` can't
    // satisfy it. The first granted claim sets `claimed_`, which the next call passes to the
    // decision.
    page_->setWorkspaceEntry(entry, [this, sectionAuthority = *authority] {
        if (!stableSectionClaims(claimed_, source_->isCurrent(sectionAuthority))) return false;
        claimed_ = true;
        return true;
    });
    run([sectionAuthority = *authority](ProfilePageSource& s) { s.updateProfileActivity(true, sectionAuthority, false); });
    rebuild();
    return true;
}

void StableProfileSectionModel::back() {
    // While the editor is busy the page stays open, matching `backEnabled()`.
    if (!source_ || snapshot_.editor.busy) return;
    // Called directly, not through `run()`, so the editor has left its page before the card is
    // shown again.
    source_->leavePage();
    page_->dismissSignOutConfirmation();
    entry_.reset();
    // The focus returns to the business card.
    card_->setSummaryFocused(true);
    rebuild();
}

void StableProfileSectionModel::returnToCard() {
    if (!entry_) return;
    entry_.reset();
    claimed_ = false;
    page_->dismissSignOutConfirmation();
    rebuild();
}

void StableProfileSectionModel::leave() {
    run([](ProfilePageSource& s) { s.leavePage(); });
}

void StableProfileSectionModel::act(const QString& action) {
    // An action that yields no operation is ignored.
    if (!source_) return;
    // The feedback's own runner.
    if (auto operation = recoveryFeedbackOperation(action.toStdString(), *source_)) run(std::move(operation));
}

void StableProfileSectionModel::appear() {
    feedbackShown_ = true;
    loadFeedback();
}

void StableProfileSectionModel::loadFeedback() {
    if (!source_ || !snapshot_.authority) return;
    // A load started for an earlier authority, or for a feedback no longer
    // shown (the card opened an entry in its place, whose edit would find
    // the editor busy loading), stops before the editor's appearance.
    QPointer<StableProfileSectionModel> self(this);
    // The load takes two operations with a turn of the GUI thread between them, since
    // `feedbackShown_` and `entry_` may be read only there. If an entry was opened during the
    // refresh, the second operation isn't started.
    run([self, authority = *snapshot_.authority](ProfilePageSource& s) {
        s.refreshAccount();
        QMetaObject::invokeMethod(
            qApp,
            [self, authority] {
                if (!self || !self->feedbackShown_ || self->entry_ || !self->source_->isCurrent(authority)) return;
                self->run([authority](ProfilePageSource& source) {
                    // The authority is checked once more because it can change between the check
                    // on the GUI thread and the start of this operation.
                    if (source.isCurrent(authority)) source.appear();
                });
            },
            Qt::QueuedConnection);
    });
}

void StableProfileSectionModel::adopt() {
    const auto before = snapshot_.authority;
    // The snapshot is replaced before the comparison, and `loadFeedback()` then takes the new
    // authority from it.
    snapshot_ = source_->snapshot();
    if (snapshot_.authority != before) {
        // A new session (or none) closes the open entry with its sign-out question.
        if (entry_) {
            entry_.reset();
            claimed_ = false;
            page_->dismissSignOutConfirmation();
        }
        // The shown feedback loads again for the new authority.
        if (feedbackShown_ && !entry_) loadFeedback();
    }
    rebuild();
}

void StableProfileSectionModel::rebuild() {
    const auto feedback = recoveryFeedback(snapshot_.editor,
                                           {.showsRecoveryAction = true, .compact = true, .showsMessages = true}, english_);
    // The rows and their keys come from the same feedback, which keeps them equal in number as
    // `publish()` requires.
    rows_ = profileRowsForQml(feedback, QImage());
    rowList_->publish(rows_, profileRowKeys(feedback));
    emit changed();
}

} // namespace tessory::app
