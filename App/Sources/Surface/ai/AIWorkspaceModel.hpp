#pragma once
// The AI page as its views read it, exposed as `panelModel.ai`: the header
// (back, the switch between the capabilities and the free offers pages), the
// free offers page's filters bar, rows, detail pane and directory status, all
// computed by FreeOffersPageRules from the controller's navigation and store.
// The page's own filters live here (they start empty whenever the page is
// shown); every other change goes to the controller.
//
// The offer rows are a list model keyed by offer id (`offerRows`): a choice,
// a status, a language or new offers change only the rows concerned, so the
// list keeps its rows and its scroll position. They are published on every
// refresh while the page is shown.
//
// A 60 s tick re-reads the clock while the offers page is shown, so statuses
// and the filter follow it minute by minute.
//
// GUI thread only; the controller's runtime runs on this thread.

#include "AIOffers/controller/WorkspaceAI.hpp"
#include "AIOffers/page/FreeOffersPageRules.hpp"

#include "Surface/base/KeyedListModel.hpp"

#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

class AIWorkspaceModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(bool english READ english NOTIFY changed)
    Q_PROPERTY(QString page READ page NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
    Q_PROPERTY(QVariantMap filters READ filters NOTIFY changed)
    Q_PROPERTY(QVariantList providers READ providers NOTIFY changed)
    Q_PROPERTY(QObject* offerRows READ offerRowsObject CONSTANT)
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY changed)
    Q_PROPERTY(QVariantMap alerts READ alerts NOTIFY changed)
    Q_PROPERTY(QVariantMap directory READ directory NOTIFY changed)

public:
    struct Dependencies {
        // Null: the AI page is not available.
        std::shared_ptr<WorkspaceAI> controller;
        // Opens an official page; the system's handler by default.
        std::function<void(const QString& url)> openUrl;
        // The moment in the user's locale: a date, and a date with the time;
        // by default in the time locale below, as userDateForm has it for
        // the page's language.
        std::function<std::string(OfferInstant)> formatDate;
        std::function<std::string(OfferInstant)> formatDateTime;
        // The user's time locale that the default forms write in (a POSIX
        // name such as "en_GB.UTF-8"); unset: this process's (LC_ALL, else
        // LC_TIME, else LANG), read once, at the first date written.
        std::optional<std::string> timeLocale;
        std::function<OfferInstant()> now;
        // Leaves the AI page.
        std::function<void()> back;
        // The product language, for the page's texts while it is unavailable
        // (an available page follows its controller's language).
        std::function<product::ProductLanguage()> language;
    };

    explicit AIWorkspaceModel(Dependencies dependencies, QObject* parent = nullptr);
    ~AIWorkspaceModel() override;

    bool available() const noexcept { return controller_ != nullptr; }
    // Whether the panel shows the AI page now (the shell's signal).
    void setPanelShowsPage(bool shows);
    bool panelShowsPage() const noexcept { return panelShowsPage_; }
    bool english() const;
    QString page() const;
    QVariantMap texts() const {
        ensureComputed();
        return texts_;
    }
    QVariantMap filters() const {
        ensureComputed();
        return filters_;
    }
    QVariantList providers() const {
        ensureComputed();
        return providers_;
    }
    // The rows as last published: id, identifier, title, provider, status, selected.
    QVariantList rows() const { return offerRows_.items(); }
    KeyedListModel* offerRows() noexcept { return &offerRows_; }
    QObject* offerRowsObject() noexcept { return &offerRows_; }
    QVariantMap detail() const {
        ensureComputed();
        return detail_;
    }
    QVariantMap alerts() const {
        ensureComputed();
        return alerts_;
    }
    QVariantMap directory() const {
        ensureComputed();
        return directory_;
    }

    // Re-reads the controller, the store and the clock.
    void refresh();

    Q_INVOKABLE void selectPage(const QString& page);
    Q_INVOKABLE void setPresented(bool presented);
    Q_INVOKABLE void setCredentialDraft(bool draft);
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void setSearch(const QString& text);
    Q_INVOKABLE void setProvider(const QString& raw);
    Q_INVOKABLE void setFilter(const QString& name, bool on);
    Q_INVOKABLE void clickOffer(const QString& id);
    Q_INVOKABLE void toggleFollow(const QString& id);
    Q_INVOKABLE void unfollow(const QString& id);
    Q_INVOKABLE void setClaimed(const QString& id, bool claimed);
    Q_INVOKABLE void refreshCatalog();
    Q_INVOKABLE void setNotifications(bool enabled);
    Q_INVOKABLE void setProviderAlert(const QString& raw, bool enabled);
    Q_INVOKABLE void openLink(const QString& url);
    // The width of one of the page switch's two options in a page `pageWidth`
    // wide: the switch is at most 340 wide (its options 2 apart) and leaves
    // at least 38 free on each side, where the back button sits.
    Q_INVOKABLE static double pageSwitchOptionWidth(double pageWidth);
    // Where the offers page sets its list, divider and detail in the room
    // below its filters bar (FreeOffersPageRules::bodyLayout): sideBySide,
    // then x, y, width and height of "list", "divider" and "detail". A
    // `listWidth` below 0 is none: the list keeps its ideal width.
    Q_INVOKABLE static QVariantMap offersBodyLayout(double width, double height, double listWidth = -1);
    // The offer list's selected row: the accent at 0.15.
    Q_INVOKABLE static QColor selectedRowColor();
    // The rail's AI button.
    void revealFromControls();

signals:
    void changed();

private:
    void applyRoute();
    // The moment in the dependencies' time locale, with the skeleton's fields.
    std::string userDate(OfferInstant instant, std::string_view skeleton);
    // The offers the page lists and the moment they were chosen at, worked
    // out once after each change for both the list's rows and the detail (so
    // the two agree on what shows and on each offer's status).
    struct ShownOffers {
        OfferInstant now;
        // The store's offers the choice was made from, kept alive while it
        // is held, whether or not a replacement of them has reached the page.
        std::shared_ptr<const std::vector<PublishedFreeOffer>> offers;
        std::vector<const PublishedFreeOffer*> visible;
    };
    const ShownOffers& shownOffers() const;
    void publishRows();
    void compute() const;
    void ensureComputed() const {
        if (stale_) compute();
    }

    std::shared_ptr<WorkspaceAI> controller_;
    Dependencies dependencies_;
    FreeOffersPageRules::Filters pageFilters_;
    QTimer tick_;
    bool presented_ = false;
    // The shell's signal that the page shows in the settled or incoming
    // control centre (a page left loaded in a collapsed panel polls nothing).
    bool panelShowsPage_ = true;
    // Computed when a view first reads them after a change: the page's
    // dates need the locale's calendar data, which nothing else loads
    // while the page is not shown.
    mutable bool stale_ = true;
    // Points into the store's offers it holds: dropped at every refresh,
    // which each change of the store, the filters or the clock's minute brings.
    mutable std::optional<ShownOffers> shown_;
    mutable QVariantMap texts_;
    mutable QVariantMap filters_;
    mutable QVariantList providers_;
    mutable QVariantMap detail_;
    mutable QVariantMap alerts_;
    mutable QVariantMap directory_;
    KeyedListModel offerRows_;
};

} // namespace tessory::app
