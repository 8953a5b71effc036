/*
 * Turns the profile editor's state into feedback rows and accepts two actions in return. A change
 * from the source, of the language or of the compact setting ends in rebuild(), which works from
 * the kept copy of the editor facts. Presses go the other way: act() turns a name into an
 * operation and run() starts it on a thread of its own. What an operation changes is seen here
 * once the source's observer fires.
 */
#include "UserAccountViews/model/AccountRecoveryFeedbackModel.hpp"

#include "UserAccountViews/decisions/ProfilePageContent.hpp"
#include "UserAccountViews/model/GuiThreadDelivery.hpp"
#include "UserAccountViews/model/UserProfilePageModel.hpp"

namespace tessory::app {

// Named one by one, not the whole namespace: this file shares a translation
// unit with its neighbours in batched builds.
using profileviews::ProfileAction;
using profileviews::profileActionNamed;
using profileviews::ProfilePageSource;
using profileviews::recoveryFeedback;

AccountRecoveryFeedbackModel::AccountRecoveryFeedbackModel(std::shared_ptr<ProfilePageSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)), rowList_(new KeyedRowsModel(this)) {
    if (source_) {
        editor_ = source_->snapshot().editor;
        source_->setObserver(this, onGuiThread(this, [this] {
                                 editor_ = source_->snapshot().editor;
                                 rebuild();
                             }));
    }
    rebuild();
}

AccountRecoveryFeedbackModel::~AccountRecoveryFeedbackModel() {
    // The observer goes first, so the source stops reporting to a dying model; the join then waits
    // for operations, which still lower running_ through this.
    if (source_) source_->setObserver(this, nullptr);
    operations_.joinAll();
}

void AccountRecoveryFeedbackModel::setEnglish(bool english) {
    if (english == english_) return;
    english_ = english;
    rebuild();
}

void AccountRecoveryFeedbackModel::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    rebuild();
}

void AccountRecoveryFeedbackModel::run(std::function<void(ProfilePageSource&)> operation) {
    if (!source_) return;
    // Counted before the thread starts, so working() has no gap between the press and the
    // operation's beginning.
    ++running_;
    operations_.start([this, source = source_, operation = std::move(operation)] {
        operation(*source);
        --running_;
    });
}

std::function<void(ProfilePageSource&)> recoveryFeedbackOperation(std::string_view action, ProfilePageSource& source) {
    const auto named = profileActionNamed(action);
    if (named != ProfileAction::checkPending && named != ProfileAction::retryLoad) return {};
    // The press is captured now and tested on the operation's thread: if the editor no longer
    // accepts it by then, neither call is made.
    return [named, press = source.capturePress(false)](ProfilePageSource& s) {
        if (!press()) return;
        if (named == ProfileAction::checkPending) s.checkPending();
        if (named == ProfileAction::retryLoad) s.appear();
    };
}

void AccountRecoveryFeedbackModel::act(const QString& action) {
    if (!source_) return;
    if (auto operation = recoveryFeedbackOperation(action.toStdString(), *source_)) run(std::move(operation));
}

void AccountRecoveryFeedbackModel::appear() {
    run([](ProfilePageSource& s) { s.appear(); });
}

void AccountRecoveryFeedbackModel::rebuild() {
    const auto feedback =
        recoveryFeedback(editor_, {.showsRecoveryAction = true, .compact = compact_, .showsMessages = true}, english_);
    rows_ = profileRowsForQml(feedback, QImage());
    rowList_->publish(rows_, profileRowKeys(feedback));
    emit changed();
}

} // namespace tessory::app
