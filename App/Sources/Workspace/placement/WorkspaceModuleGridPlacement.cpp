/*
 * Computes the modules' frames, their reading order on screen and the total height. The
 * constructor first lays out the rows the layout gives; only when the expanded module has a frame
 * there does it discard that result and pack the cards again on numbered cells, row times columns
 * plus column. The second pass needs the first, since the expanded card's cell is derived from its
 * plain frame.
 */
#include "Workspace/placement/WorkspaceModuleGridPlacement.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

using foundation::WorkspaceModule;
using foundation::WorkspaceRect;

WorkspaceModuleGridPlacement::WorkspaceModuleGridPlacement(const foundation::WorkspaceLayout& layout,
                                                           const foundation::WorkspaceModuleOrder& order,
                                                           std::optional<WorkspaceModule> expandedModule) {
    const auto spanOf = [&](WorkspaceModule module) { return module == WorkspaceModule::accounts ? layout.accountSpan : 1; };
    const auto rows = layout.rows(order.modules);
    for (std::size_t rowIndex = 0; rowIndex < rows.size(); ++rowIndex) {
        const double y = static_cast<double>(rowIndex) * (layout.moduleHeight + layout.gap);
        double x = 0;
        for (auto module : rows[rowIndex]) {
            const double width = layout.width(spanOf(module));
            frames_.set(module, {x, y, width, layout.moduleHeight});
            x += width + layout.gap;
            visualOrder_.push_back(module);
        }
    }
    const auto rowCount = static_cast<double>(rows.size());
    // Gaps lie only between rows: three rows of 100 with a gap of 10 give 320.
    height_ = rows.empty() ? 0 : layout.moduleHeight * rowCount + layout.gap * (rowCount - 1);

    if (!expandedModule || !frames_.contains(*expandedModule)) return;
    // This has to be a copy, because the frames are cleared before the new ones are set.
    const auto base = *frames_.find(*expandedModule);
    const int columns = std::max(layout.columns, 1);
    const int expandedSpan = std::min(columns, 2);
    const double pitchX = layout.width(1) + layout.gap;
    const double pitchY = layout.gap + layout.moduleHeight;
    // The column is pulled left until the span fits. With 3 columns and a pitch of 110, a card at
    // x 220 stands in column 2, and a span of 2 moves it to column 1.
    const int column = std::min(columns - expandedSpan, static_cast<int>(std::round(base.minX() / pitchX)));
    const int row = static_cast<int>(std::round(base.minY() / pitchY));

    std::vector<bool> occupied;
    // Cells past the vector's end count as free, which keeps the grid open downwards and lets the
    // search below end.
    const auto isOccupied = [&](std::size_t cell) { return cell < occupied.size() && occupied[cell]; };
    const auto mark = [&](std::size_t cell) {
        if (cell >= occupied.size()) occupied.resize(cell + 1, false);
        occupied[cell] = true;
    };
    frames_.clear();
    frames_.set(*expandedModule, {column * pitchX, row * pitchY, layout.width(expandedSpan),
                                  layout.gap + 2 * layout.moduleHeight});
    for (int r = row; r <= row + 1; ++r)
        for (int c = column; c < column + expandedSpan; ++c) mark(static_cast<std::size_t>(r * columns + c));
    for (auto module : order.modules) {
        if (module == *expandedModule || frames_.contains(module)) continue;
        const int span = std::min(spanOf(module), columns);
        // With 3 columns and the expanded card on cells 0, 1, 3 and 4, a span of 2 skips cells 2
        // and 5, where it would cross the row's end, and takes 6 and 7; a later single card still
        // gets 2.
        for (std::size_t cell = 0;; ++cell) {
            const int c = static_cast<int>(cell % static_cast<std::size_t>(columns));
            const int r = static_cast<int>(cell / static_cast<std::size_t>(columns));
            if (c + span > columns) continue;
            bool free = true;
            for (int s = 0; s < span && free; ++s) free = !isOccupied(static_cast<std::size_t>(r * columns + c + s));
            if (!free) continue;
            for (int s = 0; s < span; ++s) mark(static_cast<std::size_t>(r * columns + c + s));
            frames_.set(module, {c * pitchX, r * pitchY, layout.width(span), layout.moduleHeight});
            break;
        }
    }
    visualOrder_.clear();
    for (auto module : order.modules)
        if (frames_.contains(module)) visualOrder_.push_back(module);
    // Comparing y exactly is enough, as cards starting in one row get theirs from the same product
    // of row and pitch.
    std::stable_sort(visualOrder_.begin(), visualOrder_.end(), [&](WorkspaceModule a, WorkspaceModule b) {
        const auto& fa = *frames_.find(a);
        const auto& fb = *frames_.find(b);
        if (fa.minY() != fb.minY()) return fa.minY() < fb.minY();
        return fa.minX() < fb.minX();
    });
    height_ = 0;
    for (auto module : visualOrder_) height_ = std::max(height_, frames_.find(module)->maxY());
}

} // namespace tessory::app
