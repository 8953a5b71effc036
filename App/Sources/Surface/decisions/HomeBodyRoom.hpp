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
#include <functional>
#include <optional>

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

    // The asker measured, in the home's final layout, that the body must
    // grow by `allowance` (its need with the margin, in whole points): its
    // ask becomes that, or stays where it was larger. Measured again, the
    // same lack asks the same, however often and from whichever frame it
    // was measured. Asks stay within `ceiling`. True when the allowance
    // changed by a point or more.
    bool askFor(Asker asker, double allowance, double ceiling, bool dialogShown) noexcept;

    // The least whole allowance within `ceiling` at which the home's final
    // layout gives an asker what it needs (`holds`); the ceiling where no
    // allowance does. Each probe lays the home out at its full size grown
    // by that allowance, so the answer is the same whatever frame the
    // asker stood in when it measured.
    static double leastAllowance(double ceiling, const std::function<bool(double allowance)>& holds);

    // The accounts grid's room as it was measured in its card: the room
    // under the header (with the notice's lines) and the card's drawn size.
    struct GridMeasure {
        double room = 0;
        double cardWidth = 0;
        double cardHeight = 0;
    };
    // The card the accounts get in the home's final layout with the body
    // grown by an allowance (none: the accounts have no card there).
    struct CardSize {
        double width = 0;
        double height = 0;
    };
    using FinalCard = std::function<std::optional<CardSize>(double allowance)>;

    // The allowance the grid needs, `needed` high, in the home's final
    // layout. The card's chrome (its header, paddings and the command
    // line's band) keeps the height it was measured with, and the room
    // follows the card's height point for point; the card the final layout
    // gives at each allowance tells how high it will be. None when the
    // measure says nothing of that layout: nothing laid out, or a card of
    // another width (a page made anew, laid out 420 or 760 wide before it
    // had its size), where the header breaks its lines elsewhere. At
    // `presentAllowance` the final card's width is judged.
    static std::optional<double> gridAllowance(const GridMeasure& measure, double needed, double presentAllowance,
                                               double ceiling, const FinalCard& finalCard);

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

    // The home is laid out at another width (the preferred width, or the
    // screen's): the cards are packed anew, so what they asked for in the
    // old layout goes, and they ask again in the new one. A dialog's ask
    // stays while it shows: it is measured afresh while its form is open.
    void layoutChanged() noexcept {
        asks_[static_cast<std::size_t>(Asker::accountsGrid)] = 0;
        asks_[static_cast<std::size_t>(Asker::planner)] = 0;
        asks_[static_cast<std::size_t>(Asker::accountsNotice)] = 0;
    }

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
