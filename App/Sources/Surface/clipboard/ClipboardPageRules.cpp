#include "Surface/clipboard/ClipboardPageRules.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app::ClipboardPageRules {

bool controlsBusy(const ClipboardPageFacts& facts) {
    return facts.busy || facts.providerBusy || facts.searching;
}

bool nextPageEnabled(const ClipboardPageFacts& facts) {
    return facts.hasNextPage && facts.nextPageAvailable && !controlsBusy(facts);
}

bool filtersEnabled(const ClipboardPageFacts& facts) {
    return facts.previewsAvailable && !facts.busy && !facts.providerBusy;
}

bool automaticSwitchEnabled(const ClipboardPageFacts& facts) {
    return automaticSwitchOn(facts) || !controlsBusy(facts);
}

bool automaticSwitchOn(const ClipboardPageFacts& facts) {
    return facts.automaticRequested && !facts.automaticStorageBlocked;
}

std::string fullDiskFileLine(const std::string& file, product::ProductLanguage language) {
    return product::ProductStrings::text("历史文件：", language).str() + file + "\n" +
        product::ProductStrings::text("释放磁盘空间后，在设置中重试存储或重新打开自动保存。", language).str();
}

std::string unreadableFileLines(const std::string& file, product::ProductLanguage language) {
    // The path as it is, plain text, between the two fixed texts.
    return product::ProductStrings::text("历史文件：", language).str() + file + "\n" +
        product::ProductStrings::text("在设置中清空历史，会把这个文件移到一旁保留，并新建历史。", language).str();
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

} // namespace tessory::app::ClipboardPageRules
