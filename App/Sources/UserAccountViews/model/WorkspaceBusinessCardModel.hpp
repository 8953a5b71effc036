#pragma once
// The workspace business card's model for QML: whether the card draws, its
// layout for the size it is given, the level badge and activity panel, the
// personal ID with its drawn mark and copy, the e-mail fitted to the card in
// the card's font, and the entries it asks the profile page to open (edit,
// choose an avatar, a dropped avatar file, the account). The card writes
// nothing to the controller or the editor; it asks for the activity to be
// loaded for the authority it drew.
//
// GUI thread only; the activity loads run on threads of their own.

// moc cannot parse the standard library's concepts these reach.
#ifndef Q_MOC_RUN
#include "UserAccountViews/decisions/ProfilePageContent.hpp"
#include "UserAccountViews/decisions/WorkspaceBusinessCard.hpp"
#include "UserAccountViews/model/ProfilePageSource.hpp"
#include "UserAccountViews/model/ViewOperationThreads.hpp"
#include "UserAccountViews/model/AvatarPicture.hpp"
#endif

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace tessory::app {

class WorkspaceBusinessCardModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shows READ shows NOTIFY changed)
    Q_PROPERTY(QVariantMap card READ card NOTIFY changed)
    Q_PROPERTY(bool english READ english WRITE setEnglish NOTIFY changed)
    Q_PROPERTY(bool canOpen READ canOpen WRITE setCanOpen NOTIFY changed)
    // The account button is asked to take the accessibility focus (the
    // keyboard's, which assistive technologies follow); the card clears it
    // once the focus has moved on.
    Q_PROPERTY(bool summaryFocused READ summaryFocused WRITE setSummaryFocused NOTIFY summaryFocusChanged)

public:
    using Open = std::function<bool(profileviews::ProfileEntry)>;

    WorkspaceBusinessCardModel(std::shared_ptr<profileviews::ProfilePageSource> source, Open open,
                               QObject* parent = nullptr);
    ~WorkspaceBusinessCardModel() override;

    bool shows() const;
    QVariantMap card() const { return card_; }
    bool english() const { return english_; }
    void setEnglish(bool english);
    bool canOpen() const { return canOpen_; }
    void setCanOpen(bool canOpen);
    void setStatus(QString status) {
        if (status == status_) return;
        status_ = std::move(status);
        rebuild();
    }
    bool summaryFocused() const { return summaryFocused_; }
    void setSummaryFocused(bool focused) {
        if (focused == summaryFocused_) return;
        summaryFocused_ = focused;
        emit summaryFocusChanged();
    }
    bool working() const noexcept { return running_.load() > 0; }
    // The home's card (not the account page's, whose feedback does it) has
    // the editor appear while it is on screen: once it comes on screen, and
    // again for each new authority, while the presentation is authenticated.
    void setAppearsEditor(bool appears) { appearsEditor_ = appears; }

    Q_INVOKABLE void setSize(double width, double height);
    Q_INVOKABLE void toggleLevel();
    Q_INVOKABLE void copyPersonalID();
    Q_INVOKABLE void expandEmail();
    Q_INVOKABLE void closeEmail();
    // "edit", "chooseAvatar" or "account".
    Q_INVOKABLE void open(const QString& entry);
    // A file list dropped on the avatar: one file URL while the card can edit.
    Q_INVOKABLE bool dropAvatar(const QStringList& urls);
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();

signals:
    void changed();
    void summaryFocusChanged();

private:
    void adopt();
    void rebuild();
    void loadActivity(bool refresh, std::stop_token cancel);
    void restartBoundLoad();
    void appearEditor();

    std::shared_ptr<profileviews::ProfilePageSource> source_;
    Open open_;
    profileviews::ProfilePageSnapshot snapshot_;
    QVariantMap card_;
    AvatarPictureCache avatar_;
    QString status_;
    bool english_ = false;
    bool canOpen_ = true;
    bool visible_ = false;
    double width_ = 300;
    double height_ = 150;
    bool showsLevel_ = false;
    bool showsFullEmail_ = false;
    bool copied_ = false;
    bool summaryFocused_ = false;
    bool appearsEditor_ = false;

    // The load bound to the card's time on screen and its authority: stopped
    // when the card leaves, or before the next one when the authority changes.
    std::stop_source boundLoad_;
    std::atomic<int> running_{0};
    ViewOperationThreads operations_;
};

} // namespace tessory::app
