#include "Surface/clipboard/ClipboardPageRules.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace tessory::app::ClipboardPageRules {

bool controlsBusy(const ClipboardPageFacts& facts) {
    return facts.busy || facts.providerBusy || facts.searching;
}

bool filtersEnabled(const ClipboardPageFacts& facts) {
    return facts.previewsAvailable && !facts.busy && !facts.providerBusy;
}

bool automaticSwitchEnabled(const ClipboardPageFacts& facts) {
    return facts.automaticRequested || !controlsBusy(facts);
}

std::optional<std::string> shownStatus(bool initialized, ClipboardPageMode mode, const std::string& status) {
    if (!initialized || mode == ClipboardPageMode::settings) return status;
    return std::nullopt;
}

std::optional<std::string> captureLimitationLine(bool initialized, const std::optional<std::string>& limitation,
                                                 const std::optional<std::string>& notice,
                                                 const std::optional<std::string>& statusShown) {
    if (!initialized || !limitation || (notice && *notice == *limitation)) return std::nullopt;
    if (statusShown && *statusShown == *limitation) return std::nullopt;
    return limitation;
}

std::optional<std::string> noticeLine(const std::optional<std::string>& notice,
                                      const std::optional<std::string>& statusShown) {
    if (!notice || (statusShown && *statusShown == *notice)) return std::nullopt;
    return notice;
}

std::string emptyListText(const ClipboardPageFacts& facts) {
    if (facts.busy || facts.searching) return "正在读取…";
    return facts.previewsAvailable ? "暂无记录" : "历史暂未显示";
}

std::optional<foundation::ClipboardHistoryKind> kindFilter(std::string_view kind) {
    if (kind == "text") return foundation::ClipboardHistoryKind::text;
    if (kind == "link") return foundation::ClipboardHistoryKind::link;
    return std::nullopt;
}

std::optional<ClipboardPageMode> mode(std::string_view name) {
    if (name == "list") return ClipboardPageMode::list;
    if (name == "manage") return ClipboardPageMode::manage;
    if (name == "settings") return ClipboardPageMode::settings;
    return std::nullopt;
}

std::string modeName(ClipboardPageMode mode) {
    switch (mode) {
    case ClipboardPageMode::manage:
        return "manage";
    case ClipboardPageMode::settings:
        return "settings";
    case ClipboardPageMode::list:
        break;
    }
    return "list";
}

std::string usedStorageText(std::int64_t usedBytes, product::ProductLanguage language) {
    return product::ProductStrings::text("已保存 ", language).str() +
        std::to_string(usedBytes > 0 ? usedBytes / 1024 : 0) + " KiB";
}

std::string skippedText(std::int64_t skippedEvents, product::ProductLanguage language) {
    auto text = product::ProductStrings::text("已跳过 %d 次收录", language).str();
    if (const auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(skippedEvents));
    return text;
}

ClipboardRowKeyOutcome rowKey(bool returnOrSpace, bool modifierHeld, ClipboardKeyPhase phase, bool controlsBusy) {
    if (!returnOrSpace || modifierHeld) return {};
    return {.consumed = true, .copies = phase == ClipboardKeyPhase::down && !controlsBusy};
}

namespace {

// A measure not yet taken (NaN) or below nothing counts as nothing.
double measured(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

} // namespace

double scrollAreaHeight(bool fillsPanel, bool initialized, ClipboardPageMode mode, double contentHeight,
                        double room) {
    if (!initialized) return 0;
    if (fillsPanel) return measured(room);
    if (mode == ClipboardPageMode::settings) return measured(contentHeight);
    return std::clamp(measured(contentHeight), kEmbeddedListMinimumHeight, kEmbeddedListMaximumHeight);
}

double pageHeight(bool fillsPanel, double panelBodyHeight, double partsHeight) {
    return fillsPanel ? measured(panelBodyHeight) : measured(partsHeight);
}

ClipboardRowChanges rowChanges(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    const std::unordered_set<std::string> was(before.begin(), before.end());
    const std::unordered_set<std::string> now(after.begin(), after.end());
    if (was.size() != before.size() || now.size() != after.size()) return {.reset = true};
    ClipboardRowChanges changes;
    std::vector<std::string> keptBefore;
    std::vector<std::string> keptAfter;
    for (int index = static_cast<int>(before.size()) - 1; index >= 0; --index) {
        if (now.contains(before[index])) keptBefore.push_back(before[index]);
        else changes.removed.push_back(index);
    }
    std::reverse(keptBefore.begin(), keptBefore.end());
    for (int index = 0; index < static_cast<int>(after.size()); ++index) {
        if (was.contains(after[index])) keptAfter.push_back(after[index]);
        else changes.inserted.push_back(index);
    }
    if (keptBefore != keptAfter) return {.reset = true};
    // Another page altogether (the next one, or back to the newest): it is
    // read from its top.
    if (keptAfter.empty() && !before.empty() && !after.empty()) return {.reset = true};
    return changes;
}

} // namespace tessory::app::ClipboardPageRules
