#pragma once
// The stage actions of the panel's surface, offered to assistive
// technologies ("SurfaceStageAccessibilityActions" in "Tessory.Shell"): in
// presence the platform's default (press) action asks for Quick; in Quick one
// action named "打开控制中心" (in the product language) asks for the control
// centre; hidden and in the control centre it offers nothing. Each
// activation emits one request; the shell passes it through its own checks.
//
// Qt Quick gives an item only Qt's standard actions, so the item has an
// accessible interface of its own, made by a factory that registerType()
// installs; it must run before the first Qt Quick window is made, whose own
// factory would otherwise be asked first. GUI thread only.

#include "Surface/shell/SurfaceMorphShellRules.hpp"

#include <QQuickItem>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessory::app {

class SurfaceStageAccessibilityActions : public QQuickItem {
    Q_OBJECT
    // The surface's stage, as the compact model names it.
    Q_PROPERTY(QString stage READ stage WRITE setStage NOTIFY actionsChanged)
    // "en" or "zh-Hans": the language of the named action.
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY actionsChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName WRITE setAccessibleName NOTIFY textsChanged)
    Q_PROPERTY(QString accessibleDescription READ accessibleDescription WRITE setAccessibleDescription
                   NOTIFY textsChanged)
    // The actions an assistive technology finds here now.
    Q_PROPERTY(QStringList actionNames READ actionNames NOTIFY actionsChanged)
    Q_PROPERTY(bool offersActions READ offersActions NOTIFY actionsChanged)

public:
    explicit SurfaceStageAccessibilityActions(QQuickItem* parent = nullptr);

    QString stage() const { return stage_; }
    void setStage(const QString& stage);
    QString language() const { return language_; }
    void setLanguage(const QString& language);
    QString accessibleName() const { return accessibleName_; }
    void setAccessibleName(const QString& name);
    QString accessibleDescription() const { return accessibleDescription_; }
    void setAccessibleDescription(const QString& description);

    QStringList actionNames() const;
    bool offersActions() const { return offer().has_value(); }
    // Performs the action of that name when it is offered now: emits its one
    // request. False for any other name.
    Q_INVOKABLE bool perform(const QString& actionName);

    // The QML type and the accessible interfaces' factory.
    static void registerType();

signals:
    void openQuick();
    void openControlCenter();
    void actionsChanged();
    void textsChanged();

private:
    std::optional<SurfaceMorphShellRules::SurfaceStageAccessibilityOffer> offer() const;

    QString stage_ = QStringLiteral("hidden");
    QString language_ = QStringLiteral("zh-Hans");
    QString accessibleName_;
    QString accessibleDescription_;
};

} // namespace tessory::app
