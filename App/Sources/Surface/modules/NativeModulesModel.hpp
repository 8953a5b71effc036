#pragma once
// What the dashboard's native modules show, for QML: the pinned applications,
// the music player and the weather, each read from its controller and
// refreshed whenever the controller announces a change. The user's actions go
// to the controllers; every outcome comes back through their published state.
//
// State texts are handed over twice: `source` in the controllers' Simplified
// Chinese form, `text` in the panel's resolved language.
// A controller that is absent (a build or a test without it) shows as an
// empty module whose actions do nothing. Music and weather may come as
// factories instead: such a controller is made the first time the workspace
// needs it (the dashboard starts the module's service, which it does only
// while the card is on screen and the module enabled, or the user acts on
// the module), never by a refresh, and is kept for the model's life; until
// then the module's map is empty and nothing of it runs (no bus watch, no
// fetch). GUI thread only; the controllers and the task runner must outlive
// it.

#include "NativeModules/music/WorkspaceMusicController.hpp"
#include "NativeModules/pinned/WorkspacePinnedAppsController.hpp"
#include "NativeModules/weather/WorkspaceWeatherController.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace tessory::app {

class NativeModulesModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap apps READ apps NOTIFY appsChanged)
    Q_PROPERTY(QVariantMap music READ music NOTIFY musicChanged)
    Q_PROPERTY(QVariantMap weather READ weather NOTIFY weatherChanged)

public:
    struct Dependencies {
        std::shared_ptr<WorkspacePinnedAppsController> apps;
        std::shared_ptr<WorkspaceMusicController> music;
        std::shared_ptr<WorkspaceWeatherController> weather;
        // Used only where the controller above is not given.
        std::function<std::shared_ptr<WorkspaceMusicController>()> makeMusic;
        std::function<std::shared_ptr<WorkspaceWeatherController>()> makeWeather;
        // Starts one controller operation on the application's task runtime.
        std::function<void(platform::Task<>)> run;
        // Starts the music connection with the stop source that cancels it;
        // empty: `run`, and a connection cancelled before it started never
        // asks for access.
        std::function<void(platform::Task<>, std::stop_source)> runCancellable;
        // Wraps an operation that asks the system for access (the music
        // connection) in the workspace's one permission request at a time;
        // empty: it runs as any other operation.
        std::function<platform::Task<>(platform::Task<>)> permissionRequest;
        // Whether the music may be connected now (its module on, no utility
        // action disabled); empty: always.
        std::function<bool()> musicConnectionAllowed;
        // Whether a pinned application may be opened now (nothing holds the
        // workspace's dock); empty: always.
        std::function<bool()> appOpenAllowed;
        std::function<product::ProductLanguage()> language;
        // Opens a web page in the user's browser; empty: the desktop's.
        std::function<void(const QUrl&)> openUrl;
    };

    explicit NativeModulesModel(Dependencies dependencies, QObject* parent = nullptr);
    ~NativeModulesModel() override;

    QVariantMap apps() const { return apps_; }
    QVariantMap music() const { return music_; }
    QVariantMap weather() const { return weather_; }

    // The controllers it shows, for the dashboard that drives their services.
    const Dependencies& dependencies() const noexcept { return dependencies_; }
    // Whether the music and the weather controllers exist (given, or made).
    bool musicMade() const noexcept { return dependencies_.music != nullptr; }
    bool weatherMade() const noexcept { return dependencies_.weather != nullptr; }

    // Rebuilds all three (the language changed).
    void refresh();

    Q_INVOKABLE void openApp(const QString& id);
    Q_INVOKABLE void removeApp(const QString& id);
    Q_INVOKABLE void moveApp(const QString& id, int destination);
    Q_INVOKABLE void reloadApps();
    // A second connection cancels the first.
    Q_INVOKABLE void connectMusic();
    // Cancels a running connection (the music module went off, the
    // dashboard went away).
    void cancelMusicConnection();
    Q_INVOKABLE void toggleMusic();
    Q_INVOKABLE void skipMusic(bool forward);
    Q_INVOKABLE void refreshMusic();
    // The music detail: its search text and whether it lists the
    // recommendations (kept here, so a card's browsing entry can choose what
    // the detail opens on); "query" and "showsRecommendations" in the map.
    // Recommendations are listed only where the service has them.
    Q_INVOKABLE void setMusicBrowsing(const QString& query, bool showsRecommendations);
    // The detail appearing: its list brought up to date.
    Q_INVOKABLE void prepareMusicDetail();
    // The search field or button, the library button, the recommendation
    // button and the load-more button of the detail.
    Q_INVOKABLE void searchMusic(const QString& query);
    Q_INVOKABLE void browseMusicLibrary();
    Q_INVOKABLE void showMusicRecommendations();
    Q_INVOKABLE void loadMoreMusic();
    // A row of the list: plays it from the list it is shown in.
    Q_INVOKABLE void playMusicSong(const QString& id);
    Q_INVOKABLE void prepareWeather();
    Q_INVOKABLE void refreshWeather();
    Q_INVOKABLE void selectCity(const QString& name, double latitude, double longitude);
    // The weather's data credit: opens the service's legal page of the
    // snapshot shown; false (and nothing opened) without one.
    Q_INVOKABLE bool openWeatherAttribution();

    // The maps above, as pure functions of a controller's values (tested
    // without Qt's event loop).
    static QVariantMap appsMap(const WorkspacePinnedAppsController& controller, product::ProductLanguage language);
    static QVariantMap musicMap(const WorkspaceMusicController& controller, product::ProductLanguage language);
    // The music before its controller is made (the module's service has not
    // run yet): not connected to the platform's player, nothing playing, with
    // the prompt and the connect button of the not-connected detail, so no
    // card and no detail draws an empty face.
    static QVariantMap musicMapWithoutController(product::ProductLanguage language);
    static QVariantMap weatherMap(const WorkspaceWeatherController& controller, product::ProductLanguage language);
    static QVariantMap stateMap(const WorkspaceNativeState& state, product::ProductLanguage language);
    // The music detail's notice line: under the recommendations' title the
    // recommendation list's state, only while no song is suggested; under the
    // browsed list the module's own state. The state's "case" says what to
    // draw: a text for unavailable and failed, a small progress indicator
    // while loading, nothing when idle or ready.
    static QVariantMap musicDetailNotice(bool showsRecommendations, bool suggestedSong,
                                         const WorkspaceNativeState& recommendationState,
                                         const WorkspaceNativeState& state, product::ProductLanguage language);
    // The help of the recommendations' title: the recommendation list's
    // failure while it has one, else the title itself.
    static QString musicRecommendationHelp(const WorkspaceNativeState& recommendationState, bool hasSongs,
                                           bool personal, product::ProductLanguage language);

signals:
    void appsChanged();
    void musicChanged();
    void weatherChanged();

private:
    product::ProductLanguage language() const;
    void refreshApps();
    void refreshMusicMap();
    void refreshWeatherMap();
    void run(platform::Task<> task) const;
    // The controller, made from its factory on first use; null without one.
    WorkspaceMusicController* ensureMusic();
    WorkspaceWeatherController* ensureWeather();

    Dependencies dependencies_;
    QVariantMap apps_;
    QVariantMap music_;
    QVariantMap weather_;
    QString musicQuery_;
    bool musicShowsRecommendations_ = true;
    // The running connection's stop source; none before the first.
    std::optional<std::stop_source> musicConnection_;
    // True from a connection's start until it ends.
    std::shared_ptr<bool> musicConnectionRunning_;
};

} // namespace tessory::app
