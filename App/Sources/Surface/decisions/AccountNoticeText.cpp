/*
 * Turns one Chinese account notice into the panel's language by trying a series of known sentence
 * forms, from the import results through the stopped switch to the pending record. Each form is
 * matched by its fixed beginning and, for most, its fixed ending; the part between is translated
 * on its own and set into an English sentence. The helpers return nullopt for a text that isn't
 * theirs, so a near miss falls through to the next form and at last to a lookup of the whole
 * notice. The tables are constants and no state is kept between calls.
 */
#include "Surface/decisions/AccountNoticeText.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace tessory::app {

namespace {

using product::ProductLanguage;
using product::ProductStrings;

using Phrases = std::array<std::pair<std::string_view, std::string_view>, 8>;

// Where in the switch a check changed, as the stopped switch names it.
constexpr Phrases kPhases{{
    {"读取桌面状态", "while reading the desktop state"},
    {"退出前", "before quitting"},
    {"退出期间", "while quitting"},
    {"退出后", "after quitting"},
    {"写入登录态", "while writing the sign-in"},
    {"启动期间", "while launching"},
    {"启动后", "after launching"},
    {"确认启动结果", "while confirming the launch"},
}};

// Bare nouns, since stoppedSwitchText puts "the" before them and "changed" after them.
constexpr Phrases kChecks{{
    {"来源状态", "source state"},
    {"配置", "configuration"},
    {"交接记录", "handoff record"},
    {"保护文件", "protection files"},
    {"登录态", "sign-in"},
    {"应用校验", "application check"},
    {"运行状态", "running state"},
    {"账号绑定状态", "account binding"},
}};

// These follow "changed while ", so they carry no "while" of their own. Two keys also stand in
// kPhases with a different English, so the tables can't be merged.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kSteps{{
    {"读取桌面状态", "reading the desktop state"},
    {"核验账号登录态", "verifying the account's sign-in"},
    {"复查桌面来源", "rechecking the desktop source"},
    {"交接登录态", "handing over the sign-in"},
    {"确认启动结果", "confirming the launch"},
}};

// Whole clauses without a final period: the caller adds "Switch stopped: " before and ". The
// sign-in was not replaced" after.
constexpr Phrases kQuitFailures{{
    {"退出确认准备超时", "preparing the quit confirmation timed out"},
    {"退出确认读取超时", "reading the quit confirmation timed out"},
    {"退出状态校验超时", "verifying the quit timed out"},
    {"等待客户端退出超时", "waiting for the client to quit timed out"},
    {"客户端已关闭，但后台进程尚未退出", "the client closed, but its background processes have not exited"},
    {"客户端未接受正常退出请求", "the client did not accept the normal quit request"},
    {"无法定位本次切换的客户端实例", "the client instance of this switch could not be found"},
    {"客户端实例在退出期间发生变化", "the client instance changed while quitting"},
}};

// Matches the whole key exactly, with N deduced so that tables of different lengths can share it.
// The returned view points into the table's literals and stays valid.
template <std::size_t N>
std::optional<std::string_view> noticeEnglishOf(const std::array<std::pair<std::string_view, std::string_view>, N>& table,
                                          std::string_view chinese) {
    const auto found = std::ranges::find(table, chinese, &std::pair<std::string_view, std::string_view>::first);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

// `format` with its first `placeholder` replaced by `value`.
std::string noticeFilled(std::string_view format, std::string_view placeholder, std::string_view value) {
    std::string text(format);
    // The value is not scanned again, so a placeholder inside it stays as text. A format without
    // the placeholder comes back unchanged, without the value.
    if (const auto at = text.find(placeholder); at != std::string::npos) text.replace(at, placeholder.size(), value);
    return text;
}

// The middle of "<prefix><middle><suffix>", when `text` has that form.
std::optional<std::string_view> noticeBetween(std::string_view text, std::string_view prefix, std::string_view suffix) {
    // The length test refuses an empty middle and also a prefix and suffix that overlap: "abc"
    // starts with "ab" and ends with "bc", but 3 <= 4. Without it the subtraction below could wrap
    // around.
    if (!text.starts_with(prefix) || !text.ends_with(suffix) || text.size() <= prefix.size() + suffix.size()) {
        return std::nullopt;
    }
    return text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
}

// ASCII digits only. The number is never converted, so its length can't overflow anything and
// leading zeros survive.
bool noticeDigitsOnly(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// For example, a middle of "退出前的配置" gives "the configuration changed before quitting". A fragment
// absent from the tables yields nullopt, never a half-translated sentence.
std::optional<std::string> stoppedSwitchText(std::string_view notice) {
    constexpr std::string_view stopped = "切换停止：";
    if (const auto middle = noticeBetween(notice, stopped, "发生变化。已保留登录态与保护记录。")) {
        if (const auto step = noticeBetween(*middle, "", "的状态检查")) {
            if (const auto english = noticeEnglishOf(kSteps, *step)) {
                return "Switch stopped: a state check changed while " + std::string(*english) +
                    ". The sign-in and its protection records were kept.";
            }
        }
        for (const auto& [phase, phaseEnglish] : kPhases) {
            // The view returned points into the notice, not into the temporary prefix string, so
            // it outlives this statement. An empty suffix matches every text.
            const auto check = noticeBetween(*middle, std::string(phase) + "的", "");
            if (!check) continue;
            if (const auto english = noticeEnglishOf(kChecks, *check)) {
                return "Switch stopped: the " + std::string(*english) + " changed " + std::string(phaseEnglish) +
                    ". The sign-in and its protection records were kept.";
            }
        }
    }
    if (const auto failure = noticeBetween(notice, stopped, "。未替换登录，也未重复请求退出。")) {
        if (const auto english = noticeEnglishOf(kQuitFailures, *failure)) {
            return "Switch stopped: " + std::string(*english) +
                ". The sign-in was not replaced, and no second quit was requested.";
        }
    }
    return std::nullopt;
}

// A pending record's detail whose refresh request had an unknown outcome:
// what is known of the account, what the service answered (with its HTTP
// status when it refused), and what is needed now, each through the table.
std::optional<std::string> unknownRequestDetail(std::string_view detail, ProductLanguage language) {
    // The detail is trimmed from both ends, and what remains must be exactly one of the two
    // outcomes; extra text anywhere makes the whole detail unknown.
    static constexpr std::array<std::string_view, 3> kAccountParts{
        "该账号尚未加入账号池；", "该账号已有本地记录，Tessory 暂不重发刷新；", "该账号已有本地绑定，原登录态未替换；"};
    static constexpr std::array<std::string_view, 2> kClosingParts{"需要新的有效登录数据。",
                                                                   "本次新会话未核验，恢复记录保留。"};
    const auto account = std::ranges::find_if(kAccountParts, [&](std::string_view part) { return detail.starts_with(part); });
    if (account == kAccountParts.end()) return std::nullopt;
    detail.remove_prefix(account->size());
    const auto closing = std::ranges::find_if(kClosingParts, [&](std::string_view part) { return detail.ends_with(part); });
    if (closing == kClosingParts.end()) return std::nullopt;
    detail.remove_suffix(closing->size());
    std::string outcome;
    constexpr std::string_view unknown = "服务响应未知，未重用可能已消耗的旧会话。";
    if (detail == unknown) {
        outcome = ProductStrings::text(unknown, language).str();
    } else if (const auto status = noticeBetween(detail, "授权服务已拒绝核验（HTTP ", "），未重复发送。");
               status && noticeDigitsOnly(*status)) {
        // The status is copied between two translated pieces, so "403" appears unchanged whatever
        // the code is.
        outcome = ProductStrings::text("授权服务已拒绝核验（HTTP ", language).str() + std::string(*status) +
            ProductStrings::text("），未重复发送。", language).str();
    } else {
        return std::nullopt;
    }
    std::string english = ProductStrings::text(*account, language).str() + outcome +
        ProductStrings::text(*closing, language).str();
    // The joined sentence may start with a lower-case table text. Only ASCII a to z is shifted, by
    // 32: 't' (116) becomes 'T' (84).
    if (!english.empty() && english.front() >= 'a' && english.front() <= 'z') english.front() -= 'a' - 'A';
    return english;
}

// "恢复项 <n> · <detail>", one pending record's status line.
std::optional<std::string> pendingRecordText(std::string_view notice, ProductLanguage language) {
    constexpr std::string_view prefix = "恢复项 ";
    constexpr std::string_view separator = " · ";
    if (!notice.starts_with(prefix)) return std::nullopt;
    const auto rest = notice.substr(prefix.size());
    const auto at = rest.find(separator);
    // The first separator ends the number, so a later " · " stays part of the detail.
    if (at == std::string_view::npos || !noticeDigitsOnly(rest.substr(0, at))) return std::nullopt;
    const auto detail = rest.substr(at + separator.size());
    // A detail that isn't composed of the three parts is looked up whole instead, so the line
    // keeps its number either way.
    auto english = unknownRequestDetail(detail, language);
    if (!english) english = ProductStrings::text(detail, language).str();
    return ProductStrings::text(prefix, language).str() + std::string(rest.substr(0, at)) + std::string(separator) +
        *english;
}

} // namespace

std::string accountNoticeText(std::string_view notice, ProductLanguage language) {
    // Any language that doesn't resolve to English gets the notice back untouched, before any
    // matching.
    if (product::resolvedForSystem(language) != ProductLanguage::english) return std::string(notice);
    constexpr std::string_view failed = "添加失败：";
    if (notice.starts_with(failed)) {
        // The views belong to temporaries that live until the end of this expression; noticeFilled
        // returns its own string, so nothing dangles.
        return noticeFilled(ProductStrings::text("添加失败：%@", language).view(), "%@",
                      ProductStrings::text(notice.substr(failed.size()), language).view());
    }
    // "添加完成：3 个账号。" gives the count "3", which replaces "%d" as text. The next rule shares this
    // prefix and differs by its suffix.
    if (const auto count = noticeBetween(notice, "添加完成：", " 个账号。"); count && noticeDigitsOnly(*count)) {
        return noticeFilled(ProductStrings::text("添加完成：%d 个账号。", language).view(), "%d", *count);
    }
    if (const auto count = noticeBetween(notice, "添加完成：", " 个成功，请查看未添加项的原因。"); count && noticeDigitsOnly(*count)) {
        return noticeFilled(ProductStrings::text("添加完成：%d 个成功，请查看未添加项的原因。", language).view(), "%d", *count);
    }
    if (auto stopped = stoppedSwitchText(notice)) return std::move(*stopped);
    if (auto pending = pendingRecordText(notice, language)) return std::move(*pending);
    // Fixed notices end here, as do composed ones whose parts were not recognised.
    return ProductStrings::text(notice, language).str();
}

} // namespace tessory::app
