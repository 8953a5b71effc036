/*
 * Turns values of the news controller into the finished texts and flags that the settings block
 * and the dashboard card bind to. Both presentation functions fill a fresh view from their
 * arguments, take wording through pick() and status sentences through workspaceNewsStatus(), and
 * return the view by value. The card also calls the caller's date formatter, once for the edition
 * and once per article through workspaceNewsSourceLine(). No call depends on an earlier one, so a
 * caller may recompute either view whenever its inputs change.
 */
#include "Surface/news/WorkspaceNewsPresentation.hpp"

#include "TessoryAppBoundary/icons/TessoryIconCatalog.hpp"

#include <algorithm>
#include <cstdio>

namespace tessory::app {

using Status = WorkspaceDailyNews::Status;
using Source = WorkspaceNewsPreferences::Source;

namespace {

// The Chinese text comes before the English one, the reverse of the `english ? … : …` order in
// workspaceNewsStatus(); swapped arguments would still compile and show the wrong language.
std::string pick(bool english, std::string_view chinese, std::string_view englishText) {
    return std::string(english ? englishText : chinese);
}

// A symbol for which the catalogue has no role gives an empty string, so the row is still built,
// only without a picture name.
std::string newsIconRole(std::string_view symbol) {
    const auto role = boundary::symbolRole(symbol);
    return role ? std::string(platform::toRaw(*role)) : std::string();
}

} // namespace

// The views returned point at string literals, so they stay valid after the call and nothing is
// allocated. Each enumerator is listed without a default, which lets a compiler warn when a new
// status has no text; the last return covers a value outside the enumeration.
std::string_view workspaceNewsStatus(Status status, bool english) noexcept {
    switch (status) {
    case Status::idle: return "";
    case Status::checking: return english ? "Working…" : "处理中…";
    case Status::ready: return english ? "Ready" : "已就绪";
    case Status::missingKey: return english ? "No OpenAI project key" : "未配置 OpenAI 项目密钥";
    case Status::unavailable:
        return english ? "Service unavailable. The last edition is kept." : "服务暂不可用，已保留上次日报。";
    case Status::noArticles: return english ? "No matching recent articles" : "暂无符合条件的近期新闻";
    case Status::storage: return english ? "Local storage unavailable" : "本机安全存储不可用";
    case Status::throttled:
        return english ? "Try again an hour after the last API request" : "请在上次 API 请求一小时后重试";
    }
    return "";
}

WorkspaceNewsSettingsPresentation workspaceNewsSettingsPresentation(const WorkspaceNewsSettingsFacts& facts) {
    const bool en = facts.english;
    WorkspaceNewsSettingsPresentation view;
    view.title = "OpenAI API";
    view.explanation = pick(en, "使用你自己的 OpenAI API 项目密钥。测试连接只读取模型信息。生成日报会产生 API 用量。",
                            "Use your own OpenAI API project key. Testing reads model information. Generating an "
                            "edition uses the API.");
    view.keyPlaceholder = pick(en, "OpenAI 项目密钥", "OpenAI project key");
    view.saveLabel = facts.hasKey ? pick(en, "替换", "Replace") : pick(en, "保存", "Save");
    view.testLabel = pick(en, "测试连接", "Test connection");
    view.removeLabel = pick(en, "移除", "Remove");
    // The outcome of a connection test outranks the mere presence of a key: with a key stored and
    // the status `unavailable`, the row says that the service is unavailable, not that the key is
    // saved. Only `idle` falls back to the presence of the key.
    if (facts.connectionStatus != Status::idle) {
        view.keyState = std::string(workspaceNewsStatus(facts.connectionStatus, en));
    } else {
        view.keyState = facts.hasKey ? pick(en, "项目密钥已保存", "Project key saved") : pick(en, "未配置项目密钥", "No project key");
    }
    view.sectionTitle = pick(en, "大屏", "TV");
    view.displayLabel = pick(en, "显示内容", "Display");
    view.promotionsOption = pick(en, "宣传轮播", "Promotions");
    view.dailyNewsOption = pick(en, "每日新闻", "Daily news");
    view.topicLabel = pick(en, "主题", "Topic");
    view.regionLabel = pick(en, "关注地区", "Region");
    view.summaryLanguageLabel = pick(en, "摘要语言", "Summary language");
    view.sourcesLabel = pick(en, "来源", "Sources");
    view.refreshDailyLabel = pick(en, "每天自动更新", "Refresh daily");
    view.localTimeLabel = pick(en, "本地时间", "Local time");
    view.refreshLabel = pick(en, "刷新日报", "Refresh edition");
    view.removalTitle = pick(en, "移除本机的 OpenAI API 密钥？", "Remove the local OpenAI API key?");
    view.removalButton = pick(en, "移除密钥", "Remove key");
    view.removalCancel = pick(en, "取消", "Cancel");
    // Labels are appended in hour order, so a label's position is its hour and hourIndex can
    // select directly: hour 7 is entry 7, "07:00".
    for (int hour = 0; hour < 24; ++hour) {
        char label[16];
        std::snprintf(label, sizeof label, "%02d:00", hour);
        view.hourLabels.emplace_back(label);
    }
    // Clamped while still 64 bits wide, then narrowed, so a huge stored value can't wrap into a
    // plausible hour: 27 shows as 23 and -4 as 0.
    view.hourIndex = static_cast<int>(std::clamp<std::int64_t>(facts.preferences.hour, 0, 23));

    const bool checking = facts.connectionStatus == Status::checking;
    view.keyRowEnabled = !facts.busy && !checking;
    view.saveEnabled = view.keyRowEnabled && !facts.draftEmpty;
    view.testEnabled = view.keyRowEnabled && facts.hasKey;
    view.removeEnabled = view.keyRowEnabled && facts.hasKey;
    view.showsNewsSettings = facts.preferences.showsNews;
    view.hourPickerEnabled = facts.preferences.automaticallyRefreshes;
    // Unlike the key row's buttons, a refresh also needs at least one chosen source.
    view.refreshEnabled = facts.hasKey && !facts.busy && !checking && !facts.preferences.sources.empty();
    if (view.showsNewsSettings) view.statusLine = std::string(workspaceNewsStatus(facts.status, en));
    return view;
}

// The last argument is an ICU skeleton, which names the fields and not their order; its `j` stands
// for the hour in the locale's preferred 12 or 24 hour cycle.
WorkspaceNewsDateForm workspaceNewsDateForm(bool english, std::string_view timeLocale) {
    return userDateForm(english, timeLocale, "MMMdjmm");
}

std::string workspaceNewsSourceLine(const WorkspaceNewsArticle& article,
                                    const std::function<std::string(platform::SwiftDate)>& formatDate) {
    return std::string(displayName(article.publisher)) + " · " + formatDate(article.publishedAt);
}

// Without an edition the formatter isn't called, and `updatedAt`, `featured` and `others` stay
// empty, leaving the hint to show.
WorkspaceNewsCardPresentation workspaceNewsCardPresentation(
    const std::optional<WorkspaceNewsEdition>& edition, Status status, bool english,
    const std::function<std::string(platform::SwiftDate)>& formatDate) {
    WorkspaceNewsCardPresentation card;
    card.title = pick(english, "每日新闻", "Daily news");
    card.updatedAccessibilityLabel = pick(english, "上次成功更新", "Last successful update");
    card.hint = pick(english, "在 AI → AI 能力配置 OpenAI API 并刷新日报。",
                     "Configure OpenAI API and refresh in AI → AI Capabilities.");
    if (edition) {
        card.updatedAt = formatDate(edition->generatedAt);
        for (const auto& article : edition->articles) {
            const std::string symbol = article.publisher == Source::nasa ? "sparkle" : "newspaper.fill";
            WorkspaceNewsCardArticle row{article.title, article.summary, workspaceNewsSourceLine(article, formatDate),
                                         article.url, symbol, newsIconRole(symbol)};
            // The first article takes the featured place and the rest keep the edition's order:
            // three articles give one featured and two compact rows.
            if (!card.featured) {
                card.featured = std::move(row);
            } else {
                card.others.push_back(std::move(row));
            }
        }
    }
    // Decided apart from the edition, so a failure such as `unavailable` is shown beneath the
    // articles that were kept.
    if (status != Status::idle && status != Status::ready) card.statusLine = std::string(workspaceNewsStatus(status, english));
    return card;
}

} // namespace tessory::app
