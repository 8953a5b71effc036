#pragma once
// The one object the QML views bind to, exposed as `panelModel`. It owns one
// sub-model per page or concern, each a constant property holding only what
// its views read; a later page adds its own. The sub-models read the panel
// model and send the user's choices to the coordinator through `Actions`;
// none of them changes the panel model itself.
//
// GUI thread only; the panel model and the coordinator must outlive it.

#include "Surface/accounts/AccountsModel.hpp"
#include "Surface/shell/SurfaceMorphShellRules.hpp"
#include "Surface/ai/AIWorkspaceModel.hpp"
#include "Surface/clipboard/ClipboardModel.hpp"
#include "Surface/dashboard/DashboardModel.hpp"
#include "Surface/files/FilesModel.hpp"
#include "Surface/guides/GuidesModel.hpp"
#include "Surface/model/CompactLayerModel.hpp"
#include "Surface/model/FactsModel.hpp"
#include "Surface/model/HealthModel.hpp"
#include "Surface/model/IconEnvironmentModel.hpp"
#include "Surface/modules/NativeModulesModel.hpp"
#include "Surface/model/NavigationModel.hpp"
#include "Surface/notes/NotesModel.hpp"
#include "Surface/panel/PanelModelUserAccountAvatar.hpp"
#include "Surface/settings/QuitConfirmationModel.hpp"
#include "Surface/panel/RailModel.hpp"
#include "Surface/accounts/SeatsModel.hpp"
#include "Surface/dashboard/UserModel.hpp"
#include "Surface/music/CompactMusicObservation.hpp"
#include "Surface/news/NewsModel.hpp"
#include "Surface/plugins/PluginsModel.hpp"
#include "Surface/promotions/PromotionsModel.hpp"
#include "Surface/workspace/WorkspaceModel.hpp"
#include "Surface/settings/SettingsModel.hpp"
#include "Surface/updates/UpdatesModel.hpp"
#include "UserAccountViews/model/StableProfileSectionModel.hpp"
#include "UserAccountViews/model/FriendsPageModel.hpp"
#include "UserAccountViews/model/UserAccountPageModel.hpp"

#include <QObject>
#include <QVariantMap>

namespace tessory::app::profileviews {
class ControllerProfilePageSource;
}

namespace tessory::app {

class PanelModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(tessory::app::CompactLayerModel* compact READ compact CONSTANT)
    Q_PROPERTY(tessory::app::NavigationModel* navigation READ navigation CONSTANT)
    Q_PROPERTY(tessory::app::QuitConfirmationModel* quit READ quit CONSTANT)
    Q_PROPERTY(tessory::app::HealthModel* health READ health CONSTANT)
    Q_PROPERTY(tessory::app::SeatsModel* seats READ seats CONSTANT)
    Q_PROPERTY(tessory::app::FactsModel* facts READ facts CONSTANT)
    Q_PROPERTY(tessory::app::UserModel* user READ user CONSTANT)
    Q_PROPERTY(tessory::app::SettingsModel* settings READ settings CONSTANT)
    Q_PROPERTY(tessory::app::AccountsModel* accounts READ accounts CONSTANT)
    Q_PROPERTY(tessory::app::RailModel* rail READ rail CONSTANT)
    Q_PROPERTY(tessory::app::NativeModulesModel* nativeModules READ nativeModules CONSTANT)
    Q_PROPERTY(tessory::app::NewsModel* news READ news CONSTANT)
    Q_PROPERTY(tessory::app::NotesModel* notes READ notes CONSTANT)
    Q_PROPERTY(tessory::app::WorkspaceModel* workspace READ workspace CONSTANT)
    Q_PROPERTY(tessory::app::ClipboardModel* clipboard READ clipboard CONSTANT)
    Q_PROPERTY(tessory::app::DashboardModel* dashboard READ dashboard CONSTANT)
    Q_PROPERTY(tessory::app::FilesModel* files READ files CONSTANT)
    Q_PROPERTY(tessory::app::GuidesModel* guides READ guides CONSTANT)
    Q_PROPERTY(tessory::app::IconEnvironmentModel* icons READ icons CONSTANT)
    Q_PROPERTY(tessory::app::AIWorkspaceModel* ai READ ai CONSTANT)
    Q_PROPERTY(tessory::app::PluginsModel* plugins READ plugins CONSTANT)
    Q_PROPERTY(tessory::app::PromotionsModel* promotions READ promotions CONSTANT)
    Q_PROPERTY(tessory::app::UpdatesModel* updates READ updates CONSTANT)
    Q_PROPERTY(tessory::app::UserAccountPageModel* userAccount READ userAccount CONSTANT)
    // The friends list of the signed-in own account; none until its service is set up.
    Q_PROPERTY(QObject* friends READ friends NOTIFY friendsChanged)
    // The signed-in profile section; null without a profile editor.
    Q_PROPERTY(QObject* stableProfile READ stableProfile NOTIFY stableProfileChanged)
    // The home user card's business card, whose entries open the profile
    // through the panel; null without a profile editor.
    Q_PROPERTY(QObject* summaryCard READ summaryCard NOTIFY stableProfileChanged)
    // The identity boundary's summary the shell is handed (channelLabel,
    // namespaceSummary, syntheticRootSummary, honestySummary) and the
    // surface's identifier its channel label names.
    Q_PROPERTY(QVariantMap boundary READ boundary CONSTANT)

public:
    struct Actions {
        std::function<void(const std::string&)> openPage;
        QuitConfirmationModel::Actions quit;
        // An assistive stage action that passed its safety contract.
        std::function<void(boundary::SurfaceRequest)> requestStage;
        // Escape past the panel's own dialogs: one level back (a page to the
        // page it was opened from, the home to the strip).
        std::function<void()> escape;
        SettingsModel::Dependencies settings;
        // Empty: the native modules show nothing and their actions do nothing.
        NativeModulesModel::Dependencies nativeModules;
        NewsModel::Dependencies news;
        // The notes module; its texts follow the panel's language when the
        // dependencies give no language of their own.
        NotesModel::Dependencies notes;
        // The clipboard history; no service: the page shows it unavailable.
        ClipboardModel::Dependencies clipboard;
        // The file tray; no tray: an empty, idle tray.
        FilesModel::Dependencies files;
        // The permission and language guides.
        GuidesModel::Dependencies guides;
        // The AI page; no controller: its rail button stays disabled.
        AIWorkspaceModel::Dependencies ai;
        // The plugin catalogue and the Codex command line; no factories: the
        // plugin views show their first state and do nothing.
        PluginsModel::Dependencies plugins;
        // The promotion slot; no store: every slot shows the built-in promotion.
        PromotionsModel::Dependencies promotions;
        // The update coordinator; none: updates stay disabled.
        UpdatesModel::Dependencies updates;
        // The application's own account, when already built; else it is
        // built through makeUserAccounts.
        std::shared_ptr<useraccounts::UserAccountController> userAccounts;
        // Builds the own account's stack: none when the build names no
        // service (its page says the service is not configured); throws when
        // the stack cannot be built (its page offers to try again).
        std::function<std::shared_ptr<useraccounts::UserAccountController>()> makeUserAccounts;
        // Reads the installed applications for the dashboard; none: their
        // desktop entries.
        DashboardModel::ApplicationScan scanApplications;
    };

    PanelModel(PreviewSurfaceModel& model, Actions actions, QObject* parent = nullptr);
    ~PanelModel() override;

    CompactLayerModel* compact() { return &compact_; }
    NavigationModel* navigation() { return &navigation_; }
    QuitConfirmationModel* quit() { return &quit_; }
    HealthModel* health() { return &health_; }
    SeatsModel* seats() { return &seats_; }
    FactsModel* facts() { return &facts_; }
    UserModel* user() { return &user_; }
    UserAccountPageModel* userAccount() { return userAccount_.get(); }
    QObject* friends() { return friends_.get(); }
    QObject* stableProfile() { return stableProfile_.get(); }
    QObject* summaryCard() { return summaryCard_.get(); }
    static QVariantMap boundary();
    StableProfileSectionModel* stableProfileSection() { return stableProfile_.get(); }

    // The surface's assistive actions ("openQuick", "openControlCenter"):
    // performed only when the action's contract at the current stage allows
    // it; answers whether it was.
    Q_INVOKABLE bool performStageAction(const QString& action);
    // The strip's identity button: opens the user's profile over the home
    // page and then the control centre; answers whether the profile opened.
    Q_INVOKABLE bool openUserProfile();
    // The home's clipboard card opens in place and takes the keyboard;
    // anywhere else the clipboard opens as its own page.
    Q_INVOKABLE void openWorkspaceClipboard();
    // Escape inside the panel closes the first open dialog (nothing while the
    // notch is hidden); answers whether one was closed.
    Q_INVOKABLE bool escape();
    // Builds the own account's controller when there is none yet and wires
    // it; a stack that cannot be built leaves none, and a later call tries
    // again. Done once at construction; the account page offers it again.
    Q_INVOKABLE void retryStableUserAccountSetup();
    // The home's user card built its account form, or took it away: a form
    // names the profile entry that was current when it was built and claims
    // only that one; while it stands, its pages' sign-out question is the
    // panel's one sign-out authority.
    Q_INVOKABLE void workspaceAccountFormBuilt();
    Q_INVOKABLE void workspaceAccountFormGone();
    // The card's form claims the entry it was built with: true once.
    bool claimWorkspaceFormEntry();
    // The signed-in user's avatar as the strip draws it (null: none).
    QImage userAvatar() const;
    const StableUserAvatar& stableAvatar() const noexcept { return avatar_; }

    // What a page's measurement must carry to count: the page shown now, in
    // the language shown now.
    Q_INVOKABLE QString pageMeasurementIdentity() const;
    // A loaded page's natural size (its implicit width capped by the widest a
    // page may be beside the rail, its height at that width), for the pages
    // that take their natural size; a report for another identity is dropped.
    Q_INVOKABLE void recordPageNaturalSize(const QString& identity, double idealWidth, double height);
    // A scrolling page body's natural size under that identity: its ideal
    // width, the width the frame laid it out at and its height there; a
    // height taken at any other width than the ideal one capped is dropped.
    Q_INVOKABLE void recordPageBodyNaturalSize(const QString& identity, double idealWidth, double laidOutWidth,
                                               double height);
    // The same for a dialog sized by its content (the first-launch question,
    // an account dialog off the home page): its ideal width, the width the
    // frame laid it out at and its height there. Only a height taken at the
    // ideal width capped is a natural size; any other is dropped.
    Q_INVOKABLE QString modalMeasurementIdentity() const;
    Q_INVOKABLE void recordModalNaturalSize(const QString& identity, double idealWidth, double laidOutWidth,
                                            double height);
    SettingsModel* settings() { return &settings_; }
    AccountsModel* accounts() { return &accounts_; }
    RailModel* rail() { return &rail_; }
    NativeModulesModel* nativeModules() { return &nativeModules_; }
    NewsModel* news() { return &news_; }
    NotesModel* notes() { return &notes_; }
    WorkspaceModel* workspace() { return &workspace_; }
    ClipboardModel* clipboard() { return &clipboard_; }
    DashboardModel* dashboard() { return &dashboard_; }
    FilesModel* files() { return &files_; }
    GuidesModel* guides() { return &guides_; }
    IconEnvironmentModel* icons() { return &icons_; }
    AIWorkspaceModel* ai() { return &ai_; }
    PluginsModel* plugins() { return &plugins_; }
    PromotionsModel* promotions() { return &promotions_; }
    UpdatesModel* updates() { return &updates_; }

    // The avatar chooser the profile page asks for: one at a time, from the
    // card a sheet of the shown panel window and nothing while it is hidden.
    void chooseAvatar(bool inWorkspaceCard, std::function<void(std::optional<QString>)> chosen);

signals:
    void stableProfileChanged();
    void friendsChanged();

private:
    void refresh();
    // The tray's or the clipboard history's count changed.
    void productShelfChanged();
    // The own account's page and the identity it gives the panel.
    void prepareUserAccount();
    void attachUserAccount(std::shared_ptr<useraccounts::UserAccountController> controller);
    void userAccountChanged();
    void profileEditorChanged();
    void userAccountBecameActive();
    // Keyboard focus may move into the account's views, and the profile's
    // card may open an entry: the control centre is shown.
    bool panelAllowsLoginFocus() const;
    void retryFromPage();
    // The entry the profile was opened with (from the home's business card,
    // or an avatar file the panel routed to the user card) goes to the
    // profile section once the card's form stands.
    void takeWorkspaceEntry();
    // The home's business card asks for an entry: the panel opens the profile for it.
    bool openFromSummaryCard(const profileviews::ProfileEntry& entry);
    // The summary card follows the language, the user's status and whether the profile may open.
    void refreshSummaryCard();
    void followWorkspaceFormSignOut();
    // The target of the last account switch lasts until the page changes,
    // the displayed seat is that target, or the desktop host stops outside a
    // switch.
    void followAccountSwitchTarget();

    PreviewSurfaceModel& model_;
    CompactLayerModel compact_;
    NavigationModel navigation_;
    QuitConfirmationModel quit_;
    HealthModel health_;
    SeatsModel seats_;
    FactsModel facts_;
    UserModel user_;
    std::function<void(boundary::SurfaceRequest)> requestStage_;
    std::function<void()> escape_;
    // Before the rail, which asks it whether the AI page can be revealed.
    AIWorkspaceModel ai_;
    // Before the settings: it shares their defaults before they take them.
    WorkspaceModel workspace_;
    // Before the settings and the rail, which show its snapshot.
    UpdatesModel updates_;
    // Where the dashboard keeps its usage table (taken before the settings
    // take the preferences over); null: in memory only.
    std::shared_ptr<foundation::WorkspacePreferenceStore> dashboardStore_;
    // Set once every member is made: the settings' permissions hint reads the
    // notes made after them.
    bool whole_ = false;
    SettingsModel settings_;
    AccountsModel accounts_;
    RailModel rail_;
    NativeModulesModel nativeModules_;
    // What plays, for the compact strip's music row.
    CompactMusicObservation compactMusic_;
    NewsModel news_;
    NotesModel notes_;
    ClipboardModel clipboard_;
    product::ProductLanguage clipboardLanguage_ = product::ProductLanguage::simplifiedChinese;
    PromotionsModel promotions_;
    PluginsModel plugins_;
    FilesModel files_;
    GuidesModel guides_;
    // After the workspace, native modules and notes it reads.
    DashboardModel dashboard_;
    // After the settings, whose symbol appearance it hands to the icons.
    IconEnvironmentModel icons_;
    std::unique_ptr<UserAccountPageModel> userAccount_;
    std::shared_ptr<useraccounts::UserAccountController> userAccounts_;
    // Follows the account page's model: made after it, gone before it.
    std::unique_ptr<FriendsPageModel> friends_;
    std::function<std::shared_ptr<useraccounts::UserAccountController>()> makeUserAccounts_;
    StableUserAvatar avatar_;
    std::shared_ptr<profileviews::ControllerProfilePageSource> profileSource_;
    std::unique_ptr<StableProfileSectionModel> stableProfile_;
    std::unique_ptr<WorkspaceBusinessCardModel> summaryCard_;
    // The profile was presented at the last refresh: its close hands the
    // accessibility focus back to the summary card.
    bool profilePresentedSeen_ = false;
    // The user card's form: whether one stands, the entry it was built with,
    // the authority its sign-out was asked under (as its pages hold it; the
    // panel's value decides whether it still stands) and the one last drawn.
    bool workspaceFormBuilt_ = false;
    std::string workspaceFormEntryID_;
    // The opening whose entry the form has taken (the account view, which
    // nothing claims, is opened once).
    std::string workspaceFormEntryTaken_;
    std::optional<useraccounts::ProfileEditAuthority> workspaceFormSignOut_;
    std::optional<ProfileEditAuthority> workspaceFormSignOutDrawn_;
    bool choosingAvatar_ = false;
    bool panelKey_ = false;
    std::size_t motionObserver_ = 0;
    std::size_t chromeObserver_ = 0;
    // The admission the notes were last built with.
    bool notesInteractionAdmitted_ = false;
    std::size_t modelObserver_ = 0;
    std::optional<AccountSwitchTargetObservation> switchTargetObservation_;
};

} // namespace tessory::app
