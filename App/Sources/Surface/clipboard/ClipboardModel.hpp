#pragma once
// What the clipboard page reads: the rows of the history, the page's mode and
// filters, the service's status lines and notice, and which controls are
// enabled, every decision taken in C++ (ClipboardPageRules). The page's
// actions go to the service; without a service the page shows that the
// history is unavailable and its actions do nothing.
//
// The page tells the model when it is shown and hidden: a showing opens the
// list (the first one prepares the history), a hiding closes it. Each
// showing, and each time a host opens the page anew (a new
// primaryListEntryID of the service), starts in the list with empty filters.
//
// GUI thread only; the service's main queue must run its jobs on this thread.

#include "ClipboardHistory/service/ClipboardService.hpp"
#include "Surface/base/DataFolderCondition.hpp"
#include "Surface/clipboard/ClipboardPageRules.hpp"
#include "Surface/clipboard/ClipboardRowsModel.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

namespace tessory::app {

class ClipboardModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ available NOTIFY changed)
    // The language the fixed texts are shown in ("en" or "zh-Hans"): a view
    // that reads it draws its texts again when the language changes.
    Q_PROPERTY(QString language READ languageCode NOTIFY changed)
    Q_PROPERTY(bool initialized READ initialized NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString permissionStatus READ permissionStatus NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(QString captureLimitation READ captureLimitation NOTIFY changed)
    Q_PROPERTY(bool storageBlocked READ storageBlocked NOTIFY changed)
    Q_PROPERTY(QString page READ page NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool favoritesOnly READ favoritesOnly NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(bool clearConfirmation READ clearConfirmation NOTIFY changed)
    Q_PROPERTY(bool olderPage READ olderPage NOTIFY changed)
    Q_PROPERTY(bool hasNextPage READ hasNextPage NOTIFY changed)
    Q_PROPERTY(bool nextPageEnabled READ nextPageEnabled NOTIFY changed)
    Q_PROPERTY(bool controlsBusy READ controlsBusy NOTIFY changed)
    Q_PROPERTY(bool filtersEnabled READ filtersEnabled NOTIFY changed)
    Q_PROPERTY(bool automaticRequested READ automaticRequested NOTIFY changed)
    Q_PROPERTY(bool automaticOn READ automaticOn NOTIFY changed)
    Q_PROPERTY(bool automaticSwitchEnabled READ automaticSwitchEnabled NOTIFY changed)
    Q_PROPERTY(QString usedStorage READ usedStorage NOTIFY changed)
    Q_PROPERTY(QString skipped READ skipped NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The same rows for the list, which makes only those it shows.
    Q_PROPERTY(QObject* rowList READ rowList CONSTANT)
    // The home tile: rows (id, text, color, contentIdentifier,
    // copyIdentifier, savedTime), emptyStateText, rowsEnabled, copyHint,
    // copyLabel and scrollItem.
    Q_PROPERTY(QVariantMap home READ home NOTIFY changed)
    // The home tile's rows for its list, which makes only those it shows.
    Q_PROPERTY(QObject* homeRowList READ homeRowList CONSTANT)

public:
    // The service it shows; null without one.
    const clipboard::ClipboardService* service() const noexcept { return service_; }
    struct Dependencies {
        // Null: the history is unavailable here.
        clipboard::ClipboardService* service = nullptr;
        // The product language every text is shown in; Chinese without one.
        std::function<product::ProductLanguage()> language{};
        // The data folder the history is kept in, when it cannot be used:
        // the notice names it first, with why. Empty: never.
        DataFolderCheck unusableDataFolder{};
    };

    explicit ClipboardModel(Dependencies dependencies, QObject* parent = nullptr);
    ~ClipboardModel() override;

    // The product language changed: every text is drawn again in it.
    void languageChanged();
    // The service published a change (its onChange).
    void serviceChanged();

    bool available() const { return service_ != nullptr; }
    bool initialized() const;
    QString status() const;
    QString permissionStatus() const;
    QString notice() const;
    QString captureLimitation() const;
    bool storageBlocked() const { return service_ && service_->state().automaticStorageBlocked; }
    QString page() const { return QString::fromStdString(ClipboardPageRules::modeName(mode_)); }
    QString query() const { return query_; }
    bool favoritesOnly() const { return favoritesOnly_; }
    QString kind() const { return kind_; }
    bool clearConfirmation() const { return clearConfirmation_; }
    bool olderPage() const { return service_ && service_->olderPageShown(); }
    bool hasNextPage() const;
    bool nextPageEnabled() const { return ClipboardPageRules::nextPageEnabled(facts()); }
    bool controlsBusy() const { return ClipboardPageRules::controlsBusy(facts()); }
    bool filtersEnabled() const { return ClipboardPageRules::filtersEnabled(facts()); }
    bool automaticRequested() const { return facts().automaticRequested; }
    bool automaticOn() const;
    bool automaticSwitchEnabled() const;
    QString usedStorage() const;
    QString skipped() const;
    QString emptyText() const { return translated(ClipboardPageRules::emptyListText(facts())); }
    QVariantList rows() const { return rows_; }
    QObject* rowList() const { return rowList_; }
    QObject* homeRowList() const { return homeRowList_; }
    QVariantMap home() const;

    Q_INVOKABLE void setShown(bool shown);
    Q_INVOKABLE void changePage(const QString& page);
    Q_INVOKABLE void setQuery(const QString& query);
    Q_INVOKABLE void setFavoritesOnly(bool favoritesOnly);
    Q_INVOKABLE void setKind(const QString& kind);
    Q_INVOKABLE void nextPage();
    Q_INVOKABLE void returnToLatest();
    // False when the copy was refused at once (or nothing runs the history).
    Q_INVOKABLE bool copy(const QString& id);
    Q_INVOKABLE void toggleFavorite(const QString& id);
    Q_INVOKABLE void deleteItem(const QString& id);
    Q_INVOKABLE void saveCurrent();
    Q_INVOKABLE void retryStorage();
    Q_INVOKABLE void askClear();
    Q_INVOKABLE void cancelClear();
    Q_INVOKABLE void confirmClear();
    Q_INVOKABLE void setAutomatic(bool requested);
    // Return or Space on a row ("down", "repeat", "up"): answers whether the
    // key was consumed; copies on the way down when nothing runs.
    Q_INVOKABLE bool rowKey(const QString& id, int key, int modifiers, const QString& phase);
    // A row's named accessibility action (one of its `accessibleActions`):
    // the menu's favourite or delete; false for a name the row does not offer.
    Q_INVOKABLE bool rowAction(const QString& id, const QString& name);
    // A home row's buttons; the row the tile is scrolled to.
    Q_INVOKABLE void copyHome(const QString& id);
    Q_INVOKABLE void rememberHomeScrollItem(const QString& id);
    // A scroll of the home list to `offset` (rows `rowHeight` tall, `spacing`
    // apart) reports the row now at its top, or none; answers the row's
    // identifier, empty for none.
    Q_INVOKABLE QString rememberHomeScrollOffset(double offset, double rowHeight, double spacing);
    // Where the home tile's way to the page stands, in a tile `tileWidth`
    // wide, around a label `labelWidth` by `labelHeight`.
    Q_INVOKABLE QRectF homeEmptyStatePlace(double tileWidth, double labelWidth, double labelHeight) const;
    // The height of the scroll view under the header, and of the whole page,
    // for a page that fills the panel or stands embedded among settings.
    Q_INVOKABLE double scrollAreaHeight(bool fillsPanel, bool initialized, const QString& page, double contentHeight,
                                        double room) const;
    Q_INVOKABLE double pageHeight(bool fillsPanel, double panelBodyHeight, double partsHeight) const;
    // A fixed text of the page in the product language.
    Q_INVOKABLE QString text(const QString& source) const;
    QString languageCode() const;

signals:
    void changed();

private:
    ClipboardPageFacts facts() const;
    const foundation::ClipboardHistoryPreview* item(const QString& id) const;
    void resetFilters();
    // A host opened the page anew: back to the list with empty filters.
    void followPrimaryEntry();
    void search();
    void rebuildRows();
    void appendRows();
    QString translated(std::string_view source) const;
    product::ProductLanguage language() const;

    clipboard::ClipboardService* service_;
    std::function<product::ProductLanguage()> language_;
    DataFolderCheck unusableDataFolder_;
    bool shown_ = false;
    bool preparing_ = false;
    bool lastBusy_ = false;
    bool lastPreviewsAvailable_ = false;
    std::optional<platform::Uuid> primaryEntry_;
    ClipboardPageMode mode_ = ClipboardPageMode::list;
    QString query_;
    bool favoritesOnly_ = false;
    QString kind_ = QStringLiteral("all");
    bool clearConfirmation_ = false;
    QVariantList rows_;
    ClipboardRowsModel* rowList_;
    ClipboardRowsModel* homeRowList_;
};

} // namespace tessory::app
