#pragma once
// What the workspace user card draws (`panelModel.dashboard.userCard`): the
// summary for the card's size and the profile detail, from the user's
// presentation and the panel's state, and the opening and closing of the
// profile through the panel model. The texts come in the product language.
//
// GUI thread only; the panel model must outlive it.

#include "Dashboard/user/WorkspaceUserCard.hpp"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace tessory::app {

class PreviewSurfaceModel;

class DashboardUserCardModel final : public QObject {
    Q_OBJECT

public:
    // `locks` gives the dashboard's facts the summary reads (arrangement,
    // dialogs); the rest come from the panel model.
    DashboardUserCardModel(PreviewSurfaceModel& model, std::function<WorkspaceUserCardFacts()> locks,
                           std::function<QString(const QString&)> text, QObject* parent = nullptr);

    // {name, status, fallbackName, isGuest, avatarSide, showsAvatar,
    // interactive, buttonLabel, buttonEnabled, profilePresented,
    // showsBusinessCard}; `businessCardDraws`: the profile's business card
    // exists and may draw.
    Q_INVOKABLE QVariantMap summary(double width, double height, bool businessCardDraws = false) const;
    // {title, backLabel, name, status, showsAccountForm, showsIdentityRows,
    // publicIDLabel, publicID, genderLabel, gender, servicePaused (text or
    // empty), backEnabled, shown, backShown}; `formEditing`: the own
    // account's form shows the profile page's edit form.
    Q_INVOKABLE QVariantMap detail(bool formEditing = false) const;
    Q_INVOKABLE bool openProfile();
    Q_INVOKABLE bool closeProfile();

private:
    WorkspaceUserCardFacts facts(double width, double height) const;

    PreviewSurfaceModel& model_;
    std::function<WorkspaceUserCardFacts()> locks_;
    std::function<QString(const QString&)> text_;
};

} // namespace tessory::app
