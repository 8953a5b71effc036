#pragma once
// What the workspace user card and the compact identity button read of the
// application's own account: the name and status to show, the name to fall
// back to, the guest and authenticated flags, whether the avatar is shown,
// whether the user's profile is open over the home page, and whether a
// dragged image lies over the avatar. `changed` is
// emitted only when one of them changed.
//
// GUI thread only; the panel model must outlive it.

#include "Surface/model/PreviewSurfaceModel.hpp"

#include <QObject>
#include <QString>

namespace tessory::app {

class UserModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString fallbackName READ fallbackName NOTIFY changed)
    Q_PROPERTY(bool isGuest READ isGuest NOTIFY changed)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY changed)
    Q_PROPERTY(bool showsAvatar READ showsAvatar NOTIFY changed)
    Q_PROPERTY(bool profilePresented READ profilePresented NOTIFY changed)
    Q_PROPERTY(bool avatarDropTargeted READ avatarDropTargeted NOTIFY changed)

public:
    explicit UserModel(const PreviewSurfaceModel& model, QObject* parent = nullptr);

    void refresh();

    QString name() const { return QString::fromStdString(presentation_.name); }
    QString status() const { return QString::fromStdString(presentation_.status); }
    QString fallbackName() const { return QString::fromStdString(presentation_.fallbackName); }
    bool isGuest() const { return presentation_.isGuest; }
    bool isAuthenticated() const { return presentation_.isAuthenticated; }
    bool showsAvatar() const { return presentation_.showsAvatar; }
    bool profilePresented() const { return profilePresented_; }
    bool avatarDropTargeted() const { return avatarDropTargeted_; }

signals:
    void changed();

private:
    const PreviewSurfaceModel& model_;
    Dev2UserPresentation presentation_;
    bool profilePresented_ = false;
    bool avatarDropTargeted_ = false;
};

} // namespace tessory::app
