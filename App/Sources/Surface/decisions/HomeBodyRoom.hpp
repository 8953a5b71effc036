#pragma once
// The height the home's body is given beyond its own: each card that lacks
// room there asks for what it lacks (the accounts grid for its readable
// tiles, an account dialog for its whole form, the planner for a card below
// its minimum), and the body takes the largest ask within the screen. An
// ask is what the body must grow by, so one asker's spare room never takes
// away another's. While the panel is open an ask only grows: the room a
// card gets is no straight function of the body's height (the planner packs
// the cards anew at each), so giving back what looks spare would hunt. An
// account dialog's ask counts only while a dialog shows, so the home gives
// back what it grew for a form once the form closes; so does the ask of the
// notice under the accounts grid (a removal's or an import's outcome), which
// makes room for the notice's lines above the command line's row while it
// shows and is asked afresh for the next notice.
// Pure value; any thread.

#include <array>
#include <cstddef>

namespace tessory::app {

class HomeBodyRoom {
public:
    enum class Asker : std::size_t { accountsGrid, accountDialog, planner, accountsNotice };

    // What an asker asks for beyond its need, so rounding never leaves it short.
    static constexpr double kMargin = 2;

    // The body's growth: the largest ask (the dialog's while one shows, the
    // notice's while it shows).
    double allowance(bool dialogShown) const noexcept;

    // The asker measured `needed` and has `has` (more than 0: it was laid
    // out) at the present allowance: below its need it asks for what it
    // lacks; otherwise its ask stays. Asks stay within `ceiling`. True when
    // the allowance changed by a point or more.
    bool ask(Asker asker, double needed, double has, double ceiling, bool dialogShown) noexcept;

    // Whether a plan of the home asks for more height: its required height
    // above the planned one by more than the point a plan that fails on
    // width alone asks for, while no module other than the accounts is
    // expanded (an expansion that does not fit is refused, not grown for).
    static bool plannerAsks(double requiredHeight, double plannedHeight, bool expandsAnotherModule) noexcept;

    // Whether the accounts grid's room, measured in its card, may ask the
    // body to grow: only the room of a card at rest where the plan put it
    // with no other module expanded. A card gliding between two plans
    // passes through frames no plan gave it, and a card that another
    // module's expansion squeezed lacks room the expansion took: growing
    // for either would keep the body tall, and every card of the home with
    // it, until the panel closes.
    static bool gridAsks(bool cardAtRest, bool expandsAnotherModule) noexcept {
        return cardAtRest && !expandsAnotherModule;
    }

    // The accounts grid's notice shows, or went: a notice gone takes its ask
    // with it. True when the allowance changed by a point or more.
    bool noticeShows(bool shown, bool dialogShown) noexcept;

    // The panel closed: the home opens again at its own height.
    void reset() noexcept {
        asks_ = {};
        noticeShown_ = false;
    }

private:
    std::array<double, 4> asks_{};
    bool noticeShown_ = false;
};

} // namespace tessory::app
