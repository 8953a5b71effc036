#pragma once
// The daily news digest as its two views read it, exposed as `panelModel.news`:
// the settings block (`settings`: texts, enablement and the preferences'
// values) and the dashboard's news card (`card`: header, featured article,
// compact rows, hint, status line), both computed by the pure functions of
// WorkspaceNewsPresentation. What the user does goes to the controller; the
// preference writes follow the settings view's rule (refused while a refresh
// runs, clamped, stored whole, then published). `changed` is emitted only when
// what the views read changed.
//
// A typed key passes through saveKey() straight to the key store and is kept
// nowhere here; the field's text stays in the view, which empties it.
//
// GUI thread only; the panel model (which owns the controller) must outlive it.

#include "NewsDigest/controller/WorkspaceDailyNews.hpp"
#include "Surface/model/PreviewSurfaceModel.hpp"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <string>

namespace tessory::app {

class NewsModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(QVariantMap settings READ settings NOTIFY changed)
    Q_PROPERTY(QVariantMap card READ card NOTIFY changed)

public:
    struct Dependencies {
        // Opens an article's link; the system's handler by default.
        std::function<void(const QString& url)> openUrl;
        // Writes a stored date in the user's locale; the platform's ICU form by default.
        std::function<std::string(platform::SwiftDate)> formatDate;
        // The user's time locale that the default form writes in (a POSIX
        // name such as "en_GB.UTF-8"); unset: this process's (LC_ALL, else
        // LC_TIME, else LANG), read once, at the first date written.
        std::optional<std::string> timeLocale;
        // Told whether the key field holds text (the clipboard respects a
        // credential entry in progress).
        std::function<void(bool)> credentialDraftChanged;
    };

    NewsModel(PreviewSurfaceModel& model, Dependencies dependencies, QObject* parent = nullptr);
    ~NewsModel() override;

    // Reads the controller and the language again; emits `changed` when a view would differ.
    void refresh();
    // The panel model changed: reads again only when the language did.
    void modelChanged();

    bool available() const noexcept { return news_ != nullptr; }
    QVariantMap settings() const { return settings_; }
    QVariantMap card() const { return card_; }

    // The settings view shown and hidden: the key's presence is read when it
    // shows; a typed key never outlives it.
    Q_INVOKABLE void settingsShown();
    Q_INVOKABLE void settingsHidden();
    Q_INVOKABLE void setDraftEmpty(bool empty);

    Q_INVOKABLE void saveKey(const QString& typedKey);
    Q_INVOKABLE void removeKey();
    Q_INVOKABLE void testConnection();
    Q_INVOKABLE void refreshEdition();

    Q_INVOKABLE void setShowsNews(bool on);
    Q_INVOKABLE void setTopic(const QString& topic);
    Q_INVOKABLE void setRegion(const QString& region);
    Q_INVOKABLE void setSummaryLanguage(const QString& language);
    Q_INVOKABLE void setSource(const QString& source, bool on);
    Q_INVOKABLE void setAutomaticallyRefreshes(bool on);
    Q_INVOKABLE void setHour(int hour);

    // Opens the link of an article of the shown edition; any other text is ignored.
    Q_INVOKABLE void openArticle(const QString& url);

signals:
    void changed();

private:
    void write(const std::function<void(WorkspaceNewsPreferences&)>& change);
    bool english() const;

    PreviewSurfaceModel& model_;
    Dependencies dependencies_;
    WorkspaceDailyNews* news_ = nullptr;
    bool draftEmpty_ = true;
    // Moves each time a preference write left the store other than the view
    // asked, so the view's fields read the stored values again.
    int storedRevision_ = 0;
    bool shownInEnglish_ = false;
    QVariantMap settings_;
    QVariantMap card_;
};

} // namespace tessory::app
