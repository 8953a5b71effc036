#pragma once
// The recovery feedback the account page shows above its sign-in form: the
// editor's last notice ("Profile saved. Sign in with your new email." once
// an e-mail change ended the session), its error, "Check last save" while a
// change is pending and "Retry loading profile" after a failed load. It loads
// the editor when it comes on screen. For QML it draws its rows as the
// profile page draws its rows.
//
// GUI thread only. Operations run on threads of their own; destroying the
// model waits for them.

// moc cannot parse the standard library's concepts these reach.
#ifndef Q_MOC_RUN
#include "UserAccountViews/model/KeyedRowsModel.hpp"
#include "UserAccountViews/model/ProfilePageSource.hpp"
#endif
#include "UserAccountViews/model/ViewOperationThreads.hpp"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

namespace tessory::app {

// The recovery feedback's actions, pressed now and run later with the editor's
// token only (the block never asks for the controller's authority): the
// operation a named action runs on the source, or none for any other action.
std::function<void(profileviews::ProfilePageSource&)> recoveryFeedbackOperation(std::string_view action,
                                                                                profileviews::ProfilePageSource& source);

class AccountRecoveryFeedbackModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The same rows as a list model the profile page's view draws.
    Q_PROPERTY(QObject* rowList READ rowList CONSTANT)
    Q_PROPERTY(QString layout READ layout CONSTANT)
    Q_PROPERTY(QString code READ empty CONSTANT)
    Q_PROPERTY(QString displayName READ empty CONSTANT)
    Q_PROPERTY(QString email READ empty CONSTANT)

public:
    explicit AccountRecoveryFeedbackModel(std::shared_ptr<profileviews::ProfilePageSource> source,
                                          QObject* parent = nullptr);
    ~AccountRecoveryFeedbackModel() override;

    QVariantList rows() const { return rows_; }
    QObject* rowList() const { return rowList_; }
    QString layout() const { return QStringLiteral("feedback"); }
    QString empty() const { return {}; }
    void setEnglish(bool english);
    // The account page's short form: small type, no explanatory text.
    void setCompact(bool compact);
    bool working() const noexcept { return running_.load() > 0; }

    Q_INVOKABLE void act(const QString& action);
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear() {}
    Q_INVOKABLE void setAvatarDropTargeted(bool) {}
    Q_INVOKABLE bool dropAvatar(const QStringList&) { return false; }

signals:
    void changed();

private:
    void rebuild();
    void run(std::function<void(profileviews::ProfilePageSource&)> operation);

    std::shared_ptr<profileviews::ProfilePageSource> source_;
    profileviews::EditorFacts editor_;
    bool english_ = false;
    bool compact_ = true;
    QVariantList rows_;
    KeyedRowsModel* rowList_;
    std::atomic<int> running_{0};
    ViewOperationThreads operations_;
};

} // namespace tessory::app
