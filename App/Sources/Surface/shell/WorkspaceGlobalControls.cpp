/*
 * Builds the data for the global rail: a fixed list of six controls and, separately, an optional
 * update item placed before them. Each function reads the facts it is given and returns new
 * values, so the caller rebuilds the rail when a fact changes. Texts pass through the product's
 * string lookup in the resolved language, while a few words are set directly. The small predicates
 * work out single facts, and the result for the plugins page is meant to come back in as a fact of
 * the rail.
 */
#include "Surface/shell/WorkspaceGlobalControls.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

namespace tessory::app::WorkspaceGlobalControls {

namespace {

using product::ProductLanguage;
using product::ProductStrings;

// The Chinese source text is the lookup key, so rewording a literal passed here also needs its
// entry in the strings to match.
std::string text(std::string_view source, ProductLanguage language) {
    return std::string(ProductStrings::text(source, language).view());
}

// Any value other than english counts as Chinese here, which is why callers pass the resolved
// language and not a preference that may be system.
bool english(ProductLanguage language) { return language == ProductLanguage::english; }

} // namespace

// Names the language a press would switch to, not the one shown. The result is still a source
// text; controls() translates it into the language on screen.
std::string_view languageSwitchTitle(ProductLanguage resolvedLanguage) noexcept {
    return english(resolvedLanguage) ? ProductStrings::source("切换到简体中文") : ProductStrings::source("切换到英文");
}

ProductLanguage toggledLanguage(ProductLanguage resolvedLanguage) noexcept {
    return english(resolvedLanguage) ? ProductLanguage::simplifiedChinese : ProductLanguage::english;
}

std::vector<WorkspaceGlobalControl> controls(const WorkspaceGlobalControlFacts& facts) {
    const auto language = facts.resolvedLanguage;
    const auto title = text(languageSwitchTitle(language), language);
    std::vector<WorkspaceGlobalControl> rail;
    // Each reference below is used before the next one is added.
    rail.reserve(6);
    // Appends in rail order, so the order of the calls below is the order on screen. A control
    // starts enabled, and one that never assigns enabled, such as the language toggle, stays
    // usable even while departure is blocked.
    const auto add = [&rail](WorkspaceGlobalControlID id, std::string identifier, std::string accent,
                             std::string label) -> WorkspaceGlobalControl& {
        auto& control = rail.emplace_back();
        control.id = id;
        control.identifier = std::move(identifier);
        control.accent = std::move(accent);
        control.label = std::move(label);
        return control;
    };

    auto& settings = add(WorkspaceGlobalControlID::settings, "tessory.settings.open", "blue", text("设置", language));
    settings.iconRole = "settings";
    settings.enabled = !facts.accountInteractionPresented && !facts.departureBlocked;

    // Title and value come from different facts: with the preference on system and English on
    // screen, the title offers Chinese while the value says that the system is followed.
    auto& toggle = add(WorkspaceGlobalControlID::language, "tessory.workspace.language-toggle", "blue", title);
    toggle.iconRole = "languages";
    toggle.help = title;
    // The value names the stored choice as it stands, untranslated.
    toggle.value = facts.languagePreference == ProductLanguage::simplifiedChinese ? "简体中文"
                   : facts.languagePreference == ProductLanguage::english        ? "English"
                                                                                 : "跟随系统";

    auto& ai = add(WorkspaceGlobalControlID::ai, "tessory.workspace.ai.open", "purple", "AI");
    ai.iconRole = "sparkles";
    ai.help = english(language) ? "Show AI pages" : "进入 AI 页面";
    // All four conditions must hold; text entry and the account-add choice are separate facts, so
    // each has to be tested.
    ai.enabled = facts.aiRevealAvailable && !facts.departureBlocked && !facts.textEntryActive && !facts.accountAddPresented;

    auto& plugins = add(WorkspaceGlobalControlID::chatGPTPlugins, "tessory.workspace.chatgpt-plugins", "white",
                        text("ChatGPT 插件", language));
    plugins.iconRole = "chatgpt";
    plugins.enabled = facts.canOpenChatGPTPlugins;

    const bool unlocked = facts.arrangementUnlocked;
    // The label names what a press will do, while icon and value name the present state: when
    // unlocked, the label offers locking, the icon is the open lock and the value says unlocked.
    auto& arrangement = add(WorkspaceGlobalControlID::arrangement, "tessory.workspace.arrangement-toggle", "blue",
                            text(unlocked ? "锁定排列" : "调整排列", language));
    // The open lock while the cards can be dragged.
    arrangement.iconRole = unlocked ? "lock-open" : "lock";
    arrangement.help = text(unlocked ? "锁定排列以恢复卡片操作。" : "解锁后拖动整张卡片，资料卡保持固定。", language);
    arrangement.value = text(unlocked ? "排列已解锁" : "排列已锁定", language);
    arrangement.enabled = facts.canChangeArrangement;

    auto& quit = add(WorkspaceGlobalControlID::quit, "tessory.quit.request", "red", text("退出 Tessory", language));
    quit.iconRole = "power";
    quit.enabled = !facts.departureBlocked;
    quit.spacerBefore = true;
    return rail;
}

bool canOpenChatGPTPlugins(const ChatGPTPluginsPageFacts& facts) noexcept {
    return !facts.accountInteractionPresented && !facts.departureBlocked && !facts.updateInstallationLocked &&
           !facts.quitConfirmationActive && !facts.offersLaunchAtLoginChoice;
}

bool updateRailButtonPulses(bool workspaceFullyExpanded, bool enabled, bool reduceMotion) noexcept {
    return workspaceFullyExpanded && enabled && !reduceMotion;
}

std::string updateRailButtonTooltip(const WorkspaceUpdateRailItem& offer) {
    return offer.title + " · Tessory " + offer.version;
}

std::optional<WorkspaceUpdateRailItem> updateItem(const ProductUpdateSnapshot& update, ProductLanguage language) {
    using Phase = ProductUpdatePhase;
    // An installable update wins over any phase, so the offer is tested before progress or failure
    // is looked at.
    if (update.canInstall()) {
        WorkspaceUpdateRailItem offer;
        offer.kind = WorkspaceUpdateRailItem::Kind::offer;
        offer.title = text("更新并重启", language);
        offer.version = update.candidate->version;
        return offer;
    }
    const auto phase = update.phase;
    const bool processing =
        phase == Phase::downloading || phase == Phase::validating || phase == Phase::waiting || phase == Phase::installing;
    // Relaunching and failed are not processing but still earn a status item; every other phase
    // leaves the rail without one.
    if (!processing && phase != Phase::relaunching && phase != Phase::failed) return std::nullopt;

    WorkspaceUpdateRailItem item;
    item.label = update.detail.empty() ? std::string() : text(update.detail, language);
    // A byte count that runs past what was expected shows no percentage.
    if (phase == Phase::downloading && update.expectedBytes != 0 && update.receivedBytes <= update.expectedBytes) {
        // Integer division rounds down, so 999 of 1000 bytes shows 99% and 100% appears only when
        // all have arrived. The test above keeps a zero total out of the division.
        const auto percent = update.receivedBytes * 100 / update.expectedBytes;
        item.percent = std::to_string(percent) + "%";
    } else {
        // Percent and symbol exclude each other. A download without a usable total lands here and
        // gets the turning arrow.
        item.symbol = phase == Phase::waiting  ? "clock"
                      : phase == Phase::failed ? "exclamationmark.circle"
                                               : "arrow.clockwise.circle";
    }
    item.color = phase == Phase::failed ? "orange" : "mint";
    // With both parts the help reads like "detail · 42%"; with one it is that part alone, and a
    // symbol without a detail leaves it empty.
    if (!item.label.empty() && !item.percent.empty()) item.help = item.label + " · " + item.percent;
    else item.help = item.label.empty() ? item.percent : item.label;
    return item;
}

} // namespace tessory::app::WorkspaceGlobalControls
