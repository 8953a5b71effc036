#pragma once
// The shell's decisions as QML sees them: the singleton "ShellRules" in
// "Tessory.Shell". Each invokable forwards to a pure function of shell/ and
// answers plain values, so a binding only reads an answer, never decides.
// GUI thread only (QML calls it there); it holds no state.

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace tessory::app {

class ShellRulesQml : public QObject {
    Q_OBJECT

public:
    explicit ShellRulesQml(QObject* parent = nullptr);

    // contentWidth, contentHeight, layerHeight, outerPadding, expandedTopPadding,
    // fallbackWidth, fallbackHeight for the page.
    Q_INVOKABLE QVariantMap metrics(const QString& page, double expandedWidth, double expandedHeight,
                                    double compactWidth, double maximumWidth, double screenEdgeInset) const;
    // x, y, width, height of the expanded content's interior, inside the
    // contour while it is short of `finalHeight`.
    Q_INVOKABLE QVariantMap interior(double panelWidth, double panelHeight, double rectWidth,
                                     double screenEdgeInset, double launcherHeight, double finalHeight) const;
    Q_INVOKABLE double compactLayerHeight(double lineHeight) const;
    Q_INVOKABLE double stripWidth(double compactWidth, double maximumWidth) const;
    // The equaliser's four bar heights (points) at a wall-clock time in
    // seconds since 1970, still under reduced motion.
    Q_INVOKABLE QVariantList equaliserBars(double unixSeconds, bool reducedMotion) const;
    // The avatar ring's rotation (degrees) at a wall-clock time in seconds since 1970.
    Q_INVOKABLE double ringAngle(double unixSeconds) const;
    // The guest portrait: whether it blinks and bobs, its eyes' height
    // `elapsedSeconds` after it appeared, and how far it rises.
    Q_INVOKABLE bool guestIdleMotion(bool allowsIdleMotion, bool workspaceFullyExpanded, bool reducedMotion) const;
    Q_INVOKABLE double guestEyeHeight(double elapsedSeconds) const;
    Q_INVOKABLE double guestBobHeight(double size) const;
    Q_INVOKABLE double guestCycleSeconds() const;
    // A button's feedback change: its key ("none", "hover", "press") and how
    // long it runs, for the "standard" look's ease or the "glyph"'s spring.
    Q_INVOKABLE QVariantMap feedbackChange(const QString& curve, bool hoverBefore, bool pressBefore, bool hoverAfter,
                                           bool pressAfter) const;
    Q_INVOKABLE double feedbackProgress(const QString& curve, const QString& key, double elapsedSeconds) const;
    // scale, brightness, duration (ms)
    Q_INVOKABLE QVariantMap hoverEffect(bool active, bool reducedMotion) const;
    // The update glow shows on a visible chrome whose target is not hidden,
    // while the update has its glow.
    Q_INVOKABLE bool showsUpdateGlow(bool chromeVisible, const QString& targetStage, bool updateHasGlow) const;
    // "launchAtLoginChoice", "home", "accountInteraction", "aiWorkspace",
    // "settingsFixed" or "settingsMeasured".
    Q_INVOKABLE QString pageBody(const QString& page, bool offersLaunchAtLoginChoice,
                                 bool accountInteractionPresented) const;
    Q_INVOKABLE QString pageTitle(const QString& page, const QString& language) const;
    // The page's component when the views hold one; an empty URL otherwise.
    Q_INVOKABLE QUrl pageComponent(const QString& page) const;
    // What the friends or sharing page says of its state: {"title",
    // "detail"} in the language, or empty while it shows its list.
    Q_INVOKABLE QVariantMap socialPageNotice(const QString& page, const QString& language, bool accountService,
                                             bool signedIn) const;
    Q_INVOKABLE double pageMaximumWidth(double maximumWidth, double navigationGap) const;
    Q_INVOKABLE double railHeight(double contentHeight, double launcherHeight) const;
    // scrimWidth, scrimHeight, cardWidth
    Q_INVOKABLE QVariantMap quitCard(double frameWidth, double frameHeight, double launcherHeight) const;
    // enabled, reason, hint of the assistive stage action ("openQuick" or
    // "openControlCenter") at a stage.
    Q_INVOKABLE QVariantMap stageAction(const QString& action, const QString& stage) const;
    Q_INVOKABLE QString text(const QString& source, const QString& language) const;
    Q_INVOKABLE QColor planInk(const QString& style) const;
    // An icon of the product's catalogue as drawing commands on its 24 x 24
    // grid, seven numbers each: kind (0 move, 1 line, 2 cubic, 3 close),
    // then x1, y1, x2, y2, x, y. Each of its elements starts with a layer
    // command (kind 4) whose x is 1 for the secondary layer, 0 for the
    // primary. Empty for an unknown role.
    static constexpr int kIconLayerCommand = 4;
    Q_INVOKABLE QVariantList iconCommands(const QString& role) const;
    // The catalogue role ("cloud-rain") that draws a system symbol name
    // ("cloud.rain"), or "" when the catalogue has no picture for it.
    Q_INVOKABLE QString symbolRole(const QString& symbolName) const;

    // The strip's help tips: the delay (ms), whether one shows, and where
    // its window goes on the screen (top-left corner).
    Q_INVOKABLE int helpTipDelay() const;
    Q_INVOKABLE bool helpTipShows(bool hovered, bool hasText, bool stripShown, bool stripInteractive,
                                  bool delayElapsed) const;
    Q_INVOKABLE QPointF helpTipPosition(const QRectF& anchor, double tipWidth, double tipHeight,
                                        const QRectF& screen) const;

    // The width content sized by its content is laid out at: its ideal
    // width capped by `maximumWidth`, at least one point.
    Q_INVOKABLE double naturalLayoutWidth(double idealWidth, double maximumWidth) const;
    // The size a label keeps one line at in `width`: the largest whole size
    // from `largest` down to `smallest` at which it fits, in the
    // application's font at the regular weight; `smallest` when none does
    // (the label then wraps rather than losing its end).
    Q_INVOKABLE int oneLineLabelSize(const QString& label, double width, int largest, int smallest) const;

    // A scroll view's cue: below, above (the heights of its fades).
    Q_INVOKABLE QVariantMap scrollFades(double contentY, double viewHeight, double contentHeight) const;
    // The offset that shows the content's span [top, bottom] whole, clear of the fades.
    // A content's height with `room` below its last row where it scrolls anyway.
    // The width a view's content takes beside its scroll bar (ScrollCueRules).
    Q_INVOKABLE double scrollContentBesideBar(double viewWidth, bool overflows, bool heightFollowsContent) const;
    Q_INVOKABLE double scrollContentWithRoom(double contentHeight, double viewHeight, double room) const;
    // The height a view takes in `room` so its foot meets a line's end (ScrollCueRules).
    Q_INVOKABLE double scrollViewOnWholeLines(double room, double contentHeight, const QVariantList& lineEnds) const;
    // The height a list of equal rows takes so it stands on whole rows (ScrollCueRules).
    Q_INVOKABLE double scrollViewOnWholeRows(double room, int rowCount, double rowHeight, double spacing) const;
    // Where such a list may end (ScrollCueRules::endsBelowRows).
    Q_INVOKABLE QVariantList scrollEndsBelowRows(int rowCount, double rowHeight, double spacing) const;
    // Where a view over stacked blocks may end (ScrollCueRules::endsBelowBlocks);
    // `blocks` holds each block's top and bottom in turn.
    Q_INVOKABLE QVariantList scrollEndsBelowBlocks(const QVariantList& blocks) const;
    // The height a view over such blocks takes in `room` (ScrollCueRules::viewHeightOnWholeBlocks).
    Q_INVOKABLE double scrollViewOnWholeBlocks(double room, double contentHeight, const QVariantList& blocks) const;
    // A content's height with room for its end to stand above a line (ScrollCueRules).
    Q_INVOKABLE double scrollContentEndingOnLine(double contentHeight, double viewHeight,
                                                 const QVariantList& lineStarts) const;
    Q_INVOKABLE double scrollShowing(double contentY, double viewHeight, double contentHeight, double top,
                                     double bottom, bool fadesDrawn = true) const;

    static void registerType();
};

} // namespace tessory::app
