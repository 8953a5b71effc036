#pragma once
// What the unified ChatGPT card draws (`panelModel.dashboard.chatGPTCard`):
// its columns and widths for a size, and the two pieces of card state the
// dashboard keeps for it, the plugins panel switched in and the selected
// plugin. The state is cleared whenever the accepted expansion changes and
// whenever the plugins are switched off, as `observe` is told.
//
// GUI thread only.

#include "Dashboard/board/WorkspaceChatGPTCardLayout.hpp"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tessory::app {

class DashboardChatGPTCardModel final : public QObject {
    Q_OBJECT
    // "showsChatGPTPlugins", "selectedChatGPTPluginID" (empty: none).
    Q_PROPERTY(QVariantMap state READ state NOTIFY changed)

public:
    // What the dashboard says about its locks now: the facts' lock and
    // collapse fields are taken from it.
    explicit DashboardChatGPTCardModel(std::function<WorkspaceChatGPTCardFacts()> locks, QObject* parent = nullptr)
        : QObject(parent), locks_(std::move(locks)) {}

    QVariantMap state() const;
    const WorkspaceChatGPTCardState& cardState() const noexcept { return state_; }

    // The layout for the card's own size (its padding is taken off here) as
    // {rowHeight, bodyHeight, sideBySide, accountsWidth, headerWidth,
    // headingTitleRoom (the compact accounts heading's title, beside its glyph),
    // showsPluginsToggle, showsAccountsColumn, showsPluginsColumn,
    // pluginsWidth, showsBackButton, showsPluginsHeading, footerWidth,
    // innerWidth, innerHeight, pluginsToggleEnabled, pluginsColumnEnabled}.
    Q_INVOKABLE QVariantMap layout(const QString& module, bool pluginsEnabled, double cardWidth,
                                   double cardHeight) const;
    // The plugins heading's size on one line for its widths at 12, 11, 10 and
    // 9 pixels and the room beside its glyph: {pixelSize, elides}.
    Q_INVOKABLE QVariantMap headingFit(const QVariantList& widths, double room) const;
    Q_INVOKABLE void setShowsChatGPTPlugins(bool shows);
    // The plugin list's selection; empty clears it.
    Q_INVOKABLE void selectChatGPTPlugin(const QString& identifier);

    // The dashboard's facts now; clears the state as the rules say.
    void observe(std::optional<foundation::WorkspaceModule> accepted, bool pluginsEnabled);

signals:
    void changed();

private:
    void assign(WorkspaceChatGPTCardState next);

    std::function<WorkspaceChatGPTCardFacts()> locks_;
    WorkspaceChatGPTCardState state_;
    std::optional<foundation::WorkspaceModule> accepted_;
};

} // namespace tessory::app
