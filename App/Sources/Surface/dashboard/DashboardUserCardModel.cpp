/*
 * Gathers the workspace's facts from a supplied callback and the panel model, hands them to free
 * functions that decide what the card and the profile page show, and packs the decisions into maps
 * for QML. Both map builders start from the same gathering step, add the one flag their caller
 * passes, and read names and status straight from the user's presentation. No result is kept
 * between calls, so each map reflects the model at the moment of asking. Opening and closing the
 * profile is left to the model, whose answer is returned.
 */
#include "Surface/dashboard/DashboardUserCardModel.hpp"
#include "Surface/base/QtText.hpp"

#include "Surface/model/PreviewSurfaceModel.hpp"
#include "UserAccounts/page/UserAccountPage.hpp"

namespace tessory::app {
namespace {


} // namespace

DashboardUserCardModel::DashboardUserCardModel(PreviewSurfaceModel& model,
                                               std::function<WorkspaceUserCardFacts()> locks,
                                               std::function<QString(const QString&)> text, QObject* parent)
    : QObject(parent), model_(model), locks_(std::move(locks)), text_(std::move(text)) {}

WorkspaceUserCardFacts DashboardUserCardModel::facts(double width, double height) const {
    // The callback's facts are the base and the assignments below overwrite theirs, so a width or
    // guest flag set by the callback is lost. With no callback the default facts are used, since
    // calling an empty std::function would throw.
    auto facts = locks_ ? locks_() : WorkspaceUserCardFacts{};
    const auto presentation = model_.workspaceUserPresentation();
    const auto identity = Dev2UserIdentity::from(model_.userAccountState());
    facts.width = width;
    facts.height = height;
    facts.isGuest = presentation.isGuest;
    facts.isAuthenticated = presentation.isAuthenticated;
    facts.personalID = identity.personalID();
    facts.english = model_.resolvedLanguage() == product::ProductLanguage::english;
    facts.hasAccountController = model_.workspaceProfileFacts().userAccountsPresent;
    facts.signedIn = identity.kind == Dev2UserIdentity::Kind::signedIn;
    facts.loginCleanupPending = model_.userAccountState().loginCleanupPending;
    facts.profilePresented = model_.workspaceUserProfilePresented();
    facts.canOpenProfile = model_.canOpenWorkspaceUserProfile();
    facts.updateInstalling = model_.updateInstallationLocked();
    facts.quitConfirming = model_.userQuitConfirmation().holdsSurface();
    return facts;
}

QVariantMap DashboardUserCardModel::summary(double width, double height, bool businessCardDraws) const {
    auto given = facts(width, height);
    // Must be set before the decision below; the shared gathering step does not fill this flag.
    given.businessCardDraws = businessCardDraws;
    const auto summary = workspaceUserSummary(given);
    const auto presentation = model_.workspaceUserPresentation();
    QString status = qtText(presentation.status);
    // The override wins over the presentation's status, but an empty one means there is none and
    // leaves that status standing.
    if (!summary.statusOverride.empty()) status = qtText(summary.statusOverride);
    // Kept in its source form here: the map translates it only when the summary marks it
    // translatable and a translator was given.
    const auto label = qtText(summary.buttonLabel);
    return {{"name", qtText(presentation.name)},
            {"status", status},
            {"fallbackName", qtText(presentation.fallbackName)},
            {"initials", qtText(useraccounts::AccountPage::initials(presentation.fallbackName))},
            {"isGuest", presentation.isGuest},
            {"avatarSide", summary.avatarSide},
            {"showsAvatar", summary.showsAvatar},
            {"interactive", summary.interactive},
            {"buttonLabel", summary.buttonTranslated && text_ ? text_(label) : label},
            {"buttonEnabled", summary.buttonEnabled},
            {"profilePresented", given.profilePresented},
            {"showsBusinessCard", summary.showsBusinessCard}};
}

QVariantMap DashboardUserCardModel::detail(bool formEditing) const {
    // This caller has no card size to offer, so width and height go in as zero.
    auto given = facts(0, 0);
    given.formEditing = formEditing;
    const auto detail = workspaceUserProfileDetail(given);
    const auto presentation = model_.workspaceUserPresentation();
    // Without a translator the source text itself is shown, so "返回" then appears exactly as
    // written.
    const auto text = [this](std::string_view source) { return text_ ? text_(qtText(source)) : qtText(source); };
    // The public ID goes through the translator only when the detail says it is translatable text;
    // otherwise it is passed on unchanged. The gender value is a fixed text and reads nothing from
    // the model.
    return {{"title", text(detail.title)},
            {"backLabel", text("返回")},
            {"name", qtText(presentation.name)},
            {"status", qtText(presentation.status)},
            {"showsAccountForm", detail.showsAccountForm},
            {"compactLogin", detail.compactLogin},
            {"showsIdentityRows", detail.showsIdentityRows},
            {"publicIDLabel", text("公开 ID")},
            {"publicID", detail.publicIDTranslated ? text(detail.publicID) : qtText(detail.publicID)},
            {"genderLabel", text("性别")},
            {"gender", text("未填写")},
            {"servicePaused", detail.showsServicePaused ? text("Tessory 账户服务已暂停") : QString()},
            {"backEnabled", detail.backEnabled},
            {"shown", detail.shown},
            {"backShown", detail.backShown}};
}

bool DashboardUserCardModel::openProfile() {
    return model_.openWorkspaceUserProfile(WorkspaceProfileEntry::profile());
}

bool DashboardUserCardModel::closeProfile() { return model_.closeWorkspaceUserProfile(); }

} // namespace tessory::app
