/*
 * Turns a module and a snapshot of dashboard facts into the card's controls, title and quick-note
 * copy, keeping no state between calls. The control row starts empty and each matching branch
 * appends to it, so branch order is display order. The show-all, status and notes branches all
 * require that the module is not expanded, so an expanded card's row holds the collapse button
 * alone. A control only describes an action and its target; nothing is performed here.
 */
#include "Dashboard/cards/WorkspaceCardActions.hpp"

namespace tessory::app {
namespace {

using foundation::WorkspaceModule;

constexpr const char* kShowAll = "显示全部";

std::string identifier(std::string_view tail) { return std::string("tessory.workspace.") + std::string(tail); }

} // namespace

std::string workspaceCollapseWord(WorkspaceModule module) {
    return module == WorkspaceModule::accounts ? "返回" : "收起";
}

std::vector<WorkspaceCardControl> workspaceCardActions(WorkspaceModule module, const WorkspaceCardActionFacts& facts) {
    std::vector<WorkspaceCardControl> row;
    const auto& expanded = facts.acceptedExpandedModule;
    const bool nothingExpanded = !expanded.has_value();
    // An empty optional never equals a module, so this is false for every module while nothing is
    // expanded. When a different module is expanded, both flags are false, and the branches below
    // differ in exactly that case: files, clipboard and weather keep their controls, while apps,
    // plugins and notes drop theirs.
    const bool thisExpanded = expanded == module;
    const std::string raw(foundation::workspaceModuleRaw(module));

    if ((module == WorkspaceModule::files || module == WorkspaceModule::clipboard) && !thisExpanded) {
        // The initializers in this function are positional: kind, action, target, identifier,
        // text, accessibility label, symbol, accent, disabled. Reordering the struct's string
        // fields would still compile and silently swap their values.
        row.push_back({WorkspaceCardControlKind::textButton, WorkspaceCardAction::presentDetail, module,
                       identifier(raw + ".show-all"), kShowAll, {}, {}, {}, facts.utilityActionsDisabled});
    }
    if (module == WorkspaceModule::apps && nothingExpanded) {
        row.push_back({WorkspaceCardControlKind::status, WorkspaceCardAction::none, std::nullopt, {}, {}, {},
                       "apps-state", {}, false});
        // An empty pinned list still gets the button when its configuration needs recovery;
        // otherwise the status glyph stands alone.
        if (!facts.pinnedAppsEmpty || facts.pinnedConfigurationNeedsRecovery) {
            row.push_back({WorkspaceCardControlKind::iconButton, WorkspaceCardAction::requestExpansion,
                           WorkspaceModule::apps, identifier("apps.show-all"), kShowAll, {}, "ellipsis.circle", "blue",
                           false});
        }
    }
    if (module == WorkspaceModule::plugins && nothingExpanded && facts.officialPluginCount >= 1) {
        row.push_back({WorkspaceCardControlKind::iconButton, WorkspaceCardAction::requestExpansion,
                       WorkspaceModule::plugins, identifier("plugins.show-all"), kShowAll, {}, "ellipsis.circle",
                       "orange", facts.utilityActionsDisabled || facts.notesBlockDeparture});
    }
    if (module == WorkspaceModule::notes && nothingExpanded) {
        // Disabled on an empty draft, the same case in which `workspaceQuickNoteCopy` returns
        // nothing.
        row.push_back({WorkspaceCardControlKind::iconButton, WorkspaceCardAction::quickCopy, std::nullopt,
                       identifier("notes.quick-copy"), "复制全部", {}, "doc.on.doc", "purple", facts.quickDraftEmpty});
        row.push_back({WorkspaceCardControlKind::iconButton, WorkspaceCardAction::openNotesList, WorkspaceModule::notes,
                       identifier("notes.history"), "打开备忘录", {}, "clock.arrow.circlepath", "yellow",
                       facts.notesBusy});
    }
    if (module == WorkspaceModule::weather && !thisExpanded) {
        row.push_back({WorkspaceCardControlKind::status, WorkspaceCardAction::none, std::nullopt, {}, {}, {},
                       "weather-state", {}, false});
        row.push_back({WorkspaceCardControlKind::iconButton, WorkspaceCardAction::requestExpansion,
                       WorkspaceModule::weather, identifier("weather.show-all"), kShowAll, {}, "chevron.right", "blue",
                       false});
    }
    if (thisExpanded) {
        const auto word = workspaceCollapseWord(module);
        // The absent target is what makes this expansion request a collapse. During a drag or a
        // notes hold the button is disabled rather than left out, so the row keeps its shape.
        row.push_back({WorkspaceCardControlKind::textButton, WorkspaceCardAction::requestExpansion, std::nullopt,
                       identifier("collapse." + raw), word, {}, {}, {},
                       facts.dragInFlight || facts.notesBlockDeparture});
    }
    return row;
}

WorkspaceModuleTitle workspaceModuleTitle(WorkspaceModule module, bool hasInstalledChatGPTPlugin) {
    switch (module) {
    case WorkspaceModule::user: return {"我的 Tessory", true};
    case WorkspaceModule::accounts: return {"ChatGPT 账号", true};
    case WorkspaceModule::music: return {"音乐", true};
    case WorkspaceModule::weather: return {"天气", true};
    case WorkspaceModule::notes: return {"备忘录", true};
    case WorkspaceModule::apps: return {"常用 App", true};
    case WorkspaceModule::files: return {"文件", true};
    case WorkspaceModule::clipboard: return {"剪贴板", true};
    case WorkspaceModule::plugins:
        return hasInstalledChatGPTPlugin ? WorkspaceModuleTitle{"ChatGPT Plugin", false}
                                         : WorkspaceModuleTitle{"ChatGPT 插件", true};
    }
    // Reached by a value that no case names; without a default case, compilers can warn when a new
    // module lacks a title.
    return {"", false};
}

std::optional<WorkspaceConcealedCopy> workspaceQuickNoteCopy(const std::string& draft) {
    if (draft.empty()) return std::nullopt;
    WorkspaceConcealedCopy copy;
    copy.text = draft;
    copy.markers = {{WorkspaceConcealedCopy::kConcealedType, {}},
                    {WorkspaceConcealedCopy::kPasswordManagerHint, WorkspaceConcealedCopy::kPasswordManagerHintValue}};
    return copy;
}

} // namespace tessory::app
