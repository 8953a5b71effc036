#pragma once
// What the plugin grid, the market card and the Codex command-line row read:
// the catalogue's status line, indicator, badge and action buttons, and the
// command-line inventory, phase and texts, every decision taken in C++
// (CalvessaMarketCardRules, CodexCLIUpdateRowText). Buttons send their action
// back here; nothing in QML decides.
//
// The catalogue and the command-line model are made at the first showing of
// a view that needs them (nothing runs before), and live as long as this
// model. Without factories the views show the fresh state and do nothing.
// GUI thread only.

#include "PluginMarketplace/catalog/OfficialPluginCatalog.hpp"
#include "PluginMarketplace/cli/CodexCLIUpdateModel.hpp"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

namespace tessory::app {

class PluginsModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString brandName READ brandName CONSTANT)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString indicator READ indicator NOTIFY changed)
    Q_PROPERTY(bool updateBadge READ updateBadge NOTIFY changed)
    Q_PROPERTY(bool installing READ installing NOTIFY changed)
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QVariantList actions READ actions NOTIFY changed)
    Q_PROPERTY(QString backLabel READ backLabel NOTIFY changed)
    // "none", "fraction" or "indeterminate", and the fraction's arc (0...1).
    Q_PROPERTY(QString progressKind READ progressKind NOTIFY changed)
    Q_PROPERTY(double progressFraction READ progressFraction NOTIFY changed)
    Q_PROPERTY(QString showAllTitle READ showAllTitle NOTIFY changed)
    Q_PROPERTY(QString allEntriesBackTitle READ allEntriesBackTitle NOTIFY changed)
    Q_PROPERTY(QString noPluginsText READ noPluginsText NOTIFY changed)
    Q_PROPERTY(QString actionsMenuLabel READ actionsMenuLabel NOTIFY changed)
    Q_PROPERTY(QString cliTitle READ cliTitle NOTIFY changed)
    Q_PROPERTY(QString cliCompactTitle READ cliCompactTitle NOTIFY changed)
    Q_PROPERTY(QString cliStatus READ cliStatus NOTIFY changed)
    Q_PROPERTY(QString cliControl READ cliControl NOTIFY changed)
    Q_PROPERTY(QString cliUpgradeTooltip READ cliUpgradeTooltip NOTIFY changed)
    Q_PROPERTY(bool cliBusy READ cliBusy NOTIFY changed)
    Q_PROPERTY(QVariantList cliInstallations READ cliInstallations NOTIFY changed)
    Q_PROPERTY(QString cliGuide READ cliGuide CONSTANT)
    Q_PROPERTY(QString cliGuideTitle READ cliGuideTitle NOTIFY changed)
    Q_PROPERTY(QString cliCheckAgainTitle READ cliCheckAgainTitle NOTIFY changed)
    Q_PROPERTY(QString cliUpgradeTitle READ cliUpgradeTitle NOTIFY changed)
    // The source button's help.
    Q_PROPERTY(QString cliSourceHelp READ cliSourceHelp NOTIFY changed)

public:
    struct Dependencies {
        std::function<std::shared_ptr<OfficialPluginCatalog>()> makeCatalog;
        std::function<std::shared_ptr<CodexCLIUpdateModel>()> makeCommandLine;
        std::function<bool()> english;
    };

    explicit PluginsModel(Dependencies dependencies, QObject* parent = nullptr);
    ~PluginsModel() override;

    QString brandName() const;
    QString status() const;
    QString indicator() const;
    bool updateBadge() const;
    bool installing() const;
    QString state() const;
    QVariantList actions() const;
    QString backLabel() const;
    QString progressKind() const;
    double progressFraction() const;
    QString showAllTitle() const { return english() ? QStringLiteral("Show all") : QStringLiteral("显示全部"); }
    QString allEntriesBackTitle() const { return english() ? QStringLiteral("Back") : QStringLiteral("返回"); }
    QString noPluginsText() const { return english() ? QStringLiteral("No plugins") : QStringLiteral("暂无插件"); }
    QString actionsMenuLabel() const { return english() ? QStringLiteral("Plugin actions") : QStringLiteral("插件操作"); }

    // The grid's and the card's layout rules (CalvessaMarketCardRules) for
    // the views; presentations and styles by their names ("normal",
    // "expanded", "compact", "icon"; "dashboard", "compact", "directory").
    Q_INVOKABLE QString gridForm(bool entrySelected, const QString& presentation, bool showsAll, bool iconsOnly,
                                 int entries) const;
    Q_INVOKABLE QString cardStyle(const QString& presentation) const;
    Q_INVOKABLE bool showAllAsksHost(const QString& presentation, bool hostCanShowAll) const;
    Q_INVOKABLE bool allEntriesBackButton(const QString& presentation, bool hostCanShowAll) const;
    Q_INVOKABLE QString entryTile(const QString& presentation, double width) const;
    Q_INVOKABLE double logoTileSide(double width, double height) const;
    Q_INVOKABLE double iconsOnlyCellSide(double width, double height) const;
    Q_INVOKABLE double allEntriesColumnMinimum(double width) const;
    // "installing", "narrowest", "roomy" or "middle".
    Q_INVOKABLE QString expandedLayout(const QString& style, double width, double height) const;
    // "launcher", "labelled" or "bare".
    Q_INVOKABLE QString collapsedTile(const QString& style, double width, double height) const;
    Q_INVOKABLE bool middleActionsIconOnly(double width) const;
    Q_INVOKABLE bool directoryNarrow(double width) const;
    Q_INVOKABLE double ringSpinDegrees(double seconds, bool reduceMotion) const;
    Q_INVOKABLE bool artworkHoldsStill(bool admitted, bool systemReduceMotion, bool productReduceMotion) const;
    // A refresh of the catalogue, as the grid asks for it when interaction
    // becomes admitted or the panel's window becomes the active one.
    Q_INVOKABLE void refreshCatalog();
    QString cliTitle() const;
    QString cliCompactTitle() const;
    QString cliStatus() const;
    QString cliControl() const;
    QString cliUpgradeTooltip() const;
    bool cliBusy() const;
    QVariantList cliInstallations() const;
    QString cliGuide() const;
    QString cliGuideTitle() const { return english() ? QStringLiteral("Official update guide") : QStringLiteral("官方更新说明"); }
    QString cliCheckAgainTitle() const { return english() ? QStringLiteral("Check again") : QStringLiteral("重新检查"); }
    QString cliUpgradeTitle() const { return english() ? QStringLiteral("Update") : QStringLiteral("升级"); }
    QString cliSourceHelp() const {
        return english() ? QStringLiteral("Show CLI versions and sources") : QStringLiteral("查看 CLI 版本与来源");
    }

    // A grid or card came into view (refreshes the catalogue) or went out of
    // it (suspends an install, never a refresh).
    Q_INVOKABLE void setCatalogShown(bool shown);
    // "refresh", "install", "manage" or "confirm": a button of the card.
    Q_INVOKABLE void start(const QString& action);
    // The row became visible (an automatic check) or its button asked.
    Q_INVOKABLE void setCommandLineShown(bool shown);
    Q_INVOKABLE void checkCommandLine();
    Q_INVOKABLE void upgradeCommandLine();
    // The panel model changed: the texts follow a change of language.
    void refresh() {
        const bool now = english();
        if (now == shownEnglish_) return;
        shownEnglish_ = now;
        emit changed();
    }

signals:
    void changed();

private:
    OfficialPluginCatalog* catalog();
    CodexCLIUpdateModel* commandLine();
    bool english() const { return dependencies_.english && dependencies_.english(); }

    Dependencies dependencies_;
    std::shared_ptr<OfficialPluginCatalog> catalog_;
    std::shared_ptr<CodexCLIUpdateModel> commandLine_;
    bool shownEnglish_ = false;
};

} // namespace tessory::app
