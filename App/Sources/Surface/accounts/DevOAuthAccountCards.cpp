#include "Surface/accounts/DevOAuthAccountCards.hpp"

#include <cmath>

namespace tessory::app {

namespace {

using Language = product::ProductLanguage;

struct Pair {
    const char* chinese;
    const char* english;
};

std::string cardText(const Pair& pair, Language language) {
    return language == Language::english ? pair.english : pair.chinese;
}

Pair statusLabel(CodexOAuthAddAccountStatus status) {
    using S = CodexOAuthAddAccountStatus;
    switch (status) {
    case S::idle: return {"未准备", "Not prepared"};
    case S::awaitingConfirmation: return {"等待用户确认", "Waiting for the user to confirm"};
    case S::prepared: return {"等待用户授权", "Waiting for the user to authorize"};
    case S::succeeded: return {"已添加占位", "Placeholder added"};
    case S::cancelled: return {"已取消", "Cancelled"};
    case S::rejected: return {"已拒绝", "Rejected"};
    case S::failed: return {"失败，可重试", "Failed, can be retried"};
    }
    return {"未准备", "Not prepared"};
}

Pair outcomeLabel(std::optional<CodexOAuthAddAccountOutcome> outcome) {
    using O = CodexOAuthAddAccountOutcome;
    if (!outcome) return {"未收到", "Not received"};
    switch (*outcome) {
    case O::success: return {"模拟添加成功", "Simulate added"};
    case O::cancelled: return {"模拟取消", "Simulate cancel"};
    case O::denied: return {"模拟拒绝", "Simulate denial"};
    case O::stateMismatch: return {"模拟 state mismatch", "Simulate state mismatch"};
    case O::expired: return {"模拟过期", "Simulate expiry"};
    case O::timeout: return {"模拟超时", "Simulate timeout"};
    case O::failed: return {"模拟失败", "Simulate failure"};
    }
    return {"未收到", "Not received"};
}

Pair seatStatusLabel(CodexOAuthSeatStatus status) {
    using S = CodexOAuthSeatStatus;
    switch (status) {
    case S::unknown: return {"未知", "Unknown"};
    case S::authorized: return {"已授权占位", "Placeholder authorized"};
    case S::denied: return {"授权拒绝", "Authorization denied"};
    case S::stateMismatch: return {"state 不匹配", "state mismatch"};
    case S::expired: return {"授权已过期", "Authorization expired"};
    case S::refreshing: return {"刷新中", "Refreshing"};
    case S::refreshFailed: return {"刷新失败", "Refresh failed"};
    }
    return {"未知", "Unknown"};
}

// The simulation names its seats in Chinese; English shows the same name.
std::string seatLabel(const std::string& label, Language language) {
    static constexpr std::string_view prefix = "OAuth 模拟席位 ";
    if (language == Language::english && label.starts_with(prefix))
        return "OAuth simulated seat " + label.substr(prefix.size());
    return label;
}

DevOAuthCardButton cardButton(const Pair& title, Language language, DevOAuthCardButton::Action action) {
    return DevOAuthCardButton{.title = cardText(title, language), .action = action};
}

} // namespace

std::string devOAuthQuotaLabel(const CodexOAuthSeat& seat) {
    const auto& used = seat.usage.usedPercent;
    if (!used || !std::isfinite(*used)) return "unknown";
    return std::to_string(static_cast<long long>(std::trunc(*used))) + "%";
}

std::string devOAuthURLHost(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return "unknown";
    auto authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view host = authority;
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        host = close == std::string_view::npos ? std::string_view{} : host.substr(1, close - 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    return host.empty() ? "unknown" : std::string(host);
}

DevOAuthAccountCardsText devOAuthAccountCards(const CodexOAuthShellModel& shell, Language language) {
    using Action = DevOAuthCardButton::Action;
    const bool english = language == Language::english;
    DevOAuthAccountCardsText text;
    text.title = cardText({"OAuth 账号卡片 · 本地模拟", "OAuth account cards · local simulation"}, language);
    text.explanation = cardText({"授权说明：先查看说明并确认，再生成待执行浏览器计划；不会自动打开浏览器",
                                 "Authorization: read and confirm first, then the pending browser plan is made; "
                                 "no browser opens by itself"},
                                language);
    text.gateLine = cardText({"授权门控：", "Authorization gate: "}, language) +
        cardText(statusLabel(shell.addAccountStatus), language) + cardText({" · 回调 ", " · callback "}, language) +
        cardText(outcomeLabel(shell.addAccountOutcome), language);
    if (shell.browserLaunchPlan) {
        text.planLine = cardText({"浏览器计划：待执行 · ", "Browser plan: pending · "}, language) +
            devOAuthURLHost(shell.browserLaunchPlan->url) +
            cardText({" · 需用户主动确认", " · needs the user's own confirmation"}, language);
    }
    for (const auto& seat : shell.seats) {
        DevOAuthSeatRow row;
        row.id = seat.id;
        const auto& usage = seat.usage;
        row.line = seatLabel(seat.label, language) + " · " + cardText(seatStatusLabel(seat.status), language) +
            cardText({" · 套餐 ", " · plan "}, language) + usage.planType.value_or("unknown") +
            cardText({" · 额度 ", " · quota "}, language) + devOAuthQuotaLabel(seat) +
            cardText({" · 重置 ", " · reset "}, language) +
            (usage.resetAfterSeconds ? std::to_string(*usage.resetAfterSeconds) : std::string("unknown"));
        const std::pair<Pair, CodexOAuthSimulationOutcome> events[] = {
            {{"刷新", "Refresh"}, CodexOAuthSimulationOutcome::refreshing},
            {{"刷新成功", "Refresh succeeded"}, CodexOAuthSimulationOutcome::refreshSuccess},
            {{"刷新失败", "Refresh failed"}, CodexOAuthSimulationOutcome::refreshFailed},
        };
        for (const auto& [title, outcome] : events) {
            auto event = cardButton(title, language, Action::simulateSeat);
            event.seatOutcome = outcome;
            event.seatID = seat.id;
            row.buttons.push_back(std::move(event));
        }
        auto remove = cardButton({"移除", "Remove"}, language, Action::removeSeat);
        remove.seatID = seat.id;
        row.buttons.push_back(std::move(remove));
        text.seats.push_back(std::move(row));
    }
    text.add = cardButton({"添加 Codex 账号", "Add Codex account"}, language, Action::prepare);

    using Status = CodexOAuthAddAccountStatus;
    switch (shell.addAccountStatus) {
    case Status::awaitingConfirmation:
        text.section.push_back(
            cardButton({"确认并生成授权计划", "Confirm and make the authorization plan"}, language, Action::confirm));
        break;
    case Status::prepared: {
        using Outcome = CodexOAuthAddAccountOutcome;
        std::string options = english ? "Callback simulation options: " : "回调模拟选项：";
        bool first = true;
        for (const auto outcome : {Outcome::cancelled, Outcome::denied, Outcome::stateMismatch, Outcome::expired,
                                   Outcome::timeout, Outcome::failed}) {
            const auto title = cardText(outcomeLabel(outcome), language);
            options += (first ? "" : " · ") + title;
            first = false;
            DevOAuthCardButton simulate{.title = title, .action = Action::simulateAddAccount};
            simulate.addAccountOutcome = outcome;
            text.section.push_back(std::move(simulate));
        }
        text.sectionText = std::move(options);
        DevOAuthCardButton success{.title = cardText(outcomeLabel(Outcome::success), language),
                                   .action = Action::simulateAddAccount};
        success.addAccountOutcome = Outcome::success;
        text.section.push_back(std::move(success));
        break;
    }
    case Status::cancelled:
    case Status::rejected:
    case Status::failed:
        text.section.push_back(cardButton({"重试添加账号", "Retry adding the account"}, language, Action::retry));
        break;
    case Status::idle:
    case Status::succeeded: break;
    }
    text.accessibilityLabel = cardText({"DEV OAuth 账号卡片；仅显示非敏感摘要；未连接真实账号",
                                        "DEV OAuth account cards; a non-sensitive summary only; no real account "
                                        "connected"},
                                       language);
    return text;
}

} // namespace tessory::app
