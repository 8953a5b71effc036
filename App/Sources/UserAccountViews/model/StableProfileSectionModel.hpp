#pragma once
// The account page's stable profile section (the settings page's account
// page while signed in): the business card over the recovery feedback, or,
// once the card opened an entry, a back button over the profile page in its
// card form for that entry. The workspace user card shows that profile page
// alone, for the entry the card was opened with, in the account page's place. The entry is opened only while the panel may take
// focus and the authorities are current, is claimed once by the page, and
// the section returns to the card when the authority changes. For QML the
// section draws its feedback rows as the profile page draws its rows.
//
// GUI thread only.

// moc cannot parse the standard library's concepts these reach.
#ifndef Q_MOC_RUN
#include "UserAccountViews/decisions/ProfilePageContent.hpp"
#include "UserAccountViews/model/KeyedRowsModel.hpp"
#include "UserAccountViews/model/ProfilePageSource.hpp"
#endif
#include "UserAccountViews/model/UserProfilePageModel.hpp"
#include "UserAccountViews/model/WorkspaceBusinessCardModel.hpp"
#include "UserAccountViews/model/ViewOperationThreads.hpp"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>

namespace tessory::app {

class StableProfileSectionModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool entryOpen READ entryOpen NOTIFY changed)
    // The settings page shows the section in the account page's place.
    Q_PROPERTY(bool standsOnSettingsPage READ standsOnSettingsPage NOTIFY changed)
    // The workspace card shows the profile page in the account page's place.
    Q_PROPERTY(bool pageStandsInWorkspaceCard READ pageStandsInWorkspaceCard NOTIFY changed)
    // The workspace card's form has given the page its entry: the page may
    // appear (and act on it).
    Q_PROPERTY(bool workspacePageReady READ workspacePageReady NOTIFY changed)
    Q_PROPERTY(QString backText READ backText NOTIFY changed)
    Q_PROPERTY(bool backEnabled READ backEnabled NOTIFY changed)
    Q_PROPERTY(QObject* card READ card CONSTANT)
    Q_PROPERTY(QObject* page READ page CONSTANT)
    // The feedback block, drawn as the profile page draws its rows.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The same rows as a list model the profile page's view draws.
    Q_PROPERTY(QObject* rowList READ rowList CONSTANT)
    Q_PROPERTY(QString layout READ layout CONSTANT)
    Q_PROPERTY(QString code READ empty CONSTANT)
    Q_PROPERTY(QString displayName READ empty CONSTANT)
    Q_PROPERTY(QString email READ empty CONSTANT)
    Q_PROPERTY(bool english READ english WRITE setEnglish NOTIFY changed)
    Q_PROPERTY(bool panelAllowsFocus READ panelAllowsFocus WRITE setPanelAllowsFocus NOTIFY changed)

public:
    explicit StableProfileSectionModel(std::shared_ptr<profileviews::ProfilePageSource> source,
                                       QObject* parent = nullptr);
    ~StableProfileSectionModel() override;

    bool entryOpen() const { return entry_.has_value(); }
    bool standsOnSettingsPage() const;
    bool pageStandsInWorkspaceCard() const;
    bool workspacePageReady() const { return workspacePageReady_; }
    // The workspace card's form stands (or goes): its page is given the
    // entry the card was opened with and the claim of it, once per opening.
    void setWorkspaceEntry(profileviews::ProfileEntry entry, std::function<bool()> claim);
    void setWorkspacePageReady(bool ready);
    QString backText() const;
    bool backEnabled() const { return !snapshot_.editor.busy; }
    QObject* card() { return card_.get(); }
    QObject* page() { return page_.get(); }
    QVariantList rows() const { return rows_; }
    QObject* rowList() const { return rowList_; }
    QString layout() const { return QStringLiteral("feedback"); }
    QString empty() const { return {}; }
    bool english() const { return english_; }
    void setEnglish(bool english);
    bool panelAllowsFocus() const { return panelAllowsFocus_; }
    void setPanelAllowsFocus(bool allows);
    WorkspaceBusinessCardModel& cardModel() { return *card_; }
    UserProfilePageModel& pageModel() { return *page_; }
    bool working() const noexcept { return running_.load() > 0; }

    // The card's open action: true when the entry was opened.
    bool open(profileviews::ProfileEntry entry);
    Q_INVOKABLE void back();
    // The page that holds the section closed (the home's profile): an open
    // entry goes with its sign-out question, so the section shows the card
    // when it stands again. The page left the editor as it went.
    void returnToCard();
    Q_INVOKABLE void act(const QString& action);
    // The feedback's appearance: the account is refreshed, then the editor
    // loaded while still current; again for each new authority while shown.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear() { feedbackShown_ = false; }
    // The account page that holds the section is left: so is the editor's page.
    Q_INVOKABLE void leave();
    Q_INVOKABLE void setAvatarDropTargeted(bool) {}
    Q_INVOKABLE bool dropAvatar(const QStringList&) { return false; }

signals:
    void changed();

private:
    void loadFeedback();
    void adopt();
    void rebuild();
    void run(std::function<void(profileviews::ProfilePageSource&)> operation);

    std::shared_ptr<profileviews::ProfilePageSource> source_;
    std::unique_ptr<WorkspaceBusinessCardModel> card_;
    std::unique_ptr<UserProfilePageModel> page_;
    profileviews::ProfilePageSnapshot snapshot_;
    std::optional<profileviews::ProfileEntry> entry_;
    bool claimed_ = false;
    bool feedbackShown_ = false;
    bool english_ = false;
    bool panelAllowsFocus_ = true;
    bool workspacePageReady_ = false;
    QVariantList rows_;
    KeyedRowsModel* rowList_;

    std::atomic<int> running_{0};
    ViewOperationThreads operations_;
};

} // namespace tessory::app
