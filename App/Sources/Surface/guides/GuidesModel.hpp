#pragma once
// The guides as their views read them (`panelModel.guides`): the permission
// guide's rows and playback block, and the language guide's callout (where
// it stands, whether it shows, its texts) with its waiting timer. Also the
// Codex monitor frame's outline for a size, as a path the views draw.
//
// The permission rows follow the enabled modules and what this system's
// capabilities report; the language guide reads and writes its two defaults
// (disabled, last shown). Without defaults nothing is remembered.
// GUI thread only; the panel model must outlive it.

#include "Surface/guides/WorkspacePermissionGuide.hpp"

#include <QDBusConnection>
#include <QObject>
#include <QRectF>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tessory::platform {
class UserDefaults;
}

namespace tessory::app {

class PreviewSurfaceModel;

class GuidesModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList permissionRows READ permissionRows NOTIFY rowsChanged)
    // The page's blocks in order: row keys, "" for the playback reading's block.
    Q_PROPERTY(QStringList permissionOrder READ permissionOrder NOTIFY rowsChanged)
    Q_PROPERTY(QVariantMap permissionTexts READ permissionTexts NOTIFY changed)
    Q_PROPERTY(bool showsPlaybackBlock READ showsPlaybackBlock NOTIFY changed)
    Q_PROPERTY(QString playbackStatus READ playbackStatus NOTIFY changed)
    Q_PROPERTY(bool requestInFlight READ requestInFlight NOTIFY changed)
    Q_PROPERTY(bool languageGuideShown READ languageGuideShown NOTIFY changed)
    Q_PROPERTY(double languageGuideWidth READ languageGuideWidth NOTIFY changed)
    Q_PROPERTY(double languageGuideCenterX READ languageGuideCenterX NOTIFY changed)
    Q_PROPERTY(double languageGuideCenterY READ languageGuideCenterY NOTIFY changed)
    Q_PROPERTY(QVariantMap languageGuideTexts READ languageGuideTexts NOTIFY changed)
    // Where the callout is drawn while it shows, in the window's coordinates
    // (empty while it hides), as its view reports it.
    Q_PROPERTY(QRectF languageGuideDrawnBox READ languageGuideDrawnBox NOTIFY languageGuideDrawnBoxChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    // Whether the callout's last showing or hiding fades: its own buttons and
    // its waiting fade it, a hiding because it may no longer show does not.
    // Announced before the showing it applies to, so the fade knows first.
    Q_PROPERTY(bool languageGuideAnimates READ languageGuideAnimates NOTIFY languageGuideAnimatesChanged)

public:
    struct Dependencies {
        // May be null: nothing is remembered.
        std::shared_ptr<platform::UserDefaults> defaults;
        WorkspaceNativeCapabilities capabilities = WorkspaceNativeCapabilities::platformDefault();
        // Asks whether a media player is on the session bus without waiting
        // for the answer, which comes on the main thread and never once
        // `context` is gone (none: the bus is unreachable). Empty: no bus.
        std::function<void(QObject* context, std::function<void(std::optional<bool>)> answer)> playerRunning;
        // What the notes module found of its folder, asked when the page is
        // shown. Empty: nothing known, the row offers "Allow".
        std::function<WorkspacePermissionGuide::NotesAccess()> notesAccess;
        // Reads the notes folder again for the row's "Allow"/"Retry" and
        // answers what it found once that read ended, on the main thread and
        // never once `context` is gone. Empty: answered at once from
        // `notesAccess`.
        std::function<void(QObject* context, std::function<void(WorkspacePermissionGuide::NotesAccess)> answer)>
            recheckNotes;
        // Now, in seconds since 2001-01-01 UTC; empty: the system's wall clock.
        std::function<double()> now;
        // Returns from the guide ("Done").
        std::function<void()> finishPermissions;
        // The panel's permission request, raised while the playback
        // reading's or the notes folder's question waits (false: refused, a
        // request already runs or an update holds the lock) and lowered once
        // it is answered, so the update installation and the quit see it.
        // Empty: only the guide's own controls follow the question.
        std::function<bool()> beginPermissionRequest;
        std::function<void()> endPermissionRequest;
    };

    GuidesModel(PreviewSurfaceModel& model, Dependencies dependencies, QObject* parent = nullptr);
    ~GuidesModel() override;

    QVariantList permissionRows() const;
    QStringList permissionOrder() const;
    QVariantMap permissionTexts() const;
    bool showsPlaybackBlock() const;
    QString playbackStatus() const;
    bool requestInFlight() const;
    bool languageGuideShown() const;
    double languageGuideWidth() const;
    double languageGuideCenterX() const;
    double languageGuideCenterY() const;
    QVariantMap languageGuideTexts() const;
    QRectF languageGuideDrawnBox() const;
    bool reduceMotion() const;
    bool languageGuideAnimates() const;

    // The permission page was shown.
    Q_INVOKABLE void openPermissions();
    Q_INVOKABLE void allowPermission(const QString& key);
    Q_INVOKABLE void declinePermission(const QString& key);
    Q_INVOKABLE void allowPlaybackReading();
    Q_INVOKABLE void finishPermissions();

    // The host's anchor (the language button's frame in the guide's space)
    // and whether it allows the guide now.
    Q_INVOKABLE void setLanguageGuideAnchor(double x, double y, double width, double height, bool enabled);
    // The callout came into view: the moment it appeared is recorded once.
    Q_INVOKABLE void languageGuideAppeared();
    Q_INVOKABLE void setLanguageGuideDrawnBox(const QRectF& box);
    // How a card drawn at `card` (window coordinates), which needs
    // `leastRoom` for its content, stands clear of the callout while it
    // shows: {"top", "trailing", "covered"} (WorkspaceLanguageGuide::clearance).
    Q_INVOKABLE QVariantMap clearanceUnderLanguageGuide(const QRectF& card, double leastRoom) const;
    // Whether a moved card's corner strip gives way to its list's one whole
    // row (WorkspaceLanguageGuide::cornerStripGivesWay).
    Q_INVOKABLE bool cornerStripGivesWayUnderLanguageGuide(double room, double strip, double row) const;
    Q_INVOKABLE void acknowledgeLanguageGuide();
    Q_INVOKABLE void disableLanguageGuide();

    // The outline of the Codex monitor frame for a size, as SVG path data.
    Q_INVOKABLE QString monitorFramePath(double width, double height) const;

    // The panel changed (modules, expansion, language).
    void refresh();

    // Whether a media player is on the bus, asked without blocking: the
    // answer comes on `context`'s thread, never after `context` is gone.
    static void askMediaPlayerRunning(const QDBusConnection& bus, QObject* context,
                                      std::function<void(std::optional<bool>)> answer);

signals:
    // Only when the rows differ, so the page's rows are not rebuilt as the
    // panel moves.
    void rowsChanged();
    void changed();
    void languageGuideAnimatesChanged();
    void languageGuideDrawnBoxChanged();

private:
    struct LanguageGuide;

    bool english() const;
    double now() const;
    bool eligible() const;
    // The waiting task: shows now or sleeps for what the rules say.
    void scheduleLanguageGuide();
    void setLanguageGuideAnimates(bool animates);
    QVariantList computeRows() const;
    // Takes the rows and the values the views read; announces what changed.
    void publish();

    PreviewSurfaceModel& model_;
    Dependencies dependencies_;
    std::unique_ptr<WorkspacePermissionGuide> permissions_;
    // A question is out (the playback reading's on the bus, the notes
    // folder's read): the guide's controls are off until it is answered.
    bool asked_ = false;
    // The question holds the panel's permission request.
    bool holdsRequest_ = false;
    // Raises the panel's request for a question; false: refused.
    bool beginQuestion();
    void endQuestion();
    std::unique_ptr<LanguageGuide> language_;
    QVariantList rows_;
    QVariantList shown_;
    QTimer timer_;
    std::size_t chromeObserver_ = 0;
};

} // namespace tessory::app
