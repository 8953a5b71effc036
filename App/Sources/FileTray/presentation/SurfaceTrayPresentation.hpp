#pragma once
// What the tray's views show, decided here so that every view draws the same
// thing: the status title and detail of a drop state, the accessibility
// summary, which empty presentation fits the offered height, the height of
// the short file list, the folder line that tells two same-named files apart,
// and the staging page's title, preview list and thumbnail switch.
//
// Texts come back translated for the language (the product's text table; a
// text without an English row is shown as written). Pure functions; any
// thread.

#include "FileTray/item/SurfaceTrayItem.hpp"

#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessory::filetray {

enum class SurfaceTrayEmptyPresentation { full, compactWithTitle, compactIconOnly };

class SurfaceTrayPresentation {
public:
    SurfaceTrayPresentation() = delete;

    static std::string statusTitle(const SurfaceTrayDropState& state, const std::vector<SurfaceTrayItem>& items,
                                   product::ProductLanguage language);
    static std::string statusDetail(const SurfaceTrayDropState& state, product::ProductLanguage language);
    static std::string accessibilitySummary(const SurfaceTrayDropState& state,
                                            const std::vector<SurfaceTrayItem>& items,
                                            product::ProductLanguage language);
    // The compact presentation's help: the title over the detail.
    static std::string compactTooltip(const SurfaceTrayDropState& state, const std::vector<SurfaceTrayItem>& items,
                                      product::ProductLanguage language);

    // The compact form only for an empty tray that allows it: below 144
    // points, with the title line from 88 points.
    static SurfaceTrayEmptyPresentation presentation(bool compactEmptyPresentation, bool hasItems,
                                                     double offeredHeight) noexcept;
    // The accent tint behind the full presentation: 0.12 while hovering,
    // never when the compact form is allowed.
    static double hoverTintOpacity(const SurfaceTrayDropState& state, bool compactEmptyPresentation) noexcept;

    // The folder that holds the item's file, shown when another item has the
    // same name and this one has a file; nothing otherwise.
    static std::optional<std::string> location(const SurfaceTrayItem& item,
                                               const std::vector<SurfaceTrayItem>& items);
    // The list shows the first three rows; a row with a folder line is two
    // lines high. Line heights are the fonts' bounding heights.
    static double filePreviewRowsHeight(const std::vector<SurfaceTrayItem>& items, double nameLine,
                                        double detailLine) noexcept;
    // The list in the room a card leaves it between the header and the
    // status lines: those rows where they fit, else as many whole rows from
    // the first as fit (at least one), the rest scrolled to. A room that is
    // not finite holds them all.
    static double filePreviewRowsHeight(const std::vector<SurfaceTrayItem>& items, double nameLine,
                                        double detailLine, double room) noexcept;
    // The path of the item's file, or its name without one.
    static std::string tooltip(const SurfaceTrayItem& item);
    // A staging tile opens its file's quick look: without a file it is off
    // (its menu still removes and shares).
    static bool tileEnabled(const SurfaceTrayItem& item) noexcept;

    // The staging page's header title: "Staged files · 3".
    static std::string stagingTitle(std::size_t count, product::ProductLanguage language);
    // The files a preview can move through, in tray order.
    static std::vector<std::filesystem::path> previewPaths(const std::vector<SurfaceTrayItem>& items);
    // A preview stays open only on a file still in the list.
    static bool previewStillShown(const std::optional<std::filesystem::path>& preview,
                                  const std::vector<SurfaceTrayItem>& items);
    // The file the preview shows after a step of `delta` through the files
    // it can move through, stopping at the first and the last; nothing when
    // the shown file is no longer among them.
    static std::optional<std::filesystem::path> previewStep(const std::optional<std::filesystem::path>& preview,
                                                            const std::vector<SurfaceTrayItem>& items, int delta);
    // What the preview still shows: nothing once its file left the list, the
    // panel is hidden or the page has left the screen.
    static std::optional<std::filesystem::path> previewKept(const std::optional<std::filesystem::path>& preview,
                                                            const std::vector<SurfaceTrayItem>& items,
                                                            bool panelVisible, bool pageShown);
    // The text the share action answers, whatever the item.
    static std::string shareAnswer(product::ProductLanguage language);
};

} // namespace tessory::filetray
