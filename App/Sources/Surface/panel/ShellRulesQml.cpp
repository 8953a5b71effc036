/*
 * Turns the loose arguments of QML (strings, doubles, variant lists) into the typed values the
 * shell's rule functions take, and packs their answers into maps, lists, strings and URLs that a
 * binding can read. Names of a language, curve, stage or style are parsed here, and an unknown one
 * takes a fallback instead of raising an error. Wall-clock times are rebased here before the
 * motion functions see them. The map keys are the contract with the views: a renamed key reads as
 * undefined in a binding. Calls need no order among themselves, but registerType must have run
 * before a document importing the module is loaded.
 */
#include "Surface/panel/ShellRulesQml.hpp"

#include "Surface/base/FittedTextSize.hpp"
#include "Surface/shell/CodexPlanInk.hpp"
#include "Surface/shell/CompactAvatarMotion.hpp"
#include "Surface/shell/CompactHelpTip.hpp"
#include "Surface/shell/CompactLayerRules.hpp"
#include "Surface/shell/FeedbackMotion.hpp"
#include "Surface/shell/NaturalContentLayout.hpp"
#include "Surface/shell/ProductContentFrameRules.hpp"
#include "Surface/shell/ScrollCueRules.hpp"
#include "Surface/shell/SurfaceMorphShellRules.hpp"
#include "Surface/shell/SurfaceMotionPhases.hpp"
#include "TessoryAppBoundary/icons/TessoryIconCatalog.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <QFont>
#include <QResource>
#include <QQmlEngine>

namespace tessory::app {

namespace {
// Only the exact string "en" gives English. "", "EN" and "en-GB" all fall to simplified Chinese,
// so pass the product's own code, not a system locale name.
product::ProductLanguage languageOf(const QString& language) {
    return language == QStringLiteral("en") ? product::ProductLanguage::english
                                             : product::ProductLanguage::simplifiedChinese;
}
} // namespace

ShellRulesQml::ShellRulesQml(QObject* parent) : QObject(parent) {}

QVariantMap ShellRulesQml::metrics(const QString& page, double expandedWidth, double expandedHeight,
                                   double compactWidth, double maximumWidth, double screenEdgeInset) const {
    // The braces fill the input by position: the home flag, the expanded size, then compact width,
    // maximum width and edge inset. The last three are all doubles, so a swapped pair would still
    // compile. A page name other than "home" counts simply as not home.
    const auto metrics = SurfaceMorphShellRules::metrics(
        {page == QStringLiteral("home"), {expandedWidth, expandedHeight}, compactWidth, maximumWidth, screenEdgeInset});
    // The nested sizes are flattened into one level of keys, so a binding reads
    // metrics.contentWidth without a second lookup.
    return {{QStringLiteral("contentWidth"), metrics.fullContent.width},
            {QStringLiteral("contentHeight"), metrics.fullContent.height},
            {QStringLiteral("layerHeight"), metrics.layerHeight},
            {QStringLiteral("outerPadding"), metrics.outerPadding},
            {QStringLiteral("expandedTopPadding"), metrics.expandedTopPadding},
            {QStringLiteral("fallbackWidth"), metrics.fallback.width},
            {QStringLiteral("fallbackHeight"), metrics.fallback.height}};
}

QVariantMap ShellRulesQml::interior(double panelWidth, double panelHeight, double rectWidth,
                                    double screenEdgeInset, double launcherHeight, double finalHeight) const {
    std::optional<boundary::SurfaceDisplaySize> size;
    // Both sides must be positive before a size is given. A panel of 400 x 0 is passed on as
    // having no size, which the rule can tell apart from a real one.
    if (panelWidth > 0 && panelHeight > 0) size = boundary::SurfaceDisplaySize{panelWidth, panelHeight};
    const auto rect =
        SurfaceMotionPhases::expandedInteriorWithinContour(size, rectWidth, screenEdgeInset, launcherHeight, finalHeight);
    return {{QStringLiteral("x"), rect.x},
            {QStringLiteral("y"), rect.y},
            {QStringLiteral("width"), rect.width},
            {QStringLiteral("height"), rect.height}};
}

double ShellRulesQml::compactLayerHeight(double lineHeight) const {
    return SurfaceMorphShellRules::compactLayerHeight(lineHeight);
}

double ShellRulesQml::naturalLayoutWidth(double idealWidth, double maximumWidth) const {
    return NaturalContentLayout::proposedWidth(idealWidth, maximumWidth);
}

int ShellRulesQml::oneLineLabelSize(const QString& label, double width, int largest, int smallest) const {
    // Measured afresh: a few buttons ask, each once for its label and room.
    return FittedTextSize().pixelSize(label, width, largest, smallest, QFont::Normal);
}

QVariantMap ShellRulesQml::scrollFades(double contentY, double viewHeight, double contentHeight) const {
    // The same three numbers, in the same order, go to scrollShowing, so the fades and the offset
    // that clears them work from one geometry.
    const auto fades = ScrollCueRules::fades({contentY, viewHeight, contentHeight});
    return {{QStringLiteral("below"), fades.below}, {QStringLiteral("above"), fades.above}};
}

double ShellRulesQml::scrollContentBesideBar(double viewWidth, bool overflows, bool heightFollowsContent) const {
    return ScrollCueRules::contentWidthBesideBar(viewWidth, overflows, heightFollowsContent);
}

double ShellRulesQml::scrollContentWithRoom(double contentHeight, double viewHeight, double room) const {
    return ScrollCueRules::contentHeightWithRoom(contentHeight, viewHeight, room);
}

namespace {

// Each block's top and bottom in turn, as a view hands them over.
std::vector<ScrollCueRules::Block> blocksOf(const QVariantList& blocks) {
    std::vector<ScrollCueRules::Block> stacked;
    // An even index is a top and the next one its bottom. The test on at + 1 drops an unpaired
    // last number: five numbers give two blocks, and an empty or one-number list gives none. A
    // value that does not convert to a number reads as 0.
    for (qsizetype at = 0; at + 1 < blocks.size(); at += 2)
        stacked.push_back({blocks[at].toDouble(), blocks[at + 1].toDouble()});
    return stacked;
}

} // namespace

double ShellRulesQml::scrollViewOnWholeLines(double room, double contentHeight, const QVariantList& lineEnds) const {
    std::vector<double> ends;
    // Qt's sizes are signed and the vector's are not, hence the cast. The order of the ends is
    // kept as the view gave it; nothing is sorted or filtered here.
    ends.reserve(static_cast<std::size_t>(lineEnds.size()));
    for (const QVariant& end : lineEnds) ends.push_back(end.toDouble());
    return ScrollCueRules::viewHeightOnWholeLines(room, contentHeight, ends);
}

double ShellRulesQml::scrollViewOnWholeRows(double room, int rowCount, double rowHeight, double spacing) const {
    return ScrollCueRules::viewHeightOnWholeRows(room, rowCount, rowHeight, spacing);
}

QVariantList ShellRulesQml::scrollEndsBelowRows(int rowCount, double rowHeight, double spacing) const {
    QVariantList ends;
    // The doubles are appended one by one because QML reads a QVariantList directly as an array.
    // The result can be given back to scrollViewOnWholeLines as its lineEnds.
    for (const double end : ScrollCueRules::endsBelowRows(rowCount, rowHeight, spacing)) ends.append(end);
    return ends;
}

QVariantList ShellRulesQml::scrollEndsBelowBlocks(const QVariantList& blocks) const {
    std::vector<ScrollCueRules::Block> stacked = blocksOf(blocks);
    QVariantList ends;
    // The blocks are moved because nothing reads the local vector after this call.
    for (const double end : ScrollCueRules::endsBelowBlocks(std::move(stacked))) ends.append(end);
    return ends;
}

double ShellRulesQml::scrollViewOnWholeBlocks(double room, double contentHeight, const QVariantList& blocks) const {
    std::vector<ScrollCueRules::Block> stacked = blocksOf(blocks);
    return ScrollCueRules::viewHeightOnWholeBlocks(room, contentHeight, std::move(stacked));
}

double ShellRulesQml::scrollContentEndingOnLine(double contentHeight, double viewHeight,
                                                const QVariantList& lineStarts) const {
    // These are the starts of lines, while scrollViewOnWholeLines takes their ends. Both are plain
    // lists of numbers, so nothing but the caller keeps them apart.
    std::vector<double> starts;
    starts.reserve(static_cast<std::size_t>(lineStarts.size()));
    for (const QVariant& start : lineStarts) starts.push_back(start.toDouble());
    return ScrollCueRules::contentHeightEndingOnLine(contentHeight, viewHeight, starts);
}

double ShellRulesQml::scrollShowing(double contentY, double viewHeight, double contentHeight, double top,
                                    double bottom, bool fadesDrawn) const {
    return ScrollCueRules::contentYShowing({contentY, viewHeight, contentHeight}, top, bottom, fadesDrawn);
}

double ShellRulesQml::stripWidth(double compactWidth, double maximumWidth) const {
    return CompactLayerRules::stripWidth(compactWidth, maximumWidth);
}

namespace {
// The motions count from 2001-01-01, as the wall clock's reference date.
constexpr double kReferenceDateUnixSeconds = 978307200;
} // namespace

// The time is in seconds, so a view must divide Date.now() by 1000. The shift only moves the
// origin: 978307260 reaches the motion as 60. ringAngle applies the same shift, which keeps both
// motions on one clock.
QVariantList ShellRulesQml::equaliserBars(double unixSeconds, bool reducedMotion) const {
    QVariantList bars;
    for (const double height : CompactAvatarMotion::equaliserBars(unixSeconds - kReferenceDateUnixSeconds, reducedMotion))
        bars << height;
    return bars;
}

namespace {

// A curve name that is not listed, including "standard" itself, gives the standard curve.
// feedbackChange and feedbackProgress both parse through here, so one name means the same curve in
// both.
FeedbackMotion::Curve feedbackCurve(const QString& curve) {
    if (curve == QStringLiteral("glyph")) return FeedbackMotion::Curve::glyph;
    if (curve == QStringLiteral("compactCard")) return FeedbackMotion::Curve::compactCard;
    return FeedbackMotion::Curve::standard;
}

// The reverse of the names feedbackChange writes. A new key has to be added in both places, or it
// would come back here as none and lose its progress.
FeedbackMotion::Key feedbackKey(const QString& key) {
    if (key == QStringLiteral("press")) return FeedbackMotion::Key::press;
    if (key == QStringLiteral("hover")) return FeedbackMotion::Key::hover;
    return FeedbackMotion::Key::none;
}

} // namespace

QVariantMap ShellRulesQml::feedbackChange(const QString& curve, bool hoverBefore, bool pressBefore, bool hoverAfter,
                                          bool pressAfter) const {
    // The key follows from the hover and press flags before and after the change. The view keeps
    // the returned name and hands it to feedbackProgress while the change runs, so that progress
    // is worked out for the same key as the duration.
    const auto key = FeedbackMotion::key(hoverBefore, pressBefore, hoverAfter, pressAfter);
    const char* name = key == FeedbackMotion::Key::press ? "press" : key == FeedbackMotion::Key::hover ? "hover" : "none";
    // The duration keeps the unit FeedbackMotion gives it, whereas hoverEffect converts its own to
    // milliseconds.
    return {{QStringLiteral("key"), QString::fromLatin1(name)},
            {QStringLiteral("duration"), FeedbackMotion::duration(feedbackCurve(curve), key)}};
}

double ShellRulesQml::feedbackProgress(const QString& curve, const QString& key, double elapsedSeconds) const {
    // Elapsed time is counted from the start of the change, not from a wall-clock date, so it
    // needs no shift to the reference date.
    return FeedbackMotion::progress(feedbackCurve(curve), feedbackKey(key), elapsedSeconds);
}

bool ShellRulesQml::guestIdleMotion(bool allowsIdleMotion, bool workspaceFullyExpanded, bool reducedMotion) const {
    // The panel's reduced motion stands for both the system's and the product's.
    return CompactAvatarMotion::guestIdleMotion(allowsIdleMotion, workspaceFullyExpanded, reducedMotion, false);
}

double ShellRulesQml::guestEyeHeight(double elapsedSeconds) const {
    return CompactAvatarMotion::guestEyeHeight(elapsedSeconds);
}

double ShellRulesQml::guestBobHeight(double size) const { return CompactAvatarMotion::guestBobHeight(size); }

double ShellRulesQml::guestCycleSeconds() const { return CompactAvatarMotion::kGuestBlinkCycleSeconds; }

double ShellRulesQml::ringAngle(double unixSeconds) const {
    return CompactAvatarMotion::ringAngleDegrees(unixSeconds - kReferenceDateUnixSeconds);
}

QVariantMap ShellRulesQml::hoverEffect(bool active, bool reducedMotion) const {
    const auto effect = SurfaceMorphShellRules::hoverEffect(active, reducedMotion);
    // QML animations take milliseconds and the rule answers in seconds: 0.2 becomes 200.
    return {{QStringLiteral("scale"), effect.scale},
            {QStringLiteral("brightness"), effect.brightness},
            {QStringLiteral("duration"), effect.animationSeconds * 1000},
            {QStringLiteral("easeOut"), effect.easeOut}};
}

QString ShellRulesQml::pageBody(const QString& page, bool offersLaunchAtLoginChoice,
                                bool accountInteractionPresented) const {
    // The switch has no default, so a compiler that checks enums can warn when a new page body
    // lacks its name here.
    switch (ProductContentFrameRules::pageBody(
        {page.toStdString(), offersLaunchAtLoginChoice, accountInteractionPresented})) {
    case ProductPageBody::launchAtLoginChoice: return QStringLiteral("launchAtLoginChoice");
    case ProductPageBody::home: return QStringLiteral("home");
    case ProductPageBody::accountInteraction: return QStringLiteral("accountInteraction");
    case ProductPageBody::aiWorkspace: return QStringLiteral("aiWorkspace");
    case ProductPageBody::settingsFixed: return QStringLiteral("settingsFixed");
    case ProductPageBody::settingsMeasured: return QStringLiteral("settingsMeasured");
    }
    // Reached only by a value outside the cases above. It gives the view a body name it knows
    // instead of an empty string.
    return QStringLiteral("settingsMeasured");
}

QString ShellRulesQml::pageTitle(const QString& page, const QString& language) const {
    const auto title = ProductContentFrameRules::pageTitle(page.toStdString());
    // A page without a title answers an empty string and skips the string table.
    if (title.empty()) return {};
    return QString::fromStdString(product::ProductStrings::text(title, languageOf(language)).str());
}

QUrl ShellRulesQml::pageComponent(const QString& page) const {
    // Only the views compiled into the application: a resource, never a file.
    const auto resource = [](const std::string& name) -> QUrl {
        if (name.empty()) return {};
        const QString path =
            QStringLiteral("/tessory/Views/pages/") + QString::fromStdString(name) + QStringLiteral(".qml");
        // The path is spelled in two ways: ":/tessory/Views/pages/X.qml" for this lookup and
        // "qrc:/tessory/Views/pages/X.qml" for the URL QML loads. Checking first turns a missing
        // view into an empty URL, which a view can test, instead of a load error.
        if (!QResource(QStringLiteral(":") + path).isValid()) return {};
        return QUrl(QStringLiteral("qrc:") + path);
    };
    // The page's own view wins. The fallback name is tried only when that one is unnamed or not
    // compiled in, and it passes the same check, so the answer can still be empty.
    const QUrl own = resource(ProductContentFrameRules::pageComponentName(page.toStdString()));
    if (!own.isEmpty()) return own;
    return resource(ProductContentFrameRules::fallbackPageComponentName(page.toStdString()));
}

QVariantMap ShellRulesQml::socialPageNotice(const QString& page, const QString& language, bool accountService,
                                            bool signedIn) const {
    const auto notice = ProductContentFrameRules::socialPageNotice(page.toStdString(), accountService, signedIn);
    // With no notice the map has no keys at all, so a view reads title as undefined, not as an
    // empty string.
    if (!notice) return {};
    const auto shown = [&](std::string_view text) {
        return QString::fromStdString(product::ProductStrings::text(text, languageOf(language)).str());
    };
    return {{QStringLiteral("title"), shown(notice->title)}, {QStringLiteral("detail"), shown(notice->detail)}};
}

double ShellRulesQml::pageMaximumWidth(double maximumWidth, double navigationGap) const {
    return ProductContentFrameRules::pageMaximumWidth(maximumWidth, navigationGap);
}

double ShellRulesQml::railHeight(double contentHeight, double launcherHeight) const {
    return ProductContentFrameRules::railHeight(contentHeight, launcherHeight);
}

QVariantMap ShellRulesQml::quitCard(double frameWidth, double frameHeight, double launcherHeight) const {
    const auto card = ProductContentFrameRules::quitCard(frameWidth, frameHeight, launcherHeight);
    return {{QStringLiteral("scrimWidth"), card.scrimWidth},
            {QStringLiteral("scrimHeight"), card.scrimHeight},
            {QStringLiteral("cardWidth"), card.cardWidth}};
}

bool ShellRulesQml::showsUpdateGlow(bool chromeVisible, const QString& targetStage, bool updateHasGlow) const {
    // Only visibility and the target stage are set; the other fields keep the defaults of the
    // value type.
    boundary::SurfaceRenderedChromeValue chrome;
    chrome.isVisible = chromeVisible;
    // A stage the shell does not name counts as hidden: no glow.
    chrome.targetStage =
        platform::fromRaw<boundary::SurfaceStage>(targetStage.toStdString()).value_or(boundary::SurfaceStage::hidden);
    return SurfaceMotionPhases::showsUpdateGlow(chrome, updateHasGlow);
}

QVariantMap ShellRulesQml::stageAction(const QString& action, const QString& stage) const {
    const auto parsed = platform::fromRaw<boundary::SurfaceStage>(stage.toStdString());
    // An unknown stage name is treated as hidden, as in showsUpdateGlow, so the answer is the
    // contract for a hidden surface.
    const auto at = parsed.value_or(boundary::SurfaceStage::hidden);
    // Only "openQuick" selects the quick action. A misspelled name gets the control centre's
    // contract, not an error.
    const auto contract = action == QStringLiteral("openQuick") ? SurfaceMorphShellRules::openQuickAction(at)
                                                                : SurfaceMorphShellRules::openControlCenterAction(at);
    // All three answers come from the one contract, so the enabled flag agrees with the reason and
    // hint shown beside it.
    return {{QStringLiteral("enabled"), SurfaceMorphShellRules::performs(contract)},
            {QStringLiteral("reason"), QString::fromStdString(contract.reason)},
            {QStringLiteral("hint"), QString::fromStdString(contract.accessibilityHint)}};
}

QString ShellRulesQml::text(const QString& source, const QString& language) const {
    return QString::fromStdString(product::ProductStrings::text(source.toStdString(), languageOf(language)).str());
}

QColor ShellRulesQml::planInk(const QString& style) const {
    const auto parsed = platform::fromRaw<boundary::CodexPlanStyle>(style.toStdString());
    // A style name that does not parse takes the ink of the unknown style, so a plan label still
    // has a colour.
    const auto ink = CodexPlanInk::colour(parsed.value_or(boundary::CodexPlanStyle::unknown));
    // QColor takes floats in Qt 6, hence the casts. Alpha is left out and so is fully opaque.
    return QColor::fromRgbF(float(ink.red), float(ink.green), float(ink.blue));
}

QVariantList ShellRulesQml::iconCommands(const QString& role) const {
    QVariantList numbers;
    const auto parsed = platform::fromRaw<boundary::TessoryIconRole>(role.toStdString());
    if (!parsed) return numbers;
    // The list is flat, and a reader steps through it by seven. An element with two commands adds
    // 21 numbers: seven for its layer, then seven for each command.
    for (const auto& element : boundary::TessoryIconCatalog::definition(*parsed).elements) {
        // Each element opens with its layer: kind 4, x 1 for the secondary one.
        numbers << kIconLayerCommand << 0.0 << 0.0 << 0.0 << 0.0 << (element.secondary ? 1.0 : 0.0) << 0.0;
        for (const auto& command : element.commands) {
            // The kind goes out as the enum's own number, so its values must stay those the header
            // promises and must not reach kIconLayerCommand. Unused coordinates are still written,
            // because leaving one out would shift every number after it.
            numbers << static_cast<int>(command.kind) << command.x1 << command.y1 << command.x2 << command.y2
                    << command.x << command.y;
        }
    }
    return numbers;
}

QString ShellRulesQml::symbolRole(const QString& symbolName) const {
    const auto role = boundary::symbolRole(symbolName.toStdString());
    if (!role) return {};
    const std::string_view raw = platform::toRaw(*role);
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

int ShellRulesQml::helpTipDelay() const { return CompactHelpTip::kDelayMilliseconds; }

bool ShellRulesQml::helpTipShows(bool hovered, bool hasText, bool stripShown, bool stripInteractive,
                                 bool delayElapsed) const {
    // The names matter here: all five facts are bools, and by position a swapped pair would go
    // unnoticed.
    return CompactHelpTip::shows({.hovered = hovered,
                                  .hasText = hasText,
                                  .stripShown = stripShown,
                                  .stripInteractive = stripInteractive,
                                  .delayElapsed = delayElapsed});
}

QPointF ShellRulesQml::helpTipPosition(const QRectF& anchor, double tipWidth, double tipHeight,
                                       const QRectF& screen) const {
    // Both rectangles are passed on unconverted, so the caller must give the anchor and the screen
    // in one coordinate space. The corner comes back in that space too.
    const auto at = CompactHelpTip::place({anchor.x(), anchor.y(), anchor.width(), anchor.height()}, tipWidth,
                                          tipHeight, {screen.x(), screen.y(), screen.width(), screen.height()});
    return {at.x, at.y};
}

void ShellRulesQml::registerType() {
    // The engine calls the factory when it first needs the singleton and then owns the object, so
    // it is made without a parent and is not deleted here.
    qmlRegisterSingletonType<ShellRulesQml>("Tessory.Shell", 1, 0, "ShellRules",
                                            [](QQmlEngine*, QJSEngine*) -> QObject* { return new ShellRulesQml; });
}

} // namespace tessory::app
