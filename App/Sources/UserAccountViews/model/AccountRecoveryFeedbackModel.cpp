#include "UserAccountViews/model/AccountRecoveryFeedbackModel.hpp"

#include "UserAccountViews/decisions/ProfilePageContent.hpp"
#include "UserAccountViews/model/GuiThreadDelivery.hpp"
#include "UserAccountViews/model/UserProfilePageModel.hpp"

namespace tessory::app {

using namespace profileviews;

AccountRecoveryFeedbackModel::AccountRecoveryFeedbackModel(std::shared_ptr<ProfilePageSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)) {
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
    ++running_;
    operations_.start([this, source = source_, operation = std::move(operation)] {
        operation(*source);
        --running_;
    });
}

void AccountRecoveryFeedbackModel::act(const QString& action) {
    if (!source_) return;
    // The editor's token only: the block does not ask for the controller's authority.
    const auto named = profileActionNamed(action.toStdString());
    auto press = source_->capturePress(false);
    if (named == ProfileAction::checkPending)
        run([press](ProfilePageSource& s) {
            if (press()) s.checkPending();
        });
    if (named == ProfileAction::resetPendingStorage)
        run([press](ProfilePageSource& s) {
            if (press()) s.resetPendingStorage();
        });
    if (named == ProfileAction::retryLoad)
        run([press](ProfilePageSource& s) {
            if (press()) s.appear();
        });
}

void AccountRecoveryFeedbackModel::appear() {
    run([](ProfilePageSource& s) { s.appear(); });
}

void AccountRecoveryFeedbackModel::rebuild() {
    rows_ = profileRowsForQml(
        recoveryFeedback(editor_, {.showsRecoveryAction = true, .compact = compact_, .showsMessages = true}, english_),
        QImage());
    emit changed();
}

} // namespace tessory::app
