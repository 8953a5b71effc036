/*
 * Turns account state and the user's drafts into a map for QML, and presses into controller calls
 * on other threads. The account model's change signal enters through follow(), which drops drafts
 * of another identity or session before it rebuilds the map. An operation on friends or requests
 * remembers the identity and draft nonce it was launched with and compares both before it calls
 * the controller. Removal takes two steps, a question kept in confirmation_ and then
 * confirmRemoval(). Refreshing goes through refreshOwner_, which appear() sets going and
 * disappear() ends.
 */
#include "UserAccountViews/model/FriendsPageModel.hpp"

#include "UserAccounts/page/UserAccountPage.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QVariantList>

namespace tessory::app {

using namespace useraccounts;

namespace {

QString friendsText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Without a removal question the removal entry is an empty map. A section that has rows carries
// empty as false and an emptyText of no characters, so the flag is what tells the two cases apart.
QVariantMap friendsContentMap(const FriendsPageContent& page) {
    QVariantList sections;
    for (const auto& section : page.sections) {
        QVariantList rows;
        for (const auto& row : section.rows) {
            QVariantList buttons;
            for (const auto& button : row.buttons) {
                buttons.push_back(QVariantMap{{"text", friendsText(button.text)},
                                              {"action", QString::fromLatin1(toString(button.action).data())},
                                              {"destructive", button.destructive}});
            }
            rows.push_back(QVariantMap{{"key", friendsText(row.key)},
                                       {"displayName", friendsText(row.displayName)},
                                       {"publicID", friendsText(row.publicID)},
                                       {"buttons", buttons}});
        }
        sections.push_back(QVariantMap{{"title", friendsText(section.title)},
                                       {"empty", section.emptyText.has_value()},
                                       {"emptyText", friendsText(section.emptyText.value_or(""))},
                                       {"enabled", section.enabled},
                                       {"rows", rows}});
    }
    QVariantList feedback;
    for (const auto& line : page.feedback) feedback.push_back(friendsText(line));
    QVariantMap removal;
    if (page.removal) {
        removal = {{"title", friendsText(page.removal->title)},
                   {"confirm", friendsText(page.removal->confirm)},
                   {"cancel", friendsText(page.removal->cancel)}};
    }
    return {{"idPlaceholder", friendsText(page.idPlaceholder)},
            {"sendLabel", friendsText(page.sendLabel)},
            {"sendEnabled", page.sendEnabled},
            {"refreshLabel", friendsText(page.refreshLabel)},
            {"sections", sections},
            {"feedback", feedback},
            {"removal", removal}};
}

} // namespace

FriendsPageModel::FriendsPageModel(UserAccountPageModel& account, std::shared_ptr<UserAccountController> controller,
                                   QObject* parent)
    : QObject(parent), account_(account), controller_(std::move(controller)) {
    connect(&account_, &UserAccountPageModel::changed, this, &FriendsPageModel::follow);
    // Starting values from the present state, so a first change signal for the same identity and
    // session leaves the drafts alone.
    identity_ = AccountPage::authenticatedIdentity(account_.state());
    if (controller_) draftAuthority_ = controller_->currentProfileEditAuthority();
    rebuild();
}

FriendsPageModel::~FriendsPageModel() {
    // Operations use draftNonce_ and running_ through this, so they must end before the members
    // go.
    operations_.joinAll();
}

void FriendsPageModel::setTargetID(const QString& text) {
    // Unchanged text stops here: rebuild() emits changed, and a field that answers it by writing
    // its text back would otherwise cause another rebuild.
    if (text == targetID_) return;
    targetID_ = text;
    rebuild();
}

void FriendsPageModel::bindDrafts(const UserAccountState& state) {
    if (!controller_) return;
    // While the session is being restored the drafts stay, provided the controller still owns
    // their authority. identity_ and draftAuthority_ stay too, so the state after restoring is
    // compared with the one before it.
    if (state.phase == AccountPhase::restoring && draftAuthority_ && controller_->ownsProfileEdit(*draftAuthority_)) {
        return;
    }
    // Another identity (a sign-out, another user) or a new session ends what was typed or asked.
    const auto identity = AccountPage::authenticatedIdentity(state);
    const auto current = controller_->currentProfileEditAuthority();
    if (identity == identity_ && current == draftAuthority_) return;
    resetDrafts();
    identity_ = identity;
    draftAuthority_ = current;
}

void FriendsPageModel::follow() {
    bindDrafts(account_.state());
    refreshOwner_.update(pageAuthority(account_.state()), true);
    rebuild();
}

void FriendsPageModel::resetDrafts() {
    confirmation_.reset();
    confirmationIdentity_.reset();
    targetID_.clear();
    // Calls off operations launched but not yet checked: one that noted 4 finds 5 and returns
    // without calling the controller.
    ++draftNonce_;
}

void FriendsPageModel::rebuild() {
    const UserAccountState& state = account_.state();
    shown_ = FriendsPage::shown(state);
    content_ = friendsContentMap(FriendsPage::content(state,
                                                      {.english = account_.english(),
                                                       .targetID = targetID_.toStdString(),
                                                       .confirmingRemoval = confirmation_.has_value()}));
    // Sent after both shown_ and content_ are set, so a reader gets a matching pair.
    emit changed();
}

void FriendsPageModel::launch(std::function<void(UserAccountController&)> operation) {
    if (!controller_) return;
    ++running_;
    operations_.start([this, controller = controller_, operation = std::move(operation)] {
        operation(*controller);
        --running_;
    });
}

// The account may change before the thread runs, so the controller's state is asked again there:
// being signed in is not enough, it must be the identity of the press. No identity at the press
// means no call.
void FriendsPageModel::performAuthenticated(std::function<void(UserAccountController&)> operation) {
    const auto identity = AccountPage::authenticatedIdentity(account_.state());
    const std::uint64_t nonce = draftNonce_.load();
    launch([this, identity, nonce, operation = std::move(operation)](UserAccountController& controller) {
        if (!identity || draftNonce_.load() != nonce) return;
        if (AccountPage::authenticatedIdentity(controller.state()) != identity) return;
        operation(controller);
    });
}

void FriendsPageModel::act(const QString& name, int sectionIndex, int rowIndex) {
    const FriendsPageAction action = friendsPageAction(name.toStdString());
    // A copy, because the pointers below look into it; the operations capture their record or id
    // by value, so they do not need it after act() returns.
    const SocialSnapshot social = account_.state().social;
    // A negative or too large row gives null: with two incoming requests, row 2 fails 2 < 2 and
    // accept then does nothing.
    const auto at = [&](const auto& list) -> const auto* {
        return rowIndex >= 0 && static_cast<std::size_t>(rowIndex) < list.size() ? &list[rowIndex] : nullptr;
    };
    // The sections in the order the page draws them.
    const auto* friendship = sectionIndex == 0 ? at(social.friends) : nullptr;
    const auto* incoming = sectionIndex == 1 ? at(social.incoming) : nullptr;
    const auto* outgoing = sectionIndex == 2 ? at(social.outgoing) : nullptr;
    const auto* blocked = sectionIndex == 3 ? at(social.blocked) : nullptr;
    switch (action) {
    case FriendsPageAction::send:
        // The same condition as behind sendEnabled in FriendsPage::content(); the two must agree.
        if (account_.state().socialBusy || targetID_.isEmpty()) return;
        performAuthenticated([target = targetID_.toStdString()](UserAccountController& c) { c.sendRequest(target); });
        break;
    case FriendsPageAction::refresh: refreshOwner_.reload(); break;
    // Asks, and deletes nothing yet. The identity is kept with the question, so a confirmation
    // under another one is refused.
    case FriendsPageAction::remove:
        if (!friendship) return;
        confirmationIdentity_ = AccountPage::authenticatedIdentity(account_.state());
        confirmation_ = *friendship;
        break;
    case FriendsPageAction::block:
        if (friendship || incoming) {
            const std::string publicID = friendship ? friendship->peer.publicID : incoming->peer.publicID;
            performAuthenticated([publicID](UserAccountController& c) { c.block(publicID); });
        }
        break;
    case FriendsPageAction::accept:
        if (incoming)
            performAuthenticated([request = *incoming](UserAccountController& c) { c.acceptRequest(request); });
        break;
    case FriendsPageAction::decline:
        if (incoming)
            performAuthenticated([request = *incoming](UserAccountController& c) { c.declineRequest(request); });
        break;
    case FriendsPageAction::cancelRequest:
        if (outgoing)
            performAuthenticated([request = *outgoing](UserAccountController& c) { c.cancelRequest(request); });
        break;
    case FriendsPageAction::unblock:
        if (blocked)
            performAuthenticated([publicID = blocked->publicID](UserAccountController& c) { c.unblock(publicID); });
        break;
    case FriendsPageAction::none: return;
    }
    // Brings a question that remove has just set into the map.
    rebuild();
}

// Checks against the identity from when the question was asked, where performAuthenticated() would
// take the present one. Record and identity are copied before the reset, which closes the question
// and makes a second confirmation do nothing.
void FriendsPageModel::confirmRemoval() {
    if (!confirmation_) return;
    const Friend friendship = *confirmation_;
    const auto identity = confirmationIdentity_;
    const std::uint64_t nonce = draftNonce_.load();
    confirmation_.reset();
    confirmationIdentity_.reset();
    launch([this, friendship, identity, nonce](UserAccountController& controller) {
        if (!identity || draftNonce_.load() != nonce) return;
        if (AccountPage::authenticatedIdentity(controller.state()) != identity) return;
        controller.deleteFriend(friendship);
    });
    rebuild();
}

void FriendsPageModel::cancelRemoval() {
    confirmation_.reset();
    confirmationIdentity_.reset();
    rebuild();
}

// Leaves confirmationIdentity_ as it is: without a question confirmRemoval() returns before
// reading it, and the next remove overwrites it.
void FriendsPageModel::dismissRemoval() {
    confirmation_.reset();
    rebuild();
}

void FriendsPageModel::appear() {
    if (!controller_) return;
    QPointer<FriendsPageModel> self(this);
    // A reload stopped before its thread began (a sign-out, another user,
    // the page left) neither refreshes nor reports back.
    refreshOwner_.appear(makeRefreshLauncher(
        [self](std::function<void()> job) {
            // Going through launch(), the refresh is counted in running_ and joined by the
            // destructor.
            if (self) self->launch([job = std::move(job)](UserAccountController&) { job(); });
        },
        [controller = controller_] { controller->refresh(); },
        [self](platform::Uuid id) {
            // Queued on qApp rather than on the model, which may be gone by then; self is tested
            // on the main thread when the call arrives.
            QMetaObject::invokeMethod(
                qApp,
                [self, id] {
                    if (self) self->refreshOwner_.finished(id);
                },
                Qt::QueuedConnection);
        }));
    follow();
}

// Drafts do not outlive the page: an open question, the typed ID and operations that have not
// passed their nonce check go with it.
void FriendsPageModel::disappear() {
    refreshOwner_.disappear();
    resetDrafts();
    rebuild();
}

std::optional<DevelopmentFriendsPage> DevelopmentFriendsPage::make(std::shared_ptr<UserAccountController> controller,
                                                                   const platform::Clock& clock) {
    // A null controller or another environment gets no page.
    if (!controller || controller->environment() != AccountEnvironment::dev2()) return std::nullopt;
    DevelopmentFriendsPage page;
    // The friends model is built on a reference to the account model, so that one is made first
    // and must outlive it; on the heap its address stays the same when page is moved.
    page.account = std::make_unique<UserAccountPageModel>(controller, clock);
    page.friends = std::make_unique<FriendsPageModel>(*page.account, std::move(controller));
    return page;
}

} // namespace tessory::app
