/*
 * Turns the tray's items and the panel model's state into values the views can bind to, and passes
 * the views' actions on to the tray. Values are computed on each read; what is stored is the open
 * preview, whether its page is shown, and the last panel reading, used to tell whether an
 * announcement is due. Panel changes arrive through the chrome observer and refresh, tray changes
 * through trayChanged, and both recheck the preview before they announce anything. Changes to the
 * preview go through setPreview, which emits its signal.
 */
#include "Surface/files/FilesModel.hpp"

#include "Surface/files/FileImageProviders.hpp"
#include "Surface/files/WorkspaceFileTile.hpp"
#include "Surface/model/PreviewSurfaceModel.hpp"

#include "FileTray/presentation/SurfaceTrayPresentation.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <QFontMetricsF>

namespace tessory::app {

namespace {

using filetray::SurfaceTrayPresentation;

QString q(const std::string& text) { return QString::fromStdString(text); }

// One empty list that lives as long as the program, so the reference stays valid after the return
// and readers need no separate path for a missing tray.
const std::vector<filetray::SurfaceTrayItem>& noItems() {
    static const std::vector<filetray::SurfaceTrayItem> empty;
    return empty;
}

} // namespace

// The first reading is taken here so that the first refresh announces only a difference from it.
// It calls into model_, which must therefore stay declared before reading_.
FilesModel::FilesModel(PreviewSurfaceModel& model, Dependencies dependencies, QObject* parent)
    : QObject(parent), model_(model), dependencies_(std::move(dependencies)), reading_(panelReading()) {
    // The observer ignores the value it is handed and has refresh read the model again, because
    // the reading also covers language, lock and page, which are not taken from the chrome.
    chromeObserver_ = model_.renderedMotion().chrome().addObserver([this](const auto&) { refresh(); });
}

// The observer captures this, so it must not outlive the object.
FilesModel::~FilesModel() { model_.renderedMotion().chrome().removeObserver(chromeObserver_); }

product::ProductLanguage FilesModel::language() const { return model_.resolvedLanguage(); }

// Whatever a view value newly reads of the panel belongs in this reading too; otherwise refresh
// sees no difference and the views keep the old value.
FilesModel::PanelReading FilesModel::panelReading() const {
    return {.language = language(), .locked = locked(), .homePage = homePage(), .showsThumbnails = showsThumbnails()};
}

void FilesModel::refresh() {
    // Comes before the early return because the reading does not hold the panel's visibility as
    // such. If the panel hides while its target is another stage, showsThumbnails stays false and
    // the reading is equal, yet the preview must still be checked.
    keepPreview();
    auto now = panelReading();
    if (now == reading_) return;
    reading_ = now;
    emit changed();
}

QVariantList FilesModel::items() const {
    const auto& all = dependencies_.tray ? dependencies_.tray->items() : noItems();
    QVariantList rows;
    for (const auto& item : all) {
        // The whole list goes in with the item, so a row may depend on its neighbours; rows are
        // therefore built together and not patched one at a time.
        const auto location = SurfaceTrayPresentation::location(item, all);
        QVariantMap row;
        row.insert("id", q(item.id));
        row.insert("name", q(item.name));
        row.insert("symbol", q(item.thumbnailSymbol));
        // An item without a file still gets a row, with an empty path and hasFile false; preview
        // refuses that empty path.
        row.insert("path", item.shareURL ? q(item.shareURL->string()) : QString());
        row.insert("hasFile", item.shareURL.has_value());
        row.insert("tileEnabled", SurfaceTrayPresentation::tileEnabled(item));
        row.insert("location", location ? q(*location) : QString());
        row.insert("tooltip", q(SurfaceTrayPresentation::tooltip(item)));
        row.insert("iconSource", FileImageProviders::iconSource(item));
        row.insert("thumbnailSource", FileImageProviders::thumbnailSource(item));
        rows.push_back(row);
    }
    return rows;
}

int FilesModel::count() const { return dependencies_.tray ? static_cast<int>(dependencies_.tray->items().size()) : 0; }

// The raw state of the tray, "idle" without one. It does not look at the installation lock, so it
// can still name the hovering case while hovering() is false.
QString FilesModel::dropState() const {
    return QString::fromLatin1(filetray::caseName(
        dependencies_.tray ? dependencies_.tray->dropState().value() : filetray::SurfaceTrayDropState::Case::idle));
}

bool FilesModel::hovering() const {
    // An update that begins installing while files hover takes the highlight
    // away at once: the tray takes no drop then.
    return dependencies_.tray && dependencies_.tray->dropState().is(filetray::SurfaceTrayDropState::Case::hovering) &&
           !model_.updateInstallationLocked();
}

// Without a tray, a default drop state and the empty list stand in, so the text still comes from
// the same presentation rules; the other text getters do likewise.
QString FilesModel::statusTitle() const {
    const auto state = dependencies_.tray ? dependencies_.tray->dropState() : filetray::SurfaceTrayDropState{};
    return q(SurfaceTrayPresentation::statusTitle(state, dependencies_.tray ? dependencies_.tray->items() : noItems(),
                                                  language()));
}

QString FilesModel::statusDetail() const {
    const auto state = dependencies_.tray ? dependencies_.tray->dropState() : filetray::SurfaceTrayDropState{};
    return q(SurfaceTrayPresentation::statusDetail(state, language()));
}

QString FilesModel::accessibilitySummary() const {
    const auto state = dependencies_.tray ? dependencies_.tray->dropState() : filetray::SurfaceTrayDropState{};
    return q(SurfaceTrayPresentation::accessibilitySummary(
        state, dependencies_.tray ? dependencies_.tray->items() : noItems(), language()));
}

QString FilesModel::compactTooltip() const {
    const auto state = dependencies_.tray ? dependencies_.tray->dropState() : filetray::SurfaceTrayDropState{};
    return q(SurfaceTrayPresentation::compactTooltip(state, dependencies_.tray ? dependencies_.tray->items() : noItems(),
                                                     language()));
}

QString FilesModel::stagingTitle() const {
    return q(SurfaceTrayPresentation::stagingTitle(static_cast<std::size_t>(count()), language()));
}

QVariantMap FilesModel::labels() const {
    const auto lang = language();
    // The source text itself is the lookup key, so editing one of the literals below changes which
    // entry is looked up.
    const auto text = [lang](std::string_view source) { return q(product::ProductStrings::text(source, lang).str()); };
    QVariantMap labels;
    labels.insert("stagedFiles", text("暂存文件"));
    labels.insert("clear", text("清空"));
    // Two separately translated texts joined by a space, the action first, so the button's spoken
    // name also says what it clears.
    labels.insert("clearAccessible", text("清空") + " " + text("暂存文件"));
    labels.insert("quickLook", text("快速查看"));
    labels.insert("removeFromStaging", text("从暂存区移除"));
    labels.insert("share", text("分享"));
    labels.insert("remove", text("移除"));
    return labels;
}

double FilesModel::tileMenuRowWidth(double tileWidth, double widestLabel, double viewWidth) const {
    return WorkspaceFileTileMenu::rowWidth(tileWidth, widestLabel, viewWidth);
}

QString FilesModel::tileName(const QString& name, double width, const QFont& font) const {
    // Measures with the font the view passes in, so the breaks fit what is drawn. At a width of 80
    // the text is laid out for 79.
    const QFontMetricsF metrics(font);
    // A point short of the width, so the view's own layout of the lines,
    // which may measure a hair wider, still breaks them into two.
    return WorkspaceFileTileName::text(name, width - 1,
                                       [&metrics](QStringView text) { return metrics.horizontalAdvance(text.toString()); });
}

double FilesModel::tileHeight(double nameLine, double locationLine) const {
    const auto& all = dependencies_.tray ? dependencies_.tray->items() : noItems();
    // One item with a location line is enough to make every tile taller: with ten items of which
    // one has a location, all ten get the height with that line, and the rows stay even.
    const bool anyLocation = std::any_of(all.begin(), all.end(), [&](const auto& item) {
        return SurfaceTrayPresentation::location(item, all).has_value();
    });
    return WorkspaceFileTile::height(nameLine, locationLine, anyLocation);
}

bool FilesModel::showsThumbnails() const {
    const auto& chrome = model_.renderedMotion().chrome().value();
    // Tests the target stage and not the progress of a morph, so the answer holds steady from
    // frame to frame while target and visibility do.
    return chrome.isVisible && chrome.targetStage == boundary::SurfaceStage::controlCenter;
}

bool FilesModel::locked() const { return model_.updateInstallationLocked(); }

bool FilesModel::homePage() const { return model_.productPage() == "home"; }

void FilesModel::remove(const QString& id) {
    if (dependencies_.tray) dependencies_.tray->removeTrayItem(id.toStdString());
}

void FilesModel::clear() {
    if (dependencies_.tray) dependencies_.tray->clearTrayItems();
}

QString FilesModel::share(const QString&) const { return QStringLiteral("unavailable"); }

QString FilesModel::shareMessage(const QString& outcome) const {
    // Any other outcome gives a null string, which leaves the view with no message.
    if (outcome != QLatin1String("unavailable")) return {};
    return q(SurfaceTrayPresentation::shareAnswer(language()));
}

bool FilesModel::preview(const QString& path) {
    // An installing update holds every tap, a screen reader's press included.
    if (!dependencies_.tray || path.isEmpty() || locked()) return false;
    // Reverses the conversion items() made for the row's path, so the comparison below is between
    // like paths.
    const std::filesystem::path file(path.toStdString());
    // Only a file the tray holds: the view never names another path.
    if (!SurfaceTrayPresentation::previewStillShown(file, dependencies_.tray->items())) return false;
    // Answers true even if this file is already open, in which case setPreview emits nothing. The
    // page flag is not checked here, but the next keepPreview uses it, so the view has to report
    // its page as shown.
    setPreview(file);
    return true;
}

void FilesModel::closePreview() { setPreview(std::nullopt); }

void FilesModel::stepPreview(int delta) {
    if (!dependencies_.tray || !preview_) return;
    // The step is taken over the tray's current items, so files added or removed since the preview
    // opened count. If the result is the same file, no signal follows.
    setPreview(SurfaceTrayPresentation::previewStep(preview_, dependencies_.tray->items(), delta));
}

void FilesModel::setPreviewPageShown(bool shown) {
    // Stored before the check, since keepPreview reads the flag: when the page leaves, the preview
    // is judged with false at once.
    previewPageShown_ = shown;
    keepPreview();
}

void FilesModel::keepPreview() {
    if (!preview_) return;
    // The presentation rule answers with the preview to keep or with nothing, and setPreview
    // applies either. A missing tray counts as an empty list.
    setPreview(SurfaceTrayPresentation::previewKept(preview_, dependencies_.tray ? dependencies_.tray->items() : noItems(),
                                                    model_.renderedMotion().chrome().value().isVisible,
                                                    previewPageShown_));
}

void FilesModel::setPreview(std::optional<std::filesystem::path> preview) {
    // keepPreview comes through here on every refresh while a preview is open; without this test
    // each frame of a morph would have the views read quickLook again.
    if (preview == preview_) return;
    preview_ = std::move(preview);
    emit previewChanged();
}

QVariantMap FilesModel::quickLook() const {
    QVariantMap look;
    look.insert("shown", false);
    // Here and when the path is no longer among the preview paths, the map holds only shown =
    // false; the views must not count on the other keys.
    if (!preview_ || !dependencies_.tray) return look;
    const auto& all = dependencies_.tray->items();
    const auto paths = SurfaceTrayPresentation::previewPaths(all);
    const auto at = std::find(paths.begin(), paths.end(), *preview_);
    if (at == paths.end()) return look;
    for (const auto& item : all) {
        // An item without a file compares unequal and is skipped. The first match wins, so two
        // items with the same path show the first one's name.
        if (item.shareURL != *preview_) continue;
        look.insert("shown", true);
        look.insert("path", q(preview_->string()));
        look.insert("name", q(item.name));
        look.insert("thumbnailSource", FileImageProviders::thumbnailSource(item));
        look.insert("iconSource", FileImageProviders::iconSource(item));
        break;
    }
    // The index counts previewable paths, not tray items, and starts at zero, while the position
    // text starts at one. With three paths and the second open, index is 1, the text is "2 / 3"
    // and both directions are enabled; a single path gives "1 / 1" and neither.
    const auto index = static_cast<int>(at - paths.begin());
    look.insert("index", index);
    look.insert("count", static_cast<int>(paths.size()));
    look.insert("position", QStringLiteral("%1 / %2").arg(index + 1).arg(paths.size()));
    look.insert("previousEnabled", index > 0);
    look.insert("nextEnabled", index + 1 < static_cast<int>(paths.size()));
    const auto lang = language();
    const auto text = [lang](std::string_view source) { return q(product::ProductStrings::text(source, lang).str()); };
    look.insert("closeLabel", text("关闭"));
    look.insert("previousLabel", text("上一个"));
    look.insert("nextLabel", text("下一个"));
    return look;
}

QString FilesModel::presentation(bool compactEmptyPresentation, double offeredHeight) const {
    switch (SurfaceTrayPresentation::presentation(compactEmptyPresentation, count() > 0, offeredHeight)) {
    case filetray::SurfaceTrayEmptyPresentation::full: return QStringLiteral("full");
    case filetray::SurfaceTrayEmptyPresentation::compactWithTitle: return QStringLiteral("compactWithTitle");
    case filetray::SurfaceTrayEmptyPresentation::compactIconOnly: return QStringLiteral("compactIconOnly");
    }
    // Reached only by a value outside the named cases; the full form is the fallback.
    return QStringLiteral("full");
}

double FilesModel::rowsHeight(double nameLine, double detailLine, double room) const {
    return SurfaceTrayPresentation::filePreviewRowsHeight(dependencies_.tray ? dependencies_.tray->items() : noItems(),
                                                          nameLine, detailLine, room);
}

double FilesModel::hoverTint(bool compactEmptyPresentation) const {
    const auto state = dependencies_.tray ? dependencies_.tray->dropState() : filetray::SurfaceTrayDropState{};
    return SurfaceTrayPresentation::hoverTintOpacity(state, compactEmptyPresentation);
}

// Applies the same rule as preview() without opening anything; a missing tray or an empty path
// means no.
bool FilesModel::previewStillShown(const QString& path) const {
    if (!dependencies_.tray || path.isEmpty()) return false;
    return SurfaceTrayPresentation::previewStillShown(std::filesystem::path(path.toStdString()),
                                                      dependencies_.tray->items());
}

} // namespace tessory::app
