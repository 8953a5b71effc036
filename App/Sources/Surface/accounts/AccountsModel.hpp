#pragma once
// What the account views read: the accounts header, the saved accounts'
// cards (with their actions), the workspace page's six slots, and the add
// choice with the credential import form. Each group is rebuilt from the
// panel model and the controller state on every refresh and published (its
// change signal) only when it differs from what the views hold; the
// overview's cards are rows of a list model, each announcing only the values
// that changed on it.
//
// Every choice the views make goes through AccountPanelOperations, which
// gates it and forwards it to the controller. Texts are shown in the panel's
// language.
//
// GUI thread only; the panel model must outlive it.

#include "Surface/accounts/AccountPanelOperations.hpp"
#include "Surface/base/KeyedListModel.hpp"
#include "Surface/base/FittedTextSize.hpp"
#include "Surface/guides/WorkspaceAccountRefreshActivity.hpp"

#include <QObject>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <map>
#include <memory>
#include <optional>

namespace tessory::app {

class AccountsModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap header READ header NOTIFY headerChanged)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    Q_PROPERTY(QVariantList pageSlots READ pageSlots NOTIFY cardsChanged)
    // How the home's grid fills its room: the scale, the page's columns and
    // rows, and the pixel size of each of the tiles' texts.
    Q_PROPERTY(QVariantMap gridFit READ gridFit NOTIFY cardsChanged)
    Q_PROPERTY(QVariantMap form READ form NOTIFY formChanged)
    // Where a press put a tile's help away ({seat, x, y}: the tile's seat and
    // the pointer's place in the window; empty while no help is put away).
    // Kept here, not in the tile: a tile drawn anew under the resting
    // pointer keeps its help away until the pointer moves.
    Q_PROPERTY(QVariantMap tipDismissal READ tipDismissal NOTIFY tipDismissalChanged)
    // The accounts overview page: its header, prompts, add tile and the
    // grid's size.
    Q_PROPERTY(QVariantMap overview READ overview NOTIFY overviewChanged)
    // The overview's expandable cards, one row per saved account: a card's
    // change re-binds only what changed on that card.
    Q_PROPERTY(QObject* overviewTiles READ overviewTileObject CONSTANT)
    // The monitor faces' outlines and tubes by the key a tile names, one per
    // card size.
    Q_PROPERTY(QVariantMap overviewFaces READ overviewFaces NOTIFY overviewFacesChanged)
    // The overview's expanded card ("" for none), told before the tiles
    // take their new places, so the page eases exactly these changes.
    Q_PROPERTY(QString overviewExpandedID READ overviewExpandedID NOTIFY overviewExpansionChanged)
    // The saved sign-ins page: one row per saved account with its removal.
    Q_PROPERTY(QVariantMap savedSignIns READ savedSignIns NOTIFY savedSignInsChanged)
    // The account dialog shown in place of a page body: "removal", "import",
    // "add" or "" (none), with the removal card's texts.
    Q_PROPERTY(QVariantMap interaction READ interaction NOTIFY interactionChanged)

public:
    explicit AccountsModel(PreviewSurfaceModel& model, QObject* parent = nullptr);

    void refresh();
    // The rendered chrome moved: rebuilds only when the cards' liveness changed.
    void activityChanged();

    QVariantMap header() const { return header_; }
    QVariantList cards() const { return cards_; }
    QVariantList pageSlots() const { return slotList_; }
    QVariantMap gridFit() const { return gridFit_; }
    QVariantMap tipDismissal() const { return tipDismissal_; }
    Q_INVOKABLE void dismissTip(const QString& seat, double x, double y);
    Q_INVOKABLE void restoreTip();
    QVariantMap form() const { return form_; }
    QVariantMap overview() const { return overview_; }
    KeyedListModel* overviewTiles() noexcept { return &overviewTiles_; }
    QObject* overviewTileObject() noexcept { return &overviewTiles_; }
    QVariantMap overviewFaces() const { return overviewFaces_; }
    QString overviewExpandedID() const { return overviewExpandedID_; }
    QVariantMap savedSignIns() const { return savedSignIns_; }
    QVariantMap interaction() const { return interaction_; }
    AccountPanelOperations& operations() noexcept { return operations_; }

    Q_INVOKABLE void activate(const QString& seatID);
    Q_INVOKABLE void perform(const QString& seatID, const QString& actionID);
    Q_INVOKABLE void confirmRemoval(const QString& seatID);
    Q_INVOKABLE void cancelRemoval(const QString& seatID);
    Q_INVOKABLE void openAdd();
    Q_INVOKABLE void closeAdd();
    Q_INVOKABLE void signInWithBrowser();
    Q_INVOKABLE void openImport();
    Q_INVOKABLE void closeImport();
    Q_INVOKABLE bool submitImport(const QString& text);
    Q_INVOKABLE void importEdited(const QString& text);
    // Pastes the clipboard's plain text into the credential editor `edit`
    // over its selection, unless the editor would then hold more than one
    // batch's bytes: then nothing is inserted and the form says why. True
    // when it pasted.
    Q_INVOKABLE bool pasteCredential(QQuickItem* edit);
    // The chosen file's text ("text") or the form's file error ("error").
    Q_INVOKABLE QVariantMap readImportFile(const QUrl& file);
    Q_INVOKABLE void cancelOperation();
    Q_INVOKABLE void refreshAll();
    // The accounts overview page's "更新状态": one pass too, on its own rule.
    Q_INVOKABLE void refreshOverview();
    Q_INVOKABLE void movePage(int delta);
    // The room under the header the home's grid has, with the notice's lines
    // under the grid (0 while none shows) already taken off; the page holds
    // as many slots as fit there at a readable size. `atRest`: measured in
    // a card that stands where the plan put it, not one gliding to it.
    // `cardWidth` and `cardHeight`: the card the room was measured in, as
    // drawn then (0: not told); with them the home grows for what the grid
    // lacks in the home's final layout, not in the frame it stood in.
    Q_INVOKABLE void setGridRoom(double width, double height, double notice = 0, bool atRest = true,
                                 double cardWidth = 0, double cardHeight = 0);
    // The height an account dialog in the home's accounts card needs for
    // its whole form and the height it has: the home grows by the lack.
    // Once the dialog closes the home gives that back.
    Q_INVOKABLE void reportCardRoom(double needed, double has);
    // The account grid's views (the home's card and the card's inline
    // detail may each hold one): one appeared, whether it shows the grid
    // changed, or it went away. Each is followed by an activity that hears
    // whether its grid can be seen, which the panel's opening also changes;
    // the controller times its next read by whether any can.
    Q_INVOKABLE int gridAppeared(bool showsGrid);
    Q_INVOKABLE void gridShowsChanged(int grid, bool showsGrid);
    Q_INVOKABLE void gridDisappeared(int grid);
    // Whether the controller was last told that a grid is on screen.
    bool gridReportedVisible() const { return gridReport_ && gridReport_->visible; }
    Q_INVOKABLE void allowDiscoveredLogin();
    Q_INVOKABLE void rejectDiscoveredLogin();
    // The pool notice's button: the accounts card on its settings route.
    Q_INVOKABLE void enablePool();
    Q_INVOKABLE void openDesktopApplication();
    Q_INVOKABLE void retrySave();
    // The header's reset of the account queue's store, checked again when pressed.
    Q_INVOKABLE void resetAccountQueue();
    // The overview's recognition button: asks for the desktop reading's
    // permission, checked again when pressed.
    Q_INVOKABLE void requestGUIDisplayPermission();
    // An entry of the header's "more" menu, checked again when chosen: one
    // not offered now, or disabled, does nothing.
    Q_INVOKABLE void performMore(const QString& itemID);
    Q_INVOKABLE void closeRecoveryReview();
    Q_INVOKABLE void expandOverviewCard(const QString& seatID);
    // The pointer left the expanded card after it had been inside.
    Q_INVOKABLE void collapseOverviewCard(const QString& seatID);
    // The card the overview page is to scroll to now ("" for none), where
    // the page's scroll view stands to show it centred, and that it did.
    Q_INVOKABLE QString overviewScrollTarget() const;
    Q_INVOKABLE double overviewCentredScroll(double top, double height, double viewportHeight,
                                             double contentHeight) const;
    Q_INVOKABLE void overviewScrolled();
    Q_INVOKABLE void performExpanded(const QString& seatID, const QString& actionID);
    // Whether the pointer is over the item now; true when it cannot tell (no
    // window, hidden), so an unknown answer never collapses a card.
    Q_INVOKABLE bool containsPointer(QQuickItem* item) const;
    // The monitor face's light now: the running light's angle and flash, the
    // standby glint's flicker, the pointer light's angle.
    Q_INVOKABLE QVariantMap runningLampLight() const;
    Q_INVOKABLE double standbyFlicker(bool pulses, bool glint) const;
    // Whether a face whose lamp may move while shown moves now: only while
    // it is mounted and at least 1 % of it lies in its viewport.
    Q_INVOKABLE bool monitorFaceMoves(bool allowedWhileShown, bool mounted, const QRectF& face,
                                      const QRectF& viewport) const;
    Q_INVOKABLE double pointerLightAngle(double x, double y) const;
    // The lit core's light, stops of an angular gradient starting at 90 degrees.
    Q_INVOKABLE QVariantList coreLight(const QString& lamp, double angle) const;
    // The compact card's monitor face (outline, tube) for a square tile.
    Q_INVOKABLE QVariantMap compactMonitor(double side) const;
    // The pixel size, from `largest` down to `smallest`, at which a card's
    // one-line text fits its width (a Text's horizontal fit, measured once).
    Q_INVOKABLE int fittedPixelSize(const QString& text, double width, int largest, int smallest, int weight);
    // The header's page number in `room` points (workspaceAccountPageIndicatorPixelSize).
    Q_INVOKABLE int pageIndicatorPixelSize(const QString& text, double room, double minimumScale);
    // The condensed face ({family, style}) for a text too wide at its
    // smallest size; empty when it fits as it is.
    // A compact tile's screen inside its rim, the outline its texts keep
    // clear of by `clearance` pixels (CompactTileReadout).
    Q_INVOKABLE QVariantMap compactScreen(double side) const;
    Q_INVOKABLE QVariantMap condensedFace(const QString& text, double width, int pixelSize, int weight) const;
    // The face a word in place of the quota figure takes at `pixelSize` in
    // `width` (codexQuotaWordFace): {} for the panel's own bold, else the
    // condensed cut's family, style and weight.
    Q_INVOKABLE QVariantMap quotaWordFace(const QString& text, double width, int pixelSize) const;
    // The widths of a collapsed card's reset count and time in their line's
    // box (codexResetLineWidths): {count, time}.
    Q_INVOKABLE QVariantMap resetLineWidths(double box, double count, double time) const;
    // The expanded card's action row by the page's gates (`live`: shown in
    // the open panel; `interactive`: and admitting the pointer), the card's
    // expansion and readiness, and whether the row's parent lets icons move:
    // {open, opacity, iconMotionVisible} (CodexActionsLiveGate).
    Q_INVOKABLE QVariantMap actionsLiveGate(bool live, bool interactive, bool expanded, bool actionsReady,
                                            bool parentIconMotionVisible) const;
    // The widths of an expanded card's button columns in a row of that
    // width, from what each action's title and icon need (the actions'
    // maps, in order): see codexActionColumnWidths. Measured in the
    // application's font: GUI thread, with a GUI application.
    Q_INVOKABLE QVariantList actionColumnWidths(double rowWidth, int columns, const QVariantList& actions) const;
    Q_INVOKABLE void openAccountManagement();
    Q_INVOKABLE void openOverviewAdd();
    // The add tile's outline opacity, off or under the pointer.
    Q_INVOKABLE double addTileOutlineOpacity(bool disabled, bool hovering) const;
    // The overview header's scroll for the row's width and its texts' and
    // buttons' widths: {contentWidth, overflows} (accountOverviewHeaderScroll).
    Q_INVOKABLE QVariantMap overviewHeaderScroll(double rowWidth, double textsWidth, double buttonsWidth) const;
    // The width of the workspace card's header and command-line row: one
    // card of its grid, for the grid area's size.
    Q_INVOKABLE double chromeWidth(double width, double height, bool reservesCLI) const;
    // The header row's form for the size it is offered (a width of 0: not
    // laid out yet), whether that size still holds the command line's row,
    // and whether the accounts card is the expanded module.
    Q_INVOKABLE QVariantMap headerForm(double width, double height, bool reservesCLI, bool accountsExpanded) const;
    // Where the header's "more" menu opens, in the header's coordinates.
    Q_INVOKABLE double moreMenuX(double headerWidth, double menuWidth, double leadingRoom) const;
    // The import form's heights in `room` (editor, results, form), and the
    // least height it needs (`least`): its titles' and result lines' heights.
    Q_INVOKABLE QVariantMap importFormHeights(double room, double titles, double results) const;
    // The form's height at its own size (CredentialImportFormHeights::natural), whatever its room.
    Q_INVOKABLE double importFormNaturalHeight(double titles, double results) const;
    // The saved sign-ins page's removal: asks for the confirmation.
    Q_INVOKABLE void requestRemoval(const QString& seatID);
    // The removal card's buttons.
    Q_INVOKABLE void cancelPendingRemoval();
    Q_INVOKABLE void confirmPendingRemoval();
    // Where the page frame's account dialogs lead when the pool is off.
    Q_INVOKABLE void openPluginPage();
    bool recoveryReviewPresented() const noexcept { return operations_.recoveryReviewPresented(); }
    // Puts credential text on the clipboard marked as a secret, never in
    // the X11 selection.
    Q_INVOKABLE void copyConcealed(const QString& text);
    // Opens the file chooser without waiting for it; the chosen file's text
    // or the form's file error arrives through importFileRead.
    Q_INVOKABLE void chooseImportFile();
    // While a credential editor is open, the application never holds the
    // X11 selection.
    Q_INVOKABLE void credentialEditorOpened();
    Q_INVOKABLE void credentialEditorClosed();
    // Empties the editor's text and its undo history as it goes, with no
    // edit notice to the form, so no pasted secret outlives the editor.
    Q_INVOKABLE void wipeCredentialEditor(QQuickItem* textEdit);

signals:
    void tipDismissalChanged();
    void headerChanged();
    void cardsChanged();
    void formChanged();
    void overviewChanged();
    void overviewFacesChanged();
    void overviewExpansionChanged();
    void savedSignInsChanged();
    void interactionChanged();
    void importFileRead(const QString& text, const QString& error);

private:
    QString text(std::string_view key) const;
    bool isolated() const;
    AccountStatusRefresh statusRefresh(AccountStatusRefreshPlace place, const AccountPanelFacts& facts) const;
    void refreshStatus(AccountStatusRefreshPlace place);
    QVariantMap buildHeader(const AccountPanelFacts& facts) const;
    QVariantList buildCards(const AccountPanelFacts& facts) const;
    QVariantList buildSlots(const AccountPanelFacts& facts, const QVariantList& cards) const;
    QVariantMap buildGridFit() const;
    QVariantMap buildForm() const;
    // Every key an overview tile holds.
    static QStringList overviewTileRoles();
    struct OverviewParts {
        QVariantMap overview;
        std::vector<KeyedListModel::Row> tiles;
        QVariantMap faces;
    };
    OverviewParts buildOverview(const AccountPanelFacts& facts, const QVariantList& cards) const;
    // Publishes each part of the overview that changed.
    void publishOverview(OverviewParts&& parts);
    QVariantMap buildSavedSignIns(const AccountPanelFacts& facts) const;
    QVariantMap buildInteraction(const AccountPanelFacts& facts) const;
    // Tells the controller what the grid now counts as, when that changed.
    void reportGrid();

    PreviewSurfaceModel& model_;
    AccountPanelOperations operations_;
    QVariantMap header_;
    QVariantList cards_;
    QVariantList slotList_;
    QVariantMap gridFit_;
    QVariantMap tipDismissal_;
    QVariantMap form_;
    QVariantMap overview_;
    KeyedListModel overviewTiles_;
    // The text of the import batch that runs, until it ends.
    QString submittedImport_;
    bool submittedImportRan_ = false;
    void giveBackUnreachableImport();
    QVariantMap overviewFaces_;
    QString overviewExpandedID_;
    QVariantMap savedSignIns_;
    QVariantMap interaction_;
    SurfaceAccountActivity activity_;
    // The language texts are shown in, resolved once per rebuild.
    product::ProductLanguage language_ = product::ProductLanguage::simplifiedChinese;
    int openEditors_ = 0;
    // The editor holds more than white space; the last paste was refused
    // for its size.
    bool inputFilled_ = false;
    bool pasteRefused_ = false;
    FittedTextSize fittedText_;
    // The height of the first `maximumLines` lines of a text wrapped in
    // `width` at `pixelSize` and `weight`, as a WrappedText draws it; 0
    // without a GUI.
    double wrappedHeight(const QString& text, double width, int pixelSize, int maximumLines,
                         int weight = QFont::Normal) const;
    // The review of a held account operation replaces the grid.
    // The grid's views by the number each was given, and what the
    // controller was last told.
    struct GridView {
        bool showsGrid = false;
        bool visible = false;
        std::unique_ptr<WorkspaceAccountRefreshActivity> activity;
    };
    std::map<int, GridView> grids_;
    int nextGrid_ = 0;
    void updateGridActivities();
    std::optional<AccountGridReport> gridReport_;
    QMetaObject::Connection selectionGuard_;
};

} // namespace tessory::app
