/*
 * Builds the summary's fact rows with their widths, and picks the texts for the home's status
 * line, the notch strip and the login hint. Facts keep their Chinese source titles throughout,
 * because the titles select both the translation rule and the width rule; the values go through
 * the string table. Row widths then add up to the totals in ProductFactRows. The functions share
 * the lookup helper and no state.
 */
#include "Surface/decisions/ProductFacts.hpp"

#include "Surface/decisions/AccountNoticeText.hpp"
#include "Surface/decisions/ProductFactLayout.hpp"
#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

namespace {

constexpr std::string_view kHostFactTitle = "主机";
constexpr std::string_view kCommandLineHostFact = "Codex 命令行";

std::string lookup(const std::string& text, product::ProductLanguage language) {
    return std::string(product::ProductStrings::text(text, language).view());
}

const char* cueText(ProductUpdateCompactCue cue) {
    switch (cue) {
    case ProductUpdateCompactCue::available: return "可更新";
    case ProductUpdateCompactCue::downloading: return "下载中";
    case ProductUpdateCompactCue::validating: return "验证中";
    case ProductUpdateCompactCue::waiting: return "等待更新";
    case ProductUpdateCompactCue::installing: return "安装中";
    }
    return "";
}

// A pending refresh mark is cut off before the lookup and put back after it, so the table is asked
// for the bare text. A name the user typed returns first, even if it happens to equal a table
// entry.
std::string localizedValue(const boundary::CodexFactPair& fact, const ProductFactInput& input) {
    const auto& title = fact.title;
    if (title == "账号" && input.userProvidedAccountName) return fact.value;
    const std::string mark(boundary::CodexAccountFacts::pendingRefreshMark);
    // The size test must come first: for a value shorter than the mark the subtraction would wrap
    // and compare would throw.
    const bool marked = fact.value.size() >= mark.size() &&
                        fact.value.compare(fact.value.size() - mark.size(), mark.size(), mark) == 0;
    // Under other titles a value that ends in the mark is looked up whole.
    if (marked && (title == "账号" || title == "额度" || title == "刷新" || title == "重置")) {
        return lookup(fact.value.substr(0, fact.value.size() - mark.size()), input.language) + mark;
    }
    return lookup(fact.value, input.language);
}

} // namespace

ProductFactRows ProductFacts::rows(const ProductFactInput& input, const TextWidth& width) {
    // The order of insertion is the order of the rows: update cue, account facts, host, shelf,
    // clipboard. The last two are added even with the plugin off.
    std::vector<boundary::CodexFactPair> facts;
    if (input.cue) facts.push_back({"更新", cueText(*input.cue)});
    if (input.pluginEnabled) {
        facts.insert(facts.end(), input.accountFacts.begin(), input.accountFacts.end());
        if (input.commandLineHost) facts.push_back({std::string(kHostFactTitle), std::string(kCommandLineHostFact)});
    }
    facts.push_back({"Shelf", std::to_string(input.shelfCount)});
    facts.push_back({"剪贴板", input.clipboardCount ? std::to_string(*input.clipboardCount) : "未获取"});

    ProductFactRows result;
    double total = 0;
    bool cueSeen = false;
    for (const auto& fact : facts) {
        ProductFactRow row{fact, localizedValue(fact, input), 0};
        if (fact.title == "Shelf") {
            // Estimated from the digit count instead of measured: a count of 12 takes 2 * 7 + 20 =
            // 34 points.
            row.width = static_cast<double>(fact.value.size()) * 7 + 20;
        } else if (fact.title == "更新") {
            // The cue is measured in semibold, the other texts in medium; a measured 40.3 becomes
            // 41 + 16 = 57.
            row.width = std::ceil(width(row.localizedValue, true)) + 16;
        } else if (fact.title == "剪贴板") {
            row.width = std::ceil(width(row.localizedValue, false)) + 20;
        } else {
            const auto prefix = std::string(ProductFactLayout::factPrefix(fact.title));
            const double prefixWidth = prefix.empty() ? 0 : width(prefix, false) + 4;
            // Prefix and value are rounded up together, not one by one. A prefix of 22 and a value
            // of 60.5 give ceil(60.5 + 26) + 4 = 91.
            const double base = std::ceil(width(row.localizedValue, false) + prefixWidth) + 4;
            // The account's 18 extra points are added before the cap, so they can't push a row
            // past 280. The shelf, cue and clipboard rows have no cap.
            row.width = std::min(fact.title == "账号" ? base + 18 : base, kMaximumRowWidth);
        }
        if (fact.title == "更新") {
            // The cue's width is kept apart from ordinaryWidth, yet it counts in the total and so
            // in summaryWidth.
            if (!cueSeen) result.cueWidth = row.width;
            cueSeen = true;
        } else {
            result.ordinaryWidth += row.width;
        }
        total += row.width;
        result.rows.push_back(std::move(row));
    }
    // 44 points plus 16 for each gap between rows: three rows have two gaps and give 76. The test
    // for empty keeps size() - 1 from wrapping.
    result.spacing = result.rows.empty() ? 44 : 44 + 16 * static_cast<double>(result.rows.size() - 1);
    result.summaryWidth = result.spacing + total;
    return result;
}

// The first match wins, so the order of the tests is the priority: a running update, the notice of
// working account phases, the product notice, the idle account notice, a ready update, the account
// error, the saved list, pending imports. Nothing is returned when none applies.
std::optional<std::string> ProductFacts::homeStatus(const HomeStatusFacts& facts) {
    using Update = HomeStatusFacts::UpdatePhase;
    using Account = HomeStatusFacts::AccountPhase;
    const auto language = facts.language;
    const bool processing = facts.updatePhase == Update::downloading || facts.updatePhase == Update::validating ||
                            facts.updatePhase == Update::waiting || facts.updatePhase == Update::installing;
    if (processing) {
        // The percentage needs a total that is set and not below the bytes received; otherwise a
        // download reads like the other running phases. The cast cuts down: 199 of 200 bytes is
        // 99.5, shown as 99%.
        if (facts.updatePhase == Update::downloading && facts.expectedBytes != 0 &&
            facts.expectedBytes >= facts.receivedBytes) {
            const auto percent = static_cast<std::int64_t>(static_cast<double>(facts.receivedBytes) /
                                                           static_cast<double>(facts.expectedBytes) * 100.0);
            return lookup("正在下载更新", language) + " " + std::to_string(percent) + "%";
        }
        return lookup("正在准备更新", language);
    }
    // Authorizing belongs neither here nor to the idle test below, so an account notice stays
    // hidden during that phase.
    const bool working = facts.accountPhase == Account::importing || facts.accountPhase == Account::refreshing ||
                         facts.accountPhase == Account::switching;
    // The controller words its notices in Chinese: shown in the panel's language.
    if (working && facts.accountNotice) return accountNoticeText(*facts.accountNotice, language);
    // Passed on as it stands, without a lookup, as is the selected account's error below.
    if (facts.productNotice) return facts.productNotice;
    if (facts.accountPhase == Account::idle && facts.accountNotice) return accountNoticeText(*facts.accountNotice, language);
    // An available update without a version falls through to the later tests.
    if (facts.updatePhase == Update::available && facts.candidateVersion) {
        return "Tessory " + *facts.candidateVersion + " · " + lookup("更新已就绪", language);
    }
    if (facts.selectedAccountError) return facts.selectedAccountError;
    if (facts.savedListPlaceholder) {
        const char* state = "尚未取得已保存账号列表。";
        if (facts.savedListState == HomeStatusFacts::SavedListState::loading) state = "读取完成后显示已保存的账号。";
        if (facts.savedListState == HomeStatusFacts::SavedListState::loaded) state = "已读取账号列表，暂无保存的登录态。";
        return lookup(*facts.savedListPlaceholder, language) + " · " + lookup(state, language);
    }
    if (facts.pendingImportCount >= 1) {
        // A template of the table, so English mode shows no Chinese.
        auto text = lookup("已保留 %d 项账号操作保护记录。", language);
        // A translation that lacks the placeholder is returned without the number; replacing at
        // npos would throw.
        if (const auto at = text.find("%d"); at != std::string::npos)
            text.replace(at, 2, std::to_string(facts.pendingImportCount));
        return text;
    }
    return std::nullopt;
}

// No title comes with the text here, so the mark is split off whatever the text describes, unlike
// in localizedValue.
std::string ProductFacts::localizeNotchText(const std::string& text, const std::optional<std::string>& identity,
                                            product::ProductLanguage language) {
    if (identity) return text;
    const std::string mark(boundary::CodexAccountFacts::pendingRefreshMark);
    if (text.size() >= mark.size() && text.compare(text.size() - mark.size(), mark.size(), mark) == 0) {
        return lookup(text.substr(0, text.size() - mark.size()), language) + mark;
    }
    return lookup(text, language);
}

// The unconfirmed wording needs both an unmatched account and a running desktop host. Without that
// host an unmatched account gets the general hint.
std::string ProductFacts::loginObservationHint(bool accountMatched, bool desktopHostRunning) {
    if (!accountMatched && desktopHostRunning) return "暂未确认当前账号和工作区。已保存账号的额度仍可查看。";
    return "确认当前账号和工作区后，刘海显示对应账号卡的资料。";
}

} // namespace tessory::app
