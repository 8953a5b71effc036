/*
 * Drives the account page: it keeps a copy of the controller's state in `state_`, adds what the
 * user typed and the page's own settings, and turns both into rows for QML in `rebuild()`. User
 * actions enter through `act()`, which mostly starts controller operations on other threads by way
 * of `run()`. Their results return as states queued to the GUI thread, where `adopt()` drops codes
 * and drafts that no longer apply. Without a controller the page shows a setup state until
 * `attach()` supplies one.
 */
#include "UserAccountViews/model/UserAccountPageModel.hpp"

#include "UserAccountViews/decisions/WorkspaceBusinessCard.hpp"
#include "UserAccountViews/model/UserProfilePageModel.hpp"

#include "TessoryAppBoundary/surface/SurfaceRowChanges.hpp"
#include "UserAccounts/page/UserAccountPage.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QVariantMap>


namespace tessory::app {

namespace {

using namespace useraccounts;

// The size is passed along, so the text needn't end at its first zero byte.
QString qtText(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString kindName(AccountPageItem::Kind kind) {
    switch (kind) {
    case AccountPageItem::Kind::text: return QStringLiteral("text");
    case AccountPageItem::Kind::button: return QStringLiteral("button");
    case AccountPageItem::Kind::emailField: return QStringLiteral("emailField");
    case AccountPageItem::Kind::codeField: return QStringLiteral("codeField");
    case AccountPageItem::Kind::progress: return QStringLiteral("progress");
    case AccountPageItem::Kind::avatar: return QStringLiteral("avatar");
    case AccountPageItem::Kind::navigation: return QStringLiteral("navigation");
    case AccountPageItem::Kind::iconButton: return QStringLiteral("iconButton");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // that checks enumerations can point out a kind that was added but not named here.
    return QStringLiteral("text");
}

QString styleName(AccountPageItem::Style style) {
    switch (style) {
    case AccountPageItem::Style::body: return QStringLiteral("body");
    case AccountPageItem::Style::headline: return QStringLiteral("headline");
    case AccountPageItem::Style::title: return QStringLiteral("title");
    case AccountPageItem::Style::callout: return QStringLiteral("callout");
    case AccountPageItem::Style::caption: return QStringLiteral("caption");
    case AccountPageItem::Style::secondary: return QStringLiteral("secondary");
    case AccountPageItem::Style::orange: return QStringLiteral("orange");
    case AccountPageItem::Style::monospacedCallout: return QStringLiteral("monospacedCallout");
    case AccountPageItem::Style::captionOrange: return QStringLiteral("captionOrange");
    case AccountPageItem::Style::captionSecondary: return QStringLiteral("captionSecondary");
    case AccountPageItem::Style::secondaryCallout: return QStringLiteral("secondaryCallout");
    }
    return QStringLiteral("body");
}

const char* phaseName(AccountPhase phase) {
    switch (phase) {
    case AccountPhase::signedOut: return "signedOut";
    case AccountPhase::starting: return "starting";
    case AccountPhase::awaitingCode: return "awaitingCode";
    case AccountPhase::startUnconfirmed: return "startUnconfirmed";
    case AccountPhase::verifying: return "verifying";
    case AccountPhase::verificationUnconfirmed: return "verificationUnconfirmed";
    case AccountPhase::restoring: return "restoring";
    case AccountPhase::signedIn: return "signedIn";
    }
    return "signedOut";
}

// Sent with both the first start of a sign-in and a resend, so the two carry the same label.
constexpr const char* kDeviceLabel = "Tessory";

// Binds `drafts` to `state`; true when they were cleared.
bool bindPageDrafts(AccountPageDrafts& drafts, UserAccountController& controller, const UserAccountState& state) {
    // Ownership is asked only for drafts that already have an authority; drafts without one count
    // as not owned.
    const bool owns = drafts.authority && controller.ownsProfileEdit(*drafts.authority);
    return AccountPage::bindDrafts(drafts, state, controller.currentProfileEditAuthority(), owns);
}

// What tells a row apart from the others on the page: the identifier of the
// row, else those of its items, else what its items are and say.
std::string rowKey(const AccountPageRow& row) {
    // A row identifier on any item names the whole row, even when an earlier item has an
    // identifier of its own.
    for (const auto& item : row)
        if (!item.rowIdentifier.empty()) return item.rowIdentifier;
    // The line break after each identifier keeps joined names apart: "ab" and "c" give a different
    // key from "a" and "bc".
    std::string key;
    for (const auto& item : row) {
        if (!item.identifier.empty()) key += item.identifier + '\n';
    }
    if (!key.empty()) return key;
    // A key made from the text changes with the text, so such a row is removed and inserted again
    // instead of updated. Two rows may also come out alike here, which is why `rebuild()` passes
    // the keys through `uniqueRowKeys`.
    for (const auto& item : row) key += std::to_string(static_cast<int>(item.kind)) + ':' + item.text + '\n';
    return key;
}

} // namespace

UserAccountPageModel::UserAccountPageModel(std::shared_ptr<UserAccountController> controller,
                                           const platform::Clock& clock, QObject* parent)
    : QObject(parent), controller_(std::move(controller)), clock_(clock), rowList_(new KeyedRowsModel(this)) {
    // The state is read before the first `rebuild()`, which draws from it. The timer is merely
    // prepared here; `rebuild()` starts and stops it.
    observe();
    // The resend countdown and the code's expiry move with the clock.
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, &UserAccountPageModel::rebuild);
    rebuild();
}

void UserAccountPageModel::observe() {
    if (!controller_) return;
    state_ = controller_->state();
    QPointer<UserAccountPageModel> self(this);
    // The state is copied into a queued call, so `adopt()` changes the page's members on the GUI
    // thread whichever thread published. The call may run after the page is gone, hence the
    // guarded pointer, which is tested inside the queued call.
    controller_->setObserver([self](const UserAccountState& state) {
        QMetaObject::invokeMethod(
            qApp,
            [self, state] {
                if (self) self->adopt(state);
            },
            Qt::QueuedConnection);
    });
}

void UserAccountPageModel::attach(std::shared_ptr<UserAccountController> controller) {
    // The first controller stays for the life of the page: a later one is ignored, as is a null
    // one.
    if (controller_ || !controller) return;
    // The order matters: `observe()` fills `state_` from the new controller, and `appear()` then
    // takes the address, the drafts and the refresh authority from that state.
    controller_ = std::move(controller);
    observe();
    // A page already on screen starts over with the controller it now has.
    if (visible_) appear();
    rebuild();
}

// The three setters for a failed setup reset one another's fields, so the page doesn't show a
// reason left from an earlier attempt. An empty `retry` withdraws the offer and leaves the
// unconfigured page.
void UserAccountPageModel::setRetrySetup(std::function<void()> retry) {
    retrySetup_ = std::move(retry);
    anotherInstanceRuns_ = false;
    damagedLock_.reset();
    rebuild();
}

void UserAccountPageModel::setAnotherInstanceRuns() {
    retrySetup_ = {};
    anotherInstanceRuns_ = true;
    damagedLock_.reset();
    rebuild();
}

void UserAccountPageModel::setDamagedLock(useraccounts::LockFault fault, std::function<void()> retry) {
    // Here the retry and the fault are set together. `rebuild()` tests the fault before the retry,
    // so the damaged lock's page is shown while `act()` can still call the retry.
    retrySetup_ = std::move(retry);
    anotherInstanceRuns_ = false;
    damagedLock_ = fault;
    rebuild();
}

void UserAccountPageModel::setProfileSource(std::shared_ptr<profileviews::ProfilePageSource> source) {
    profileSource_ = std::move(source);
    recovery_ = profileSource_ ? std::make_unique<AccountRecoveryFeedbackModel>(profileSource_) : nullptr;
    // The language and form are handed over now because their setters return early on an unchanged
    // value and would not reach a recovery model created later.
    if (recovery_) {
        recovery_->setEnglish(english_);
        recovery_->setCompact(compactLogin_);
    }
    rebuild();
}

// Null unless the last `rebuild()` produced the sign-in page, so QML can use the pointer itself as
// the test for showing the block.
QObject* UserAccountPageModel::recovery() const { return showsRecovery_ ? recovery_.get() : nullptr; }

void UserAccountPageModel::setFocusGates(std::function<bool()> panelAllowsLoginFocus,
                                         std::function<bool()> panelIsKey) {
    panelAllowsLoginFocus_ = std::move(panelAllowsLoginFocus);
    panelIsKey_ = std::move(panelIsKey);
}

void UserAccountPageModel::updateLoginFocus() {
    if (!controller_) return;
    // A gate that was not set counts as closed: an empty function makes its condition false.
    const auto field = AccountPage::loginFocus(
        state_, {.visible = visible_,
                 .panelAllowsLoginFocus = panelAllowsLoginFocus_ && panelAllowsLoginFocus_(),
                 .friendsPage = false,
                 .panelIsKey = panelIsKey_ && panelIsKey_()});
    // When no field is chosen the previous focus stays. It is cleared by `disappear()` and by the
    // panel losing its key state.
    if (field) loginFocus_ = QString::fromLatin1(AccountPage::fieldIdentifier(*field).data(),
                                                 static_cast<qsizetype>(AccountPage::fieldIdentifier(*field).size()));
}

void UserAccountPageModel::panelKeyChanged(bool key) {
    if (key) {
        updateLoginFocus();
    } else {
        loginFocus_.clear();
    }
    emit changed();
}

void UserAccountPageModel::applicationBecameActive() {
    if (controller_) refreshOwner_.reload();
}

void UserAccountPageModel::recordProfileActivity() {
    if (!controller_) return;
    // The authority is taken at the time of the call and travels with the operation, so activity
    // isn't recorded under an account that signs in while the operation waits for its thread.
    const auto authority = controller_->currentProfileEditAuthority();
    if (!authority) return;
    run([authority = *authority](UserAccountController& c) { c.updateProfileActivity(true, authority, false); });
}

UserAccountPageModel::~UserAccountPageModel() {
    // The observer is removed before the join, so operations that are still finishing don't queue
    // further states. The join is needed because their lambdas count down `running_` in this
    // object.
    if (controller_) controller_->setObserver(nullptr);
    operations_.joinAll();
}

void UserAccountPageModel::setEmail(const QString& email) {
    if (email == email_) return;
    email_ = email;
    // Editing the address clears a refused address's text, and nothing else.
    if (controller_ && state_.phase == AccountPhase::signedOut && state_.error == AccountErrorCase::invalidEmail) {
        controller_->resetFeedback();
        // The state is read back at once, so the rebuild below already shows the page without the
        // error instead of waiting for the queued `adopt()`.
        state_ = controller_->state();
    }
    rebuild();
}

void UserAccountPageModel::setCode(const QString& code) {
    if (code == code_) return;
    code_ = code;
    rebuild();
}

void UserAccountPageModel::setEnglish(bool english) {
    if (english == english_) return;
    english_ = english;
    if (recovery_) recovery_->setEnglish(english);
    rebuild();
}

void UserAccountPageModel::setCompactLogin(bool compact) {
    if (compact == compactLogin_) return;
    compactLogin_ = compact;
    if (recovery_) recovery_->setCompact(compact);
    rebuild();
}

void UserAccountPageModel::setInWorkspaceCard(bool inCard) {
    if (inCard == inWorkspaceCard_) return;
    inWorkspaceCard_ = inCard;
    rebuild();
}

QString UserAccountPageModel::phase() const { return QString::fromLatin1(phaseName(state_.phase)); }

// Operations may block, so they run away from the GUI thread. They should work on values captured
// by copy, because the page's members can change meanwhile. The shared pointer in the lambda keeps
// the controller alive until the operation has ended, and `running_` covers the time from before
// the start to after the return.
void UserAccountPageModel::run(std::function<void(UserAccountController&)> operation) {
    if (!controller_) return;
    ++running_;
    operations_.start([this, controller = controller_, operation = std::move(operation)] {
        operation(*controller);
        --running_;
    });
}

void UserAccountPageModel::act(const QString& name) {
    if (!controller_) {
        // The retry may attach a controller, which rebuilds the page.
        if (name == QLatin1String(toString(AccountPageAction::retrySetup).data()) && retrySetup_) retrySetup_();
        return;
    }
    const std::string action = name.toStdString();
    // Actions arrive from QML as the names that `rebuild()` wrote into the rows with the same
    // `toString`. A name that matches none leads to a mere rebuild.
    const auto is = [&](AccountPageAction candidate) { return action == toString(candidate); };
    if (is(AccountPageAction::start)) {
        run([email = email_.toStdString()](UserAccountController& c) { c.start(email, kDeviceLabel); });
    } else if (is(AccountPageAction::resend)) {
        // The resend goes to the address of the running sign-in, not to the text in the field,
        // which may have been edited since.
        run([email = state_.email](UserAccountController& c) { c.start(email, kDeviceLabel); });
    } else if (is(AccountPageAction::verify)) {
        const auto code =
            AccountPage::codeToSend(state_, code_.toStdString(), platform::SwiftDate::fromSystemTime(clock_.wallNow()));
        // Nothing is sent when the code isn't fit to send at this moment or no sign-in flow
        // exists. The typed text then stays in the field.
        if (!code || !state_.flow) return;
        // The field is emptied as the code is sent. The operation has its own copy, together with
        // the flow's id, so it stays tied to the flow the user saw.
        code_.clear();
        run([code = *code, flow = state_.flow->id](UserAccountController& c) { c.verify(code, flow); });
    } else if (is(AccountPageAction::cancelLogin) || is(AccountPageAction::changeEmail)) {
        code_.clear();
        // Cancelling runs directly on this thread and the state is read back, so the page has left
        // the sign-in before the host is told through `cancel_`. Changing the address does the
        // same without telling the host.
        controller_->cancelLogin();
        state_ = controller_->state();
        if (is(AccountPageAction::cancelLogin) && cancel_) cancel_();
    } else if (is(AccountPageAction::retryStart)) {
        run([](UserAccountController& c) { c.retryStart(); });
    } else if (is(AccountPageAction::recoverVerification)) {
        run([](UserAccountController& c) { c.recoverVerification(); });
    } else if (is(AccountPageAction::retryLocalLogout)) {
        run([](UserAccountController& c) { c.retryLocalLogout(); });
    } else if (is(AccountPageAction::restore)) {
        run([](UserAccountController& c) { c.restore(); });
    } else if (is(AccountPageAction::logout)) {
        // The session check's own sign-out signs out whoever holds the
        // session; the signed-in summary's only the identity the click saw,
        // with the drafts it saw.
        if (state_.sessionValidationRequired) {
            run([](UserAccountController& c) { c.logout(); });
        } else {
            // Run on the GUI thread's turn, as a task started by the click: by
            // then a sign-out, another account or a reset of the drafts drops it.
            const auto identity = AccountPage::authenticatedIdentity(state_);
            // The nonce stands for the drafts as they were at the click. The queued call compares
            // it with the current one, so the same identity with reset drafts no longer counts as
            // the same page.
            const auto nonce = drafts_.nonce;
            QPointer<UserAccountPageModel> self(this);
            QMetaObject::invokeMethod(
                this,
                [self, identity, nonce] {
                    if (!self || !self->controller_) return;
                    // The controller's state of now: a sign-out the page has not heard of yet counts.
                    const auto now = AccountPage::authenticatedIdentity(self->controller_->state());
                    if (!AccountPage::authenticatedActionMayRun(identity, nonce, now, self->drafts_.nonce))
                        return;
                    self->run([identity](UserAccountController& c) {
                        // The identity is compared a third time on the operation's thread, since
                        // another account could have signed in after the check on the GUI thread.
                        // For example, a click made for account A does nothing once B is signed
                        // in.
                        if (AccountPage::authenticatedIdentity(c.state()) == identity) c.logout();
                    });
                },
                Qt::QueuedConnection);
        }
    } else if (is(AccountPageAction::retryRevocations)) {
        run([](UserAccountController& c) { c.retryRevocations(); });
    } else if (is(AccountPageAction::refresh)) {
        run([](UserAccountController& c) { c.refresh(); });
    } else if (is(AccountPageAction::resetStorage)) {
        run([](UserAccountController& c) { c.resetUnreadableStorage(); });
    } else if (is(AccountPageAction::copyPersonalID)) {
        if (state_.profileDetails) {
            if (const auto shown = profileviews::personalID(state_.profileDetails)) {
                // The check shows only when the clipboard took the text.
                if (copyToClipboard(qtText(*shown))) {
                    // The copied code itself is kept, not a flag, so that the page content can
                    // compare it with the code of the profile it shows.
                    copiedFriendCode_ = state_.profileDetails->friendCode;
                } else {
                    copiedFriendCode_.reset();
                }
            }
        }
    }
    // The rebuild runs even when an operation was only started, because a branch may have changed
    // the code, the state or the copied mark. The operation's own result arrives later through
    // `adopt()`.
    rebuild();
}

void UserAccountPageModel::appear() {
    // Set before the controller is tested, so a page that appears without one is remembered and
    // `attach()` can complete the appearance.
    visible_ = true;
    if (!controller_) return;
    // Only an appearing page takes the running sign-in's address: a field the
    // user emptied while the page is on screen stays empty.
    if (email_.isEmpty() && !state_.email.empty()) email_ = qtText(state_.email);
    // The focus decision reads `visible_`, so it has to follow the assignment above.
    updateLoginFocus();
    // A code typed for drafts that no longer belong to this account or authority goes with them.
    if (bindPageDrafts(drafts_, *controller_, state_)) code_.clear();
    QPointer<UserAccountPageModel> self(this);
    // The launcher joins the refresh owner to this page by three functions: one starts a job
    // through `run()`, one performs the refresh, and one reports the end with the job's id. The
    // report is queued to the GUI thread, so `refreshOwner_` isn't touched from the thread that
    // ran the job. The refresh function holds the controller itself and doesn't depend on the
    // page.
    refreshOwner_.appear(makeRefreshLauncher(
        [self](std::function<void()> job) {
            if (self) self->run([job = std::move(job)](UserAccountController&) { job(); });
        },
        [controller = controller_] { controller->refresh(); },
        [self](platform::Uuid id) {
            QMetaObject::invokeMethod(
                qApp,
                [self, id] {
                    if (self) self->refreshOwner_.finished(id);
                },
                Qt::QueuedConnection);
        }));
    // The owner learns the current authority after it has its launcher, so a refresh that this
    // calls for has a way to run.
    refreshOwner_.update(authority(), false);
    rebuild();
}

void UserAccountPageModel::disappear() {
    visible_ = false;
    loginFocus_.clear();
    refreshOwner_.disappear();
    // A typed code doesn't outlast the page, while the address in `email_` is kept for the next
    // appearance.
    code_.clear();
    AccountPage::clearIdentityDrafts(drafts_);
    // The editor's page is left with the account page: its draft goes, and
    // a pending change is shown as needing recovery the next time.
    if (profileSource_) {
        // Started without `run()`, which passes on the account controller and does nothing without
        // one; this operation needs the profile source instead. The count is kept in the same way,
        // so it is covered by `running_` and by the join in the destructor.
        ++running_;
        operations_.start([this, source = profileSource_] {
            source->leavePage();
            --running_;
        });
    }
    rebuild();
}

AccountPageRefreshOwner::Authority UserAccountPageModel::authority() const { return pageAuthority(state_); }

void UserAccountPageModel::adopt(const UserAccountState& state) {
    // The old flow and phase are copied before `state_` is replaced, as the comparisons below need
    // both sides.
    const std::optional<std::string> flowBefore = state_.flow ? std::optional(state_.flow->id) : std::nullopt;
    const AccountPhase phaseBefore = state_.phase;
    state_ = state;
    if (controller_ && bindPageDrafts(drafts_, *controller_, state_)) code_.clear();
    const std::optional<std::string> flowAfter = state_.flow ? std::optional(state_.flow->id) : std::nullopt;
    // A code belongs to one flow: going from flow "A" to "B", or from a flow to none, empties the
    // field, while a new state of the same flow leaves what the user is typing.
    if (flowAfter != flowBefore) code_.clear();
    // A change of phase also empties the field, except on entering `starting` or `awaitingCode`.
    // Going from `awaitingCode` to `verifying` clears it; going from `starting` to `awaitingCode`
    // within one flow doesn't.
    if (state_.phase != phaseBefore && state_.phase != AccountPhase::starting &&
        state_.phase != AccountPhase::awaitingCode) {
        code_.clear();
    }
    // Focus is decided anew on a change of phase alone, so a state that merely updates other
    // values doesn't move it while the user is typing.
    if (state_.phase != phaseBefore) updateLoginFocus();
    refreshOwner_.update(authority(), false);
    rebuild();
}

void UserAccountPageModel::rebuild() {
    AccountPageContent content;
    if (!controller_) {
        // The order settles which reason is shown when several hold: another running instance,
        // then a damaged lock, then a retry, and the unconfigured page when none is set.
        content = anotherInstanceRuns_ ? AccountPage::alreadyRunning(english_)
            : damagedLock_             ? AccountPage::damagedLock(english_, *damagedLock_)
            : retrySetup_              ? AccountPage::setupUnavailable(english_)
                                       : AccountPage::unconfigured(english_);
    } else {
        // The content is computed from the state, the typed text and the time passed in, so the
        // same inputs can be repeated at each tick and only time-dependent parts differ. The
        // cancel option depends on the host having set `cancel_`.
        content = AccountPage::content(state_,
                                       {.english = english_,
                                        .compactLogin = compactLogin_,
                                        .inWorkspaceCard = inWorkspaceCard_,
                                        .hostCancelsSignIn = static_cast<bool>(cancel_),
                                        .profilePresentationAuthenticated =
                                            controller_->profilePresentationIsAuthenticated(),
                                        .emailField = email_.toStdString(),
                                        .codeField = code_.toStdString(),
                                        .copiedFriendCode = copiedFriendCode_,
                                        .now = platform::SwiftDate::fromSystemTime(clock_.wallNow())});
    }
    QVariantList rows;
    std::vector<std::string> keys;
    for (const auto& row : content.rows) {
        // One key is added for each row in the same pass, which keeps both lists equal in length
        // and order as `publish()` requires.
        keys.push_back(rowKey(row));
        QVariantList items;
        for (const auto& item : row) {
            // The map's names are what QML reads from an item. Each item carries all of them, with
            // an empty string or list where a value doesn't apply to its kind, so a delegate
            // needn't test whether a name exists.
            items.push_back(QVariantMap{{"kind", kindName(item.kind)},
                                        {"text", qtText(item.text)},
                                        {"identifier", qtText(item.identifier)},
                                        {"label", qtText(item.label)},
                                        {"symbol", qtText(item.symbol)},
                                        {"width", item.width},
                                        {"style", styleName(item.style)},
                                        {"size", AccountPage::pointSize(item.style, compactLogin_ || inWorkspaceCard_)},
                                        {"enabled", item.enabled},
                                        {"destructive", item.destructive},
                                        {"selectable", item.selectable},
                                        {"lineLimit", item.lineLimit},
                                        {"truncatesMiddle", item.truncatesMiddle},
                                        {"trailing", item.trailing},
                                        {"rowIdentifier", qtText(item.rowIdentifier)},
                                        {"spacingAbove", item.spacingAbove},
                                        {"help", qtText(item.help)},
                                        {"pointerFeedback", item.pointerFeedback},
                                        {"face", item.kind == AccountPageItem::Kind::avatar
                                                     ? qtText(std::string(profileviews::avatarFaceName(
                                                           profileviews::userAvatarFace(false, true, item.text))))
                                                     : QString()},
                                        {"personIcon", item.kind == AccountPageItem::Kind::avatar
                                                           ? personIconStrokes() : QVariantList()},
                                        {"iconStrokes", item.kind == AccountPageItem::Kind::navigation
                                                            ? iconStrokes(boundary::legacySymbol(item.symbol).value_or(
                                                                  boundary::TessoryIconRole::circleHelp))
                                                        : item.kind == AccountPageItem::Kind::iconButton
                                                            ? iconStrokes(item.symbol == "check"
                                                                              ? boundary::TessoryIconRole::check
                                                                              : boundary::TessoryIconRole::copy)
                                                            : QVariantList()},
                                        {"action", QString::fromLatin1(toString(item.action).data())}});
        }
        // `push_back` wraps the items in one value, so a row stays a list within the list.
        // `append` would take the overload for lists and run the items of all rows together.
        rows.push_back(items);
    }
    // Compared before `rows_` is overwritten below. The whole content counts, so a countdown whose
    // text has moved on makes the rows different, while a tick that changes no item doesn't.
    const bool different = rows != rows_;
    // The list first: the rows it keeps keep their items, and what they read
    // from `rows` afterwards stands at the same places.
    rowList_->publish(rows, boundary::uniqueRowKeys(std::move(keys)));
    rows_ = rows;
    identifier_ = qtText(content.identifier);
    // The recovery block needs both a profile source and the sign-in page. It is settled before
    // `changed()`, so readers of `recovery()` then see the value that belongs to these rows.
    showsRecovery_ = recovery_ && content.main == AccountPageContent::Main::signIn;
    const bool ticking = controller_ && state_.phase == AccountPhase::awaitingCode;
    // Starting an active timer would begin its interval again. Since typing also rebuilds the
    // page, a key pressed every half second would keep putting off the 1000 ms tick and the
    // countdown would stand still.
    if (ticking && !tick_.isActive()) tick_.start();
    if (!ticking && tick_.isActive()) tick_.stop();
    // A new list makes the page draw its rows anew; the same one changes nothing.
    if (different) emit rowsChanged();
    // Sent even when the rows are equal, because other properties such as the typed text, the
    // focus or the phase may have changed without altering a row.
    emit changed();
}

} // namespace tessory::app
