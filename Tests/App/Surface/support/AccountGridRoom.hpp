#pragma once
// A test's screen for the accounts grid: the model works the grid's width out
// of the room the display gives the panel and of the page shown (its account
// grid width), so a test that wants a grid of a given width gives the model
// the display on which the grid is that wide, instead of telling the grid.

#include "Surface/model/PreviewSurfaceModel.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tessory::testing {

// Gives `model` the display's available width on which its account grid is
// `width` points wide on the page it shows now (the grid's width only grows
// with the display's), with `height` points of available height.
inline void giveAccountGridWidth(app::PreviewSurfaceModel& model, double width, double height = 800) {
    // On the overview the grid is the display's width less the page frame's
    // margins, exactly; elsewhere it follows the panel's width, found by
    // halving the interval.
    model.updateWorkspaceAvailableSize(width + 44 + 48 + model.workspaceNavigationGap() + 36, height);
    if (model.workspaceAccountGridWidth() != width) {
        double low = 1;
        double high = 20000;
        for (int step = 0; step < 80 && high - low > 1e-9; ++step) {
            const double middle = (low + high) / 2;
            model.updateWorkspaceAvailableSize(middle, height);
            (model.workspaceAccountGridWidth() < width ? low : high) = middle;
        }
        model.updateWorkspaceAvailableSize(high, height);
    }
    EXPECT_NEAR(model.workspaceAccountGridWidth(), width, 1e-6) << "no display gives an account grid this wide";
}

} // namespace tessory::testing
