#pragma once
// The file tray as its views read it (`panelModel.files`): the staged files
// with their folder lines, tooltips and picture sources, the drop state and
// its texts in the panel's language, the staging page's title, whether
// thumbnails may be asked for now (only while the panel is visible at its
// expanded stage), and the user's choices: remove, clear, share and preview.
//
// The preview (the quick look of one staged file, in the panel) is the
// model's: it opens only on a file the tray holds, steps through the files
// that have one, and closes once its file leaves the tray, the panel hides
// or the files page leaves the screen.
//
// It reads the tray and the panel model and never changes either except
// through the tray's own operations. Without a tray (an isolated runtime)
// it shows an empty, idle tray and its actions do nothing.
//
// GUI thread only; the panel model and the tray must outlive it.

#include "FileTray/tray/SurfaceFileTray.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <QFont>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tessory::app {

class PreviewSurfaceModel;

class FilesModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString dropState READ dropState NOTIFY changed)
    Q_PROPERTY(bool hovering READ hovering NOTIFY changed)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
    Q_PROPERTY(QString statusDetail READ statusDetail NOTIFY changed)
    Q_PROPERTY(QString accessibilitySummary READ accessibilitySummary NOTIFY changed)
    Q_PROPERTY(QString compactTooltip READ compactTooltip NOTIFY changed)
    Q_PROPERTY(QString stagingTitle READ stagingTitle NOTIFY changed)
    Q_PROPERTY(QVariantMap labels READ labels NOTIFY changed)
    Q_PROPERTY(bool showsThumbnails READ showsThumbnails NOTIFY changed)
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(bool homePage READ homePage NOTIFY changed)
    // The preview: {shown, path, name, index, count, thumbnailSource,
    // iconSource, previousEnabled, nextEnabled}; shown false while none.
    Q_PROPERTY(QVariantMap quickLook READ quickLook NOTIFY previewChanged)

public:
    struct Dependencies {
        // Null: no tray in this runtime.
        filetray::SurfaceFileTray* tray = nullptr;
    };

    FilesModel(PreviewSurfaceModel& model, Dependencies dependencies, QObject* parent = nullptr);
    ~FilesModel() override;

    QVariantList items() const;
    int count() const;
    QString dropState() const;
    bool hovering() const;
    QString statusTitle() const;
    QString statusDetail() const;
    QString accessibilitySummary() const;
    QString compactTooltip() const;
    QString stagingTitle() const;
    QVariantMap labels() const;
    bool showsThumbnails() const;
    bool locked() const;
    bool homePage() const;

    Q_INVOKABLE void remove(const QString& id);
    Q_INVOKABLE void clear();
    // The share action's outcome ("unavailable": nothing is transferred);
    // the view keeps it and shows shareMessage(outcome), so the message
    // follows a later change of language.
    Q_INVOKABLE QString share(const QString& id) const;
    Q_INVOKABLE QString shareMessage(const QString& outcome) const;
    // The width of a row of a tile's menu, from its widest label's advance.
    Q_INVOKABLE double tileMenuRowWidth(double tileWidth, double widestLabel, double viewWidth) const;
    // The height of every tile of the page, from the heights of a line of
    // its name's and its location's fonts.
    Q_INVOKABLE double tileHeight(double nameLine, double locationLine) const;
    // A tile's name as drawn at a width in its font: on at most two lines,
    // its middle dropped for "…" where it is longer.
    Q_INVOKABLE QString tileName(const QString& name, double width, const QFont& font) const;
    // Opens the preview on a staged file (only a path the tray holds);
    // answers whether it did.
    Q_INVOKABLE bool preview(const QString& path);
    Q_INVOKABLE void closePreview();
    // Moves the preview to the next (1) or the previous (-1) file.
    Q_INVOKABLE void stepPreview(int delta);
    // The files page came onto the screen or left it.
    Q_INVOKABLE void setPreviewPageShown(bool shown);
    QVariantMap quickLook() const;
    const std::optional<std::filesystem::path>& previewPath() const noexcept { return preview_; }
    // "full", "compactWithTitle" or "compactIconOnly" for the offered height.
    Q_INVOKABLE QString presentation(bool compactEmptyPresentation, double offeredHeight) const;
    // The list's height in the room the tray leaves it (not finite: no
    // limit): whole rows, at least one.
    Q_INVOKABLE double rowsHeight(double nameLine, double detailLine, double room) const;
    Q_INVOKABLE double hoverTint(bool compactEmptyPresentation) const;
    // Whether a preview of that path may stay open.
    Q_INVOKABLE bool previewStillShown(const QString& path) const;

    // The tray changed: its list is read anew (the views then rebuild their
    // rows and tiles, which ask for their thumbnails again).
    void trayChanged() {
        keepPreview();
        emit itemsChanged();
        emit changed();
    }
    // The panel changed: the list stays as it is, and the other values are
    // announced only when what they read of the panel (stage, page,
    // language, installation lock) changed. The panel publishes on every
    // frame of a morph, and each announcement has every view of the tray
    // read all its values again.
    void refresh();

signals:
    void itemsChanged();
    void changed();
    void previewChanged();

private:
    // What the values other than the tray's own read of the panel.
    struct PanelReading {
        product::ProductLanguage language{};
        bool locked = false;
        bool homePage = false;
        bool showsThumbnails = false;
        bool operator==(const PanelReading&) const = default;
    };
    PanelReading panelReading() const;
    // Closes the preview when its file, the panel or the page went.
    void keepPreview();
    void setPreview(std::optional<std::filesystem::path> preview);
    product::ProductLanguage language() const;

    PreviewSurfaceModel& model_;
    Dependencies dependencies_;
    std::size_t chromeObserver_ = 0;
    PanelReading reading_;
    std::optional<std::filesystem::path> preview_;
    bool previewPageShown_ = false;
};

} // namespace tessory::app
