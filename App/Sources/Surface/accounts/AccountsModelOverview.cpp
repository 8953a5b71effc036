// The accounts model's pages beside the workspace card: the accounts overview
// (its header and the grid of expandable cards), the saved sign-ins page and
// the account dialog a page frame shows in place of its body.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/ResettableQueueStorage.hpp"
#include "Surface/decisions/AccountNoticeText.hpp"
#include "Surface/accounts/AccountsModel.hpp"
#include "Surface/accounts/AccountNameElision.hpp"
#include "Surface/decisions/CodexAccountCardPacking.hpp"
#include "Surface/accounts/SpokenResetCountdown.hpp"
#include "Surface/accounts/CodexCardLivePolicy.hpp"
#include "Surface/accounts/CodexExpandableAccountCard.hpp"
#include "Surface/accounts/CodexMonitorCardSurface.hpp"
#include "Surface/guides/CodexMonitorFrameShape.hpp"
#include "Surface/shell/AccountInteractionChoice.hpp"
#include "TessoryAppBoundary/accounts/CodexAccountTilePresentation.hpp"
#include "UserAccountViews/decisions/TextBreaks.hpp"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <array>
#include <optional>
#include <utility>

namespace tessory::app {

namespace {

QString qsAccountsModelOverview(const std::string& value) { return QString::fromStdString(value); }

// Every value an overview card reads, in the order of the tiles' roles. The
// first ones are the workspace card's, which the overview shows alike.
#define TESSORY_OVERVIEW_TILE_ROLES(X)                                                                          \
    X(id) X(name) X(lamp) X(current) X(quota) X(resetCount) X(fraction) X(stale) X(frame) X(expanded)          \
    X(cardWidth) X(faceHeight) X(title) X(titleFont) X(membership) X(planHelp) X(quotaHelp) X(freshness)       \
    X(resetTime) X(exhausted) X(obscured) X(obscuredNotice) X(busyLabel) X(refreshing) X(expandEnabled)        \
    X(collapsedInteractive) X(expandHint) X(screen) X(faceKey) X(lit) X(animatesRunningLamp) X(standbyMayGlint) X(plan) X(staleMark)   \
    X(quotaText) X(quotaBar) X(quotaBarLabel) X(resetLine) X(freshnessLine) X(actionArea) X(actionColumns)     \
    X(confirmation) X(actions) X(planColor) X(quotaColor) X(expandValue) X(titleHelp) X(hoverFrame) X(lampText) \
    X(resetColor)

enum class TileRole : std::size_t {
#define TESSORY_ROLE_CASE(role) role,
    TESSORY_OVERVIEW_TILE_ROLES(TESSORY_ROLE_CASE)
#undef TESSORY_ROLE_CASE
        count
};

// The workspace card's values an overview card shows as they are (its quota
// and reset count are the account's own, not the home card's stand-ins).
const std::array<std::pair<QString, TileRole>, 7>& workspaceCardValues() {
    static const std::array<std::pair<QString, TileRole>, 7> values{{{QStringLiteral("name"), TileRole::name},
                                                                    {QStringLiteral("lampText"), TileRole::lampText},
                                                                    {QStringLiteral("planColor"), TileRole::planColor},
                                                                    {QStringLiteral("lamp"), TileRole::lamp},
                                                                    {QStringLiteral("current"), TileRole::current},
                                                                    {QStringLiteral("fraction"), TileRole::fraction},
                                                                    {QStringLiteral("stale"), TileRole::stale}}};
    return values;
}

// "#RRGGBB" of a metric's sRGB colour.
QString overviewMetricHex(const boundary::CodexAccountMetricColor& colour) {
    const auto byte = [](double component) { return std::clamp(static_cast<int>(std::lround(component * 255)), 0, 255); };
    return QStringLiteral("#%1%2%3")
        .arg(byte(colour.red), 2, 16, QLatin1Char('0'))
        .arg(byte(colour.green), 2, 16, QLatin1Char('0'))
        .arg(byte(colour.blue), 2, 16, QLatin1Char('0'));
}

// The pixel size a text of the card drawn at `size` takes: never under the
// readable floor, which a Chinese text takes a pixel higher (its glyphs' ink
// is about a tenth smaller than its size), as on the home's tiles.
double overviewTextPixels(double size, bool ideographic) {
    return WorkspaceAccountGridFit{}.textPixels(size, ideographic);
}

// `pixels`: the size its text is drawn at.
QVariantMap element(const CodexReadoutElement& e, double pixels = 0) {
    return {{QStringLiteral("x"), e.centreX - e.width / 2},
            {QStringLiteral("pixels"), std::round(pixels)},
            {QStringLiteral("y"), e.centreY - e.height / 2},
            {QStringLiteral("width"), std::max(e.width, 0.0)},
            {QStringLiteral("height"), std::max(e.height, 0.0)},
            {QStringLiteral("font"), e.fontSize},
            {QStringLiteral("shown"), e.shown}};
}

QVariantMap rect(const CodexCardRect& r) {
    return {{QStringLiteral("x"), r.x},
            {QStringLiteral("y"), r.y},
            {QStringLiteral("width"), r.width},
            {QStringLiteral("height"), r.height}};
}

CodexCardRect inset(const CodexCardRect& r, double by) {
    return {r.x + by, r.y + by, std::max(r.width - 2 * by, 0.0), std::max(r.height - 2 * by, 0.0)};
}

QVariantMap point(const CodexMonitorPoint& p) { return {{QStringLiteral("x"), p.x}, {QStringLiteral("y"), p.y}}; }

// The monitor's outline as the views trace it: a start, then per corner a
// line and a curve (`curve`, control `cx`, `cy`); the views close it.
QVariantList monitorOutline(const CodexCardRect& r) {
    using Kind = CodexMonitorFrameShape::Element::Kind;
    QVariantList steps;
    for (const auto& element : CodexMonitorFrameShape::path(r.x, r.y, r.width, r.height)) {
        if (element.kind == Kind::close) continue;
        QVariantMap entry{{QStringLiteral("x"), element.to.x}, {QStringLiteral("y"), element.to.y}};
        entry.insert(QStringLiteral("curve"), element.kind == Kind::quad);
        entry.insert(QStringLiteral("cx"), element.control.x);
        entry.insert(QStringLiteral("cy"), element.control.y);
        steps.push_back(entry);
    }
    return steps;
}

// The face's outline and tube in the face's own coordinates (scale 1), and
// the glass of its screen, when it has one.
QVariantMap monitorFace(const CodexCardRect& face, bool expanded, double scale,
                        std::optional<CodexCardRect> screen = std::nullopt) {
    const auto metrics = CodexMonitorMetrics::of(expanded, scale);
    const QVariantList outline = monitorOutline(inset(face, metrics.frameMargin));
    // The whole face's outline, for what takes the monitor's shape at its
    // full size (an empty slot's sunk plate).
    const QVariantList frame = monitorOutline(face);
    QVariantList runs;
    for (const auto& run : codexMonitorLightPipeRuns(inset(face, metrics.tubeMargin))) {
        QVariantList points;
        for (const auto& p : run) points.push_back(point(p));
        runs.push_back(points);
    }
    QVariantList grain;
    for (const auto& dot : codexMonitorGrainDots(face.width, face.height, metrics.tubeWidth, metrics.tubeMargin,
                                                 0.7 * scale)) {
        grain.push_back(QVariantMap{{QStringLiteral("x"), dot.x}, {QStringLiteral("y"), dot.y},
                                    {QStringLiteral("white"), dot.white}});
    }
    QVariantList glass;
    if (screen) {
        for (const auto& p : codexMonitorGlassOutline(face, *screen, metrics)) glass.push_back(point(p));
    }
    // What the face redraws for: its size.
    const auto key = QStringLiteral("%1x%2").arg(face.width).arg(face.height);
    return {{QStringLiteral("key"), key},
            {QStringLiteral("outline"), outline},
            {QStringLiteral("frame"), frame},
            {QStringLiteral("tube"), runs},
            {QStringLiteral("glass"), glass},
            {QStringLiteral("tubeWidth"), metrics.tubeWidth},
            {QStringLiteral("glowBlur"), metrics.glowBlur},
            {QStringLiteral("scale"), scale},
            {QStringLiteral("grain"), grain},
            {QStringLiteral("dotSize"), 0.7 * scale}};
}

QVariantMap monitorFace(const CodexExpandableCardGeometry& geometry) {
    return monitorFace({0, 0, geometry.cardWidth(), geometry.faceHeight()}, geometry.expanded, 1,
                       geometry.screenContentBounds());
}

} // namespace

QStringList AccountsModel::overviewTileRoles() {
    QStringList roles;
#define TESSORY_ROLE_NAME(role) roles.push_back(QStringLiteral(#role));
    TESSORY_OVERVIEW_TILE_ROLES(TESSORY_ROLE_NAME)
#undef TESSORY_ROLE_NAME
    return roles;
}

void AccountsModel::publishOverview(OverviewParts&& parts) {
    // Faces first: a card that comes with the tiles finds its face.
    if (parts.faces != overviewFaces_) {
        overviewFaces_ = std::move(parts.faces);
        emit overviewFacesChanged();
    }
    // The expansion before the places it gives.
    if (const auto expanded = parts.overview.value(QStringLiteral("expandedID")).toString();
        expanded != overviewExpandedID_) {
        overviewExpandedID_ = expanded;
        emit overviewExpansionChanged();
    }
    overviewTiles_.publish(std::move(parts.tiles));
    if (parts.overview != overview_) {
        overview_ = std::move(parts.overview);
        emit overviewChanged();
    }
}

AccountsModel::OverviewParts AccountsModel::buildOverview(const AccountPanelFacts& facts,
                                                          const QVariantList& cards) const {
    // Built only while its page is shown: the workspace's publication stays
    // as cheap as before, and opening the page refreshes the model.
    if (model_.productPage() != "accountOverview") return {};
    const auto& state = model_.zudoRerazState();
    const auto& display = model_.codexAccountsDisplay();
    const auto& accounts = display.savedAccounts();
    const bool busy = accountControllerBusy(state);
    const bool english = language_ == product::ProductLanguage::english;
    const auto hint = qsAccountsModelOverview(model_.currentLoginObservationHint());
    const auto count = static_cast<int>(accounts.size());

    QVariantMap header;
    header.insert(QStringLiteral("title"), QStringLiteral("ChatGPT"));
    header.insert(QStringLiteral("help"), hint);
    header.insert(QStringLiteral("summary"), text(display.savedAccountList().summary()));
    header.insert(QStringLiteral("recognition"), qsAccountsModelOverview(guiDisplayRecognitionText(state, english, model_.commandLineHost(), model_.codexLoginFileProblem())));
    header.insert(QStringLiteral("asksPermission"), guiDisplayAsksPermission(state));
    header.insert(QStringLiteral("permissionEnabled"), !busy && !model_.updateInstallationLocked());
    header.insert(QStringLiteral("retryVisible"), state.pendingImportRetryCount >= 1);
    header.insert(QStringLiteral("retryLabel"), text("重试保存"));
    // Saving waits for an installing update (the press would do nothing) and says so.
    header.insert(QStringLiteral("retryEnabled"), !busy && !workspaceAccountContentLocked(facts));
    header.insert(QStringLiteral("retryHelp"),
                  facts.updateInstallationLocked ? text("请等待更新安装完成。") : QString());
    // The way out of a queue store that only a reset can clear.
    header.insert(QStringLiteral("queueResetVisible"), state.accountQueueResetOffered);
    header.insert(QStringLiteral("queueResetEnabled"), !busy);
    header.insert(QStringLiteral("queueResetLabel"), text("重置账号队列"));
    header.insert(QStringLiteral("queueResetHelp"), text(kAccountQueueResetHelp));
    header.insert(QStringLiteral("manageLabel"), text("管理"));
    header.insert(QStringLiteral("openLabel"), text(state.appOpenResultPending ? "核对打开结果" : "打开 ChatGPT"));
    header.insert(QStringLiteral("openHelp"), text("打开当前 ChatGPT，不切换账号。"));
    header.insert(QStringLiteral("openEnabled"), !busy && !model_.updateInstallationLocked());
    // Where the command line is the host there is no application to open.
    header.insert(QStringLiteral("openShown"), !model_.commandLineHost());
    header.insert(QStringLiteral("refreshLabel"), text("更新状态"));
    const auto refresh = statusRefresh(AccountStatusRefreshPlace::overview, facts);
    header.insert(QStringLiteral("refreshEnabled"), refresh.enabled);
    header.insert(QStringLiteral("refreshHelp"), refresh.help ? text(*refresh.help) : QString());
    header.insert(QStringLiteral("poolEnabled"),
                  model_.codexAccountPoolPluginState() == CodexAccountPoolPluginInstallState::enabled);

    // The grid packs the cards and the add tile around the expanded card.
    std::optional<int> expandedIndex;
    if (const auto& expanded = operations_.expandedAccountID()) {
        const auto found = std::find_if(accounts.begin(), accounts.end(),
                                        [&](const auto& account) { return account.id == *expanded; });
        if (found != accounts.end()) expandedIndex = static_cast<int>(found - accounts.begin());
    }
    const CodexExpandableAccountGrid grid{.availableWidth = operations_.gridWidth(),
                                          .expandedIndex = expandedIndex,
                                          .expandedAnchor = operations_.expandedAccountSlot(),
                                          .tileSizeOverride = std::nullopt,
                                          .columnCountOverride = std::nullopt};
    const auto frames = grid.frames(count + 1);
    const double t = grid.tileSize();
    const int expandedColumns = std::min(3, grid.columnCount());
    const auto matched = state.currentDisplayMatchedSeatID();
    const auto current =
        matched ? boundary::CodexCurrentLogin::signedIn(*matched) : boundary::CodexCurrentLogin::unknown();
    // The page's gates, the same for every card: live while the panel shows
    // the control centre on screen, interactive while it also admits the
    // pointer.
    const CodexCardLiveGates pageGates{.pageEligible = facts.pageEligible, .activity = facts.activity};
    const bool interactive = pageGates.interactive();
    // The product's animation choice or the system's (the launch flag).
    const bool reduceMotion = model_.productAnimation() == product::ProductAnimationPreference::reduced ||
        model_.motionPreference() == boundary::SurfaceMotionPreference::reduceMotion;

    // The cards share a few sizes: each face's outline and tube once per
    // size, in `faces` by its key, which the card names.
    QVariantMap faces;
    std::vector<KeyedListModel::Row> tiles;
    tiles.reserve(static_cast<std::size_t>(count));
    // The texts every card shares, looked up once.
    const auto unnamed = text("用户名未获取");
    const auto obscuredNotice = text("待核对保存");
    const auto busyLabel = text("正在更新状态");
    // Every card of the grid has the same room to expand.
    const bool expansionAllowed = operations_.overviewExpansionFits();
    const auto expandHint = text(codexCardExpandHint(expansionAllowed));
    const auto translate = [this](std::string_view key) { return text(key).toStdString(); };
    const auto quotaWord = text("额度");
    for (int index = 0; index < count; ++index) {
        const auto& account = accounts[static_cast<std::size_t>(index)];
        const boundary::CodexAccountTilePresentation tile(account, current, model_.displayNow());
        const bool expanded = expandedIndex == index;
        const CodexExpandableCardGeometry geometry{t, expandedColumns, expanded};
        const bool confirming = operations_.accountToRemove() == account.id;
        // The expanded card's freshness line, wrapped as it is drawn at the
        // readable floor: the height of its lines.
        const auto quotaFreshness = text(tile.quotaFreshnessDescription);
        CodexReadoutFacts readoutFacts{tile.quota, tile.resetCount, tile.resetCountdown, tile.isStale, confirming};
        if (expanded) {
            const double width = geometry.screenContentBounds().width - 8;
            readoutFacts.freshnessHeight = wrappedHeight(
                quotaFreshness, width, static_cast<int>(std::round(overviewTextPixels(7.5, !english))), 2);
            // The figure's one line in bold, as it is drawn.
            readoutFacts.quotaLineHeight = [this, quota = text(tile.quota),
                                            room = geometry.screenContentBounds().width](int pixels) {
                return wrappedHeight(quota, room, pixels, 1, QFont::Bold);
            };
        }
        const auto layout = codexFactsReadoutLayout(geometry, readoutFacts);
        const auto card = cards.value(index).toMap();
        KeyedListModel::Row entry;
        entry.id = qsAccountsModelOverview(account.id);
        entry.values.resize(static_cast<std::size_t>(TileRole::count));
        const auto put = [&entry](TileRole role, QVariant value) {
            entry.values[static_cast<std::size_t>(role)] = std::move(value);
        };
        put(TileRole::id, entry.id);
        for (const auto& [key, role] : workspaceCardValues()) put(role, card.value(key));
        const auto& frame = frames[static_cast<std::size_t>(index)];
        put(TileRole::frame, rect({frame.x, frame.y, frame.width, frame.height}));
        put(TileRole::expanded, expanded);
        put(TileRole::cardWidth, geometry.cardWidth());
        put(TileRole::faceHeight, geometry.faceHeight());
        put(TileRole::title, account.name ? qsAccountsModelOverview(*account.name) : unnamed);
        put(TileRole::titleFont, expanded ? 12 : 10);
        put(TileRole::membership, qsAccountsModelOverview(expanded ? tile.membership : tile.membershipShortLabel));
        // A fact and its freshness: "。" between them in Chinese, ". " in English.
        const QString factStop = language_ == product::ProductLanguage::english ? QStringLiteral(". ") : QStringLiteral("。");
        put(TileRole::planHelp,
                     qsAccountsModelOverview(tile.membership) + factStop + text(tile.membershipFreshnessDescription));
        put(TileRole::quotaHelp, quotaFreshness);
        put(TileRole::freshness, quotaFreshness);
        put(TileRole::resetTime,
                     expanded ? text(account.resetLabel(model_.displayNow()))
                              : qsAccountsModelOverview(tileResetCountdown(tile.resetCountdown, language_)));
        put(TileRole::quota, text(tile.quota));
        const auto quotaColour = boundary::CodexAccountMetricColor::quota(tile.quota);
        put(TileRole::quotaColor, quotaColour ? overviewMetricHex(*quotaColour) : QString());
        put(TileRole::resetCount, text(tile.resetCount));
        put(TileRole::exhausted, tile.resetCount == "0");
        put(TileRole::resetColor, tile.resetCount == "0" ? overviewMetricHex(boundary::CodexAccountMetricColor::exhausted)
                                                         : QString());
        const bool obscured = state.rebindRecoverySeatIDs.contains(account.id);
        put(TileRole::obscured, obscured);
        put(TileRole::obscuredNotice, obscuredNotice);
        put(TileRole::busyLabel, busyLabel);
        put(TileRole::refreshing,
                     state.refreshingSeatIDs.contains(account.id) || state.queuedRefreshSeatIDs.contains(account.id));
        // Off, without hits and unseen by assistive technologies while the
        // page is not interactive; off but seen (its tip says why) where the
        // grid has no room.
        const bool collapsedInteractive = CodexCollapsedLiveGate::of(pageGates).interactive;
        put(TileRole::collapsedInteractive, collapsedInteractive);
        put(TileRole::expandEnabled, collapsedInteractive && expansionAllowed);
        put(TileRole::expandHint, expandHint);
        put(TileRole::expandValue,
            qsAccountsModelOverview(codexExpandSpokenValue({.obscured = obscured,
                                                            .membership = tile.membership,
                                                            .quota = tile.quota,
                                                            .resetCount = tile.resetCount,
                                                            .resetCountdown = spokenResetCountdown(tile.resetCountdown, language_),
                                                            .isStale = tile.isStale},
                                                           translate)));
        put(TileRole::titleHelp, (account.name ? qsAccountsModelOverview(*account.name) : unnamed) +
                                     factStop + text(tile.profileFreshnessDescription));
        // The card's own gates: an obscured card's face keeps its lamp still
        // (its facts are withheld until the pending save is checked).
        CodexCardLiveGates gates = pageGates;
        gates.expanded = expanded;
        gates.obscured = obscured;
        gates.lampMotionVisible = facts.pageEligible;
        // The outline brightens under the pointer only on a live page.
        put(TileRole::hoverFrame, gates.live());
        put(TileRole::screen, rect(layout.screen));
        const auto lamp = card.value(QStringLiteral("lamp")).toString();
        const auto faceKey = QStringLiteral("%1x%2").arg(geometry.cardWidth()).arg(geometry.faceHeight());
        if (!faces.contains(faceKey)) faces.insert(faceKey, monitorFace(geometry));
        put(TileRole::faceKey, faceKey);
        put(TileRole::lit, codexMonitorTubeLit(lamp.toStdString()));
        // Whether the lamp may move here (the pointer's light is the view's).
        const auto motion = codexExpandableCardLampMotion(lamp.toStdString(), gates, reduceMotion);
        put(TileRole::animatesRunningLamp, motion.animatesRunningLamp);
        put(TileRole::standbyMayGlint, motion.standbyMayGlint);
        // A plan is named by the service in Latin letters ("Pro 200") in
        // either language: the Latin floor, or the name no longer fits.
        put(TileRole::plan, element(layout.plan, overviewTextPixels(layout.plan.fontSize, false)));
        put(TileRole::staleMark, element(layout.staleMark));
        {
            // A word in place of the figure shrinks no smaller than the
            // reset line under it (codexQuotaWordSmallestPixels).
            const double quotaPixels = overviewTextPixels(layout.quota.fontSize, !english);
            auto quotaBox = element(layout.quota, quotaPixels);
            quotaBox.insert(QStringLiteral("smallest"),
                            codexQuotaWordSmallestPixels(quotaPixels, overviewTextPixels(0, !english),
                                                         overviewTextPixels(layout.resetLine.fontSize, !english)));
            put(TileRole::quotaText, quotaBox);
        }
        put(TileRole::quotaBar, element(layout.quotaBar));
        put(TileRole::quotaBarLabel, quotaWord + QStringLiteral(" ") + text(tile.quota));
        put(TileRole::resetLine, element(layout.resetLine, overviewTextPixels(layout.resetLine.fontSize, !english)));
        put(TileRole::freshnessLine, element(layout.freshness, overviewTextPixels(layout.freshness.fontSize, !english)));
        put(TileRole::actionArea, rect(layout.actions));
        put(TileRole::actionColumns, layout.actionColumns);
        if (confirming) {
            const auto& reason = facts.pendingRemovalBlockReason;
            put(TileRole::confirmation,
                         text(reason ? *reason : "彻底移除此账号在 Tessory 中保存的授权及关联数据？"));
        } else {
            put(TileRole::confirmation, QString());
        }
        // The expanded card's buttons follow only the page and the panel
        // (the workspace's own gate does not hold them). A collapsed card
        // shows none and holds none, so their texts re-bind nothing there.
        QVariantList actions;
        if (expanded) for (const auto& action : accountPanelActions(account.id, state, facts)) {
            actions.push_back(QVariantMap{{QStringLiteral("id"), qsAccountsModelOverview(action.id)},
                                          {QStringLiteral("title"), text(action.title)},
                                          {QStringLiteral("disabled"), action.isDisabled},
                                          {QStringLiteral("destructive"), action.isDestructive},
                                          {QStringLiteral("icon"), qsAccountsModelOverview(codexAccountActionIcon(action))},
                                          {QStringLiteral("help"), text(action.help ? *action.help : action.title)}});
        }
        put(TileRole::actions, actions);
        tiles.push_back(std::move(entry));
    }
    const auto& addFrame = frames.back();
    const bool addDisabled = accountAddTileDisabled(state) || isolated();
    QVariantMap add{{QStringLiteral("frame"), rect({addFrame.x, addFrame.y, addFrame.width, addFrame.height})},
                    {QStringLiteral("tileSize"), t},
                    {QStringLiteral("label"), text("添加Codex账号")},
                    {QStringLiteral("hint"), text(accountAddTileHint(addDisabled, std::nullopt))},
                    {QStringLiteral("disabled"), addDisabled}};
    const auto [width, height] = grid.size(count + 1);

    // The prompts under the header: the discovered login's question, and the
    // running sign-in or import with its cancel button (both may show).
    QVariantMap prompts;
    prompts.insert(QStringLiteral("discoveredVisible"), state.hasDiscoveredLocalLogin);
    prompts.insert(QStringLiteral("discoveredQuestion"), text("添加当前 ChatGPT 账号？"));
    prompts.insert(QStringLiteral("discoveredAllow"), text("继续官方登录"));
    prompts.insert(QStringLiteral("discoveredReject"), text("暂不添加"));
    prompts.insert(QStringLiteral("discoveredEnabled"), !busy && !facts.arrangementUnlocked);
    // The official sign-in waits for an installing update and says so;
    // "not now" still answers.
    prompts.insert(QStringLiteral("discoveredAllowEnabled"), !facts.updateInstallationLocked);
    prompts.insert(QStringLiteral("discoveredAllowHelp"),
                   facts.updateInstallationLocked ? text("请等待更新安装完成。") : QString());
    prompts.insert(QStringLiteral("cancelVisible"), accountAuthorizationInProgress(state));
    prompts.insert(QStringLiteral("authorizingText"),
                   state.phase == ZudoRerazSurfaceState::Phase::authorizing ? text("请在浏览器完成登录") : QString());
    prompts.insert(QStringLiteral("cancelTitle"), text(state.authorizationUpdateSeatID ? "取消更新" : "取消添加"));

    // One line per open pending record, in the panel's language.
    QStringList pendingStatuses;
    for (const auto& line : state.pendingImportStatuses) {
        pendingStatuses.push_back(QString::fromStdString(accountNoticeText(line, language_)));
    }

    QVariantMap overview;
    overview.insert(QStringLiteral("header"), header);
    overview.insert(QStringLiteral("prompts"), prompts);
    overview.insert(QStringLiteral("pendingStatuses"), pendingStatuses);
    overview.insert(QStringLiteral("add"), add);
    overview.insert(QStringLiteral("expandedID"),
                    expandedIndex ? qsAccountsModelOverview(accounts[static_cast<std::size_t>(*expandedIndex)].id)
                                  : QString());
    // The width the grid is framed to (the panel model's), and the width
    // its cards and the add tile take of it.
    overview.insert(QStringLiteral("availableWidth"), operations_.gridWidth());
    overview.insert(QStringLiteral("gridWidth"), width);
    overview.insert(QStringLiteral("gridHeight"), height);
    overview.insert(QStringLiteral("readinessDelay"), codexCardReadinessDelay(reduceMotion) * 1000);
    // The page shows in the open panel (its cards may run and poll), and
    // admits the pointer (their actions may open).
    overview.insert(QStringLiteral("live"), pageGates.live());
    overview.insert(QStringLiteral("interactive"), interactive);
    overview.insert(QStringLiteral("reduceMotion"), reduceMotion);
    // The card the page is to scroll to once, the user's last expansion here.
    overview.insert(QStringLiteral("scrollEntry"), operations_.overviewScrollEntry()
                                                       ? qsAccountsModelOverview(*operations_.overviewScrollEntry())
                                                       : QString());
    // The cards' reset count reads "重置 3" in Chinese, "Reset 3" in English.
    overview.insert(QStringLiteral("resetWord"), text("重置 "));
    // The cards' readable floors (a Chinese text's a pixel higher; a plan's
    // Latin name keeps the Latin one) and the sizes of the expanded card's
    // removal question and buttons.
    overview.insert(QStringLiteral("textFit"),
                    QVariantMap{{QStringLiteral("minimum"), WorkspaceAccountGridFit::minimumTextPixels(!english)},
                                {QStringLiteral("latinMinimum"), WorkspaceAccountGridFit::kMinimumTextPixels},
                                {QStringLiteral("question"), overviewTextPixels(9, !english)},
                                {QStringLiteral("button"), overviewTextPixels(9.5, !english)}});
    return {std::move(overview), std::move(tiles), std::move(faces)};
}

QVariantMap AccountsModel::buildSavedSignIns(const AccountPanelFacts& facts) const {
    if (model_.productPage() != "accounts") return {};
    const auto& display = model_.codexAccountsDisplay();
    QVariantMap page;
    const bool enabled = model_.codexAccountPoolPluginState() == CodexAccountPoolPluginInstallState::enabled;
    page.insert(QStringLiteral("enabled"), enabled);
    page.insert(QStringLiteral("disabledNotice"), text("请先启用账号管理插件。"));
    page.insert(QStringLiteral("pluginLabel"), text("前往插件管理"));
    const auto placeholder = display.savedAccountList().placeholder();
    page.insert(QStringLiteral("placeholder"), placeholder ? text(*placeholder) : QString());
    const bool removeDisabled = savedAccountRemovalDisabled(facts);
    QVariantList rows;
    if (enabled && display.savedAccountList().isLoaded()) {
        // Two rows of the same name are told apart by their e-mails.
        QStringList names;
        QStringList emails;
        for (const auto& account : display.savedAccounts()) {
            names.push_back(account.name ? qsAccountsModelOverview(*account.name) : text("名称未获取"));
            emails.push_back(qsAccountsModelOverview(account.email.value_or(std::string())));
        }
        const auto tellApart = tellApartLines(names, emails);
        for (qsizetype index = 0; index < names.size(); ++index) {
            const auto& account = display.savedAccounts()[static_cast<std::size_t>(index)];
            rows.push_back(QVariantMap{{QStringLiteral("id"), qsAccountsModelOverview(account.id)},
                                       {QStringLiteral("name"), names[index]},
                                       {QStringLiteral("tellApart"), tellApart[index]},
                                       {QStringLiteral("removeLabel"), text("移除")},
                                       {QStringLiteral("removeDisabled"), removeDisabled}});
        }
    }
    page.insert(QStringLiteral("rows"), rows);
    return page;
}

QVariantMap AccountsModel::buildInteraction(const AccountPanelFacts& facts) const {
    const auto& state = model_.zudoRerazState();
    const auto kind = accountInteractionKind(operations_.accountToRemove().has_value(), operations_.importPresented(),
                                             operations_.addPresented());
    QVariantMap dialog;
    dialog.insert(QStringLiteral("kind"), qsAccountsModelOverview(kind));
    dialog.insert(QStringLiteral("removalTitle"), text("移除账号？"));
    dialog.insert(QStringLiteral("removalExplanation"),
                  text("移除此账号在 Tessory 中保存的授权及全部关联数据，并停止从此账号发出的共享。"
                       "共享状态无法确认时会保留请求，供继续核对。"));
    const auto name = operations_.accountRemovalTargetName();
    dialog.insert(QStringLiteral("removalName"), name ? qsAccountsModelOverview(*name) : text("名称未获取"));
    // The account asked about, by its e-mail where another saved account
    // has the same name.
    QString removalEmail;
    if (const auto target = operations_.accountToRemove()) {
        QStringList names;
        QStringList emails;
        qsizetype targetIndex = -1;
        for (const auto& account : model_.codexAccountsDisplay().savedAccounts()) {
            if (account.id == *target) targetIndex = names.size();
            names.push_back(account.name ? qsAccountsModelOverview(*account.name) : text("名称未获取"));
            emails.push_back(qsAccountsModelOverview(account.email.value_or(std::string())));
        }
        if (targetIndex >= 0) removalEmail = tellApartLines(names, emails).value(targetIndex);
    }
    dialog.insert(QStringLiteral("removalEmail"), removalEmail);
    dialog.insert(QStringLiteral("removalReason"),
                  facts.pendingRemovalBlockReason ? text(*facts.pendingRemovalBlockReason) : QString());
    dialog.insert(QStringLiteral("cancelLabel"), text("取消"));
    dialog.insert(QStringLiteral("cancelEnabled"), !accountControllerBusy(state));
    dialog.insert(QStringLiteral("confirmLabel"), text("确认移除"));
    dialog.insert(QStringLiteral("confirmEnabled"), !facts.pendingRemovalBlockReason.has_value());
    // The add choice waits while an account operation, a launch or a review runs.
    dialog.insert(QStringLiteral("choiceEnabled"),
                  !AccountInteractionChoice::addChoiceDisabled(state.phase == ZudoRerazSurfaceState::Phase::idle,
                                                               state.appLaunchInProgress,
                                                               state.reviewingAccountRecovery));
    return dialog;
}


void AccountsModel::expandOverviewCard(const QString& seatID) { operations_.expandOverviewCard(seatID.toStdString()); }

void AccountsModel::collapseOverviewCard(const QString& seatID) { operations_.collapseAccount(seatID.toStdString()); }

QString AccountsModel::overviewScrollTarget() const {
    const auto target = accountOverviewScrollTarget(operations_.overviewScrollEntry(), model_.productPage(),
                                                    operations_.expandedAccountID());
    return target ? qsAccountsModelOverview(*target) : QString();
}

double AccountsModel::overviewCentredScroll(double top, double height, double viewportHeight,
                                            double contentHeight) const {
    return accountOverviewCentredScroll(top, height, viewportHeight, contentHeight);
}

void AccountsModel::overviewScrolled() { operations_.clearOverviewScrollEntry(); }

void AccountsModel::performExpanded(const QString& seatID, const QString& actionID) {
    operations_.performExpandedAction(seatID.toStdString(), actionID.toStdString());
}

QVariantMap AccountsModel::runningLampLight() const {
    // The timeline's own time: the light stands where the clock says, so a
    // face shown again takes up the current angle.
    const auto now = std::chrono::time_point_cast<platform::SystemTime::duration>(std::chrono::system_clock::now());
    const auto light = codexRunningLampLight(platform::SwiftDate::fromSystemTime(now).secondsSinceReferenceDate);
    return {{QStringLiteral("angle"), light.angle}, {QStringLiteral("flicker"), light.flicker}};
}

double AccountsModel::standbyFlicker(bool pulses, bool glint) const { return codexStandbyFlicker(pulses, glint); }

bool AccountsModel::monitorFaceMoves(bool allowedWhileShown, bool mounted, const QRectF& face,
                                     const QRectF& viewport) const {
    return allowedWhileShown && mounted &&
        codexMonitorFaceInViewport({face.x(), face.y(), face.width(), face.height()},
                                   {viewport.x(), viewport.y(), viewport.width(), viewport.height()});
}

double AccountsModel::pointerLightAngle(double x, double y) const { return codexPointerLightAngle(x, y); }

int AccountsModel::fittedPixelSize(const QString& text, double width, int largest, int smallest, int weight) {
    return fittedText_.pixelSize(text, width, largest, smallest, weight);
}

int AccountsModel::pageIndicatorPixelSize(const QString& text, double room, double minimumScale) {
    return workspaceAccountPageIndicatorPixelSize(
        room, minimumScale, [&](int size) { return fittedText_.naturalWidth(text, size, QFont::Normal); });
}

QVariantList AccountsModel::actionColumnWidths(double rowWidth, int columns, const QVariantList& actions) const {
    // What each button needs at its label's size (9.5, measured at 10): the
    // label, its icon of 9 points 4 apart, and 4 each side.
    std::vector<double> needed;
    for (const QVariant& action : actions) {
        const auto values = action.toMap();
        const bool icon = !values.value(QStringLiteral("icon")).toString().isEmpty();
        needed.push_back(std::ceil(fittedText_.naturalWidth(values.value(QStringLiteral("title")).toString(), 10,
                                                            QFont::Medium)) +
                         (icon ? 9 + 4 : 0) + 2 * 4 + 1);
    }
    QVariantList widths;
    for (const double width : codexActionColumnWidths(rowWidth, columns, needed, 8)) widths.push_back(width);
    return widths;
}

QVariantMap AccountsModel::quotaWordFace(const QString& text, double width, int pixelSize) const {
    if (text.isEmpty() || !(width > 0) || pixelSize < 1) return {};
    const auto advance = [&](const std::optional<FittedTextSize::Face>& face, int weight) -> std::optional<double> {
        QFont font = QGuiApplication::font();
        font.setPixelSize(pixelSize);
        font.setWeight(static_cast<QFont::Weight>(weight));
        if (face) {
            font.setFamily(face->family);
            font.setStyleName(face->style);
        }
        return QFontMetricsF(font).horizontalAdvance(text);
    };
    CodexQuotaWordWidths widths{.room = width, .plain = *advance(std::nullopt, QFont::Bold)};
    if (widths.plain <= width) return {};
    // Asked with no room, so the condensed cut is named whatever the word's width.
    const auto bold = fittedText_.condensedFace(text, 0.5, pixelSize, QFont::Bold);
    const auto regular = fittedText_.condensedFace(text, 0.5, pixelSize, QFont::Normal);
    if (bold) widths.condensedBold = advance(bold, QFont::Bold);
    if (regular) widths.condensedRegular = advance(regular, QFont::Normal);
    const auto chosen = codexQuotaWordFace(widths);
    const auto& face = chosen == CodexQuotaWordFace::condensedRegular ? regular : bold;
    if (chosen == CodexQuotaWordFace::plain || !face) return {};
    return {{QStringLiteral("family"), face->family},
            {QStringLiteral("style"), face->style},
            {QStringLiteral("weight"), chosen == CodexQuotaWordFace::condensedRegular ? int(QFont::Normal) : int(QFont::Bold)}};
}

QVariantMap AccountsModel::condensedFace(const QString& text, double width, int pixelSize, int weight) const {
    const auto face = fittedText_.condensedFace(text, width, pixelSize, weight);
    if (!face) return {};
    return {{QStringLiteral("family"), face->family}, {QStringLiteral("style"), face->style}};
}

QVariantMap AccountsModel::actionsLiveGate(bool live, bool interactive, bool expanded, bool actionsReady,
                                           bool parentIconMotionVisible) const {
    const CodexCardLiveGates gates{.pageEligible = live,
                                   .activity = {.isLive = live, .acceptsInteraction = interactive},
                                   .expanded = expanded,
                                   .actionsReady = actionsReady};
    const auto gate = CodexActionsLiveGate::of(gates, parentIconMotionVisible);
    return {{QStringLiteral("open"), gate.open},
            {QStringLiteral("opacity"), gate.opacity},
            {QStringLiteral("iconMotionVisible"), gate.iconMotionVisible}};
}

double AccountsModel::wrappedHeight(const QString& text, double width, int pixelSize, int maximumLines,
                                    int weight) const {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || text.isEmpty() || !(width > 0)) return 0;
    // As the card's wrapping text lays it out: its Chinese words kept whole,
    // broken at words or, for a word too long, anywhere.
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    QTextLayout layout(QString::fromStdString(TextBreaks::wordsKeptWhole(text.toStdString())), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double height = 0;
    layout.beginLayout();
    for (int line = 0; line < maximumLines; ++line) {
        QTextLine next = layout.createLine();
        if (!next.isValid()) break;
        next.setLineWidth(width);
        height += next.height();
    }
    layout.endLayout();
    return std::ceil(height);
}

QVariantMap AccountsModel::resetLineWidths(double box, double count, double time) const {
    const auto widths = codexResetLineWidths(box, count, time);
    return {{QStringLiteral("count"), widths.count}, {QStringLiteral("time"), widths.time}};
}

QVariantList AccountsModel::coreLight(const QString& lamp, double angle) const {
    QVariantList stops;
    for (const auto& stop : codexMonitorCoreLight(lamp.toStdString(), angle)) {
        stops.push_back(QVariantMap{{QStringLiteral("position"), stop.position},
                                    {QStringLiteral("color"), QColor::fromRgbF(static_cast<float>(stop.red),
                                                                               static_cast<float>(stop.green),
                                                                               static_cast<float>(stop.blue),
                                                                               static_cast<float>(stop.alpha))}});
    }
    return stops;
}

QVariantMap AccountsModel::compactMonitor(double side) const {
    if (!(side > 0) || !std::isfinite(side)) return {};
    // The compact card's lengths scale with its tile: u = side / 64.
    return monitorFace({0, 0, side, side}, false, side / 64);
}

bool AccountsModel::containsPointer(QQuickItem* item) const {
    if (item == nullptr || item->window() == nullptr || !item->window()->isVisible() || !item->isVisible()) return true;
    return item->contains(item->mapFromGlobal(QPointF(QCursor::pos(item->window()->screen()))));
}

void AccountsModel::openAccountManagement() { operations_.openAccountManagement(); }

void AccountsModel::openOverviewAdd() { operations_.openOverviewAdd(); }

double AccountsModel::addTileOutlineOpacity(bool disabled, bool hovering) const {
    return accountAddTileOutlineOpacity(disabled, hovering);
}

QVariantMap AccountsModel::overviewHeaderScroll(double rowWidth, double textsWidth, double buttonsWidth) const {
    const auto scroll = accountOverviewHeaderScroll(rowWidth, textsWidth, buttonsWidth);
    return {{QStringLiteral("contentWidth"), scroll.contentWidth}, {QStringLiteral("overflows"), scroll.overflows}};
}

double AccountsModel::chromeWidth(double width, double height, bool reservesCLI) const {
    return workspaceAccountChromeWidth(width, height, reservesCLI);
}

QVariantMap AccountsModel::headerForm(double width, double height, bool reservesCLI, bool accountsExpanded) const {
    const auto size = width > 0 ? std::optional(std::pair{width, height}) : std::nullopt;
    const auto form = workspaceAccountHeaderForm(size, reservesCLI, accountsExpanded);
    return {{QStringLiteral("narrow"), form.narrow},
            {QStringLiteral("overflowReadAccess"), form.overflowReadAccess},
            {QStringLiteral("alignsToGrid"), form.alignsToGrid},
            {QStringLiteral("spacing"), form.spacing},
            {QStringLiteral("logoGap"), form.logoGap},
            {QStringLiteral("width"), form.width ? QVariant(*form.width) : QVariant()},
            {QStringLiteral("logoWidth"), form.logoWidth},
            {QStringLiteral("addWidth"), form.addWidth},
            {QStringLiteral("arrowWidth"), form.arrowWidth},
            {QStringLiteral("pagerSpacing"), form.pagerSpacing},
            {QStringLiteral("refreshWidth"), form.refreshWidth},
            {QStringLiteral("refreshHeight"), form.refreshHeight},
            {QStringLiteral("moreWidth"), form.moreWidth},
            {QStringLiteral("indicatorMinimumScale"), form.indicatorMinimumScale}};
}

void AccountsModel::requestRemoval(const QString& seatID) { operations_.requestAccountRemoval(seatID.toStdString()); }

void AccountsModel::cancelPendingRemoval() { operations_.cancelAccountRemoval(); }

void AccountsModel::confirmPendingRemoval() { operations_.confirmRemoveAccount(); }

void AccountsModel::openPluginPage() {
    if (operations_.openPage) operations_.openPage("plugins");
}

} // namespace tessory::app
