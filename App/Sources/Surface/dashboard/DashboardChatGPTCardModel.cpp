/*
 * Turns the card's small kept state and a size into maps that can be read by key. layout and
 * headingFit compute their answer on each call and change nothing, while the two setters and
 * observe build a whole next state and pass it to assign, the one place that stores it and emits
 * changed(). The layout reads that same state, so a result fetched before changed() may no longer
 * fit the card.
 */
#include "Surface/dashboard/DashboardChatGPTCardModel.hpp"

#include <algorithm>
#include <vector>

namespace tessory::app {

QVariantMap DashboardChatGPTCardModel::state() const {
    return {{"showsChatGPTPlugins", state_.showsChatGPTPlugins},
            {"selectedChatGPTPluginID",
             state_.selectedChatGPTPluginID ? QString::fromStdString(*state_.selectedChatGPTPluginID) : QString()}};
}

QVariantMap DashboardChatGPTCardModel::layout(const QString& module, bool pluginsEnabled, double cardWidth,
                                              double cardHeight) const {
    auto facts = locks_ ? locks_() : WorkspaceChatGPTCardFacts{};
    // The fields set from here down replace whatever locks_ put in them. A module string other
    // than "plugins", the empty one included, is laid out as accounts.
    facts.module = module == QLatin1String("plugins") ? foundation::WorkspaceModule::plugins
                                                      : foundation::WorkspaceModule::accounts;
    facts.pluginsEnabled = pluginsEnabled;
    facts.state = state_;
    // Clamped so a card smaller than its padding yields zero: a width of 300 leaves 276, while 20
    // gives 0, not -4.
    facts.width = std::max(cardWidth - 24, 0.0);
    facts.height = std::max(cardHeight - 10, 0.0);
    const auto layout = workspaceChatGPTCardLayout(facts);
    return {{"rowHeight", layout.rowHeight},
            {"bodyHeight", layout.bodyHeight},
            {"sideBySide", layout.sideBySide},
            {"accountsWidth", layout.accountsWidth},
            {"headerWidth", layout.headerWidth},
            {"headingTitleRoom", workspaceHeadingTitleRoom(layout.headerWidth)},
            {"showsPluginsToggle", layout.showsPluginsToggle},
            {"showsAccountsColumn", layout.showsAccountsColumn},
            {"showsPluginsColumn", layout.showsPluginsColumn},
            {"pluginsWidth", layout.pluginsWidth},
            {"showsBackButton", layout.showsBackButton},
            {"showsPluginsHeading", layout.showsPluginsHeading},
            {"footerWidth", layout.footerWidth},
            {"footerY", layout.footerY},
            {"footerEnabled", layout.footerEnabled},
            {"innerWidth", facts.width},
            {"innerHeight", facts.height},
            {"pluginsToggleEnabled", layout.pluginsToggleEnabled},
            {"pluginsColumnEnabled", layout.pluginsColumnEnabled}};
}

QVariantMap DashboardChatGPTCardModel::headingFit(const QVariantList& widths, double room) const {
    std::vector<double> measured;
    measured.reserve(static_cast<std::size_t>(widths.size()));
    // An entry that is no number still takes its place as 0, because a width's position in the
    // list tells which size it was measured at.
    for (const auto& width : widths) measured.push_back(width.canConvert<double>() ? width.toDouble() : 0.0);
    const auto fit = workspaceHeadingFit(measured, room);
    return {{"pixelSize", fit.pixelSize}, {"elides", fit.elides}};
}

void DashboardChatGPTCardModel::setShowsChatGPTPlugins(bool shows) {
    auto next = state_;
    next.showsChatGPTPlugins = shows;
    assign(std::move(next));
}

void DashboardChatGPTCardModel::selectChatGPTPlugin(const QString& identifier) {
    auto next = state_;
    next.selectedChatGPTPluginID =
        identifier.isEmpty() ? std::nullopt : std::optional(identifier.toStdString());
    assign(std::move(next));
}

void DashboardChatGPTCardModel::observe(std::optional<foundation::WorkspaceModule> accepted, bool pluginsEnabled) {
    const auto previous = accepted_;
    // Stored before assign, whose changed() may run slots at once; the former value is kept aside
    // for the comparison. Repeating the same module passes equal values, which is no change of
    // expansion.
    accepted_ = accepted;
    assign(workspaceChatGPTCardStateAfter(state_, previous, accepted, pluginsEnabled));
}

void DashboardChatGPTCardModel::assign(WorkspaceChatGPTCardState next) {
    // Setting what is already set stays silent, and state_ is replaced before the signal so a slot
    // reading state() gets the new one.
    if (next == state_) return;
    state_ = std::move(next);
    emit changed();
}

} // namespace tessory::app
