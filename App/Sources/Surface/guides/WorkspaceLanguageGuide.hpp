#pragma once
// The language guide's callout beside the language button: where it stands,
// when it may appear and what each of its buttons leaves behind. It shows
// only while the workspace is fully expanded and the button lies at least
// 214 points from the left edge, at most once an hour (from the moment it
// last appeared), never again after "Don't show again", and not within an
// hour of "Got it".
//
// `State` is the view's state; `waitSeconds` is the waiting task's one
// decision, so the host's timer only sleeps for what it says. Pure values;
// main thread.

#include "TessoryPlatform/base/JsonDate.hpp"

#include <optional>

namespace tessory::app {

class WorkspaceLanguageGuide {
public:
    WorkspaceLanguageGuide() = delete;

    static constexpr double kMinimumAnchorX = 214;
    static constexpr double kMaximumWidth = 272;
    static constexpr double kRetryInterval = 3600;

    struct Anchor {
        double x = 0, y = 0, width = 0, height = 0;
    };
    struct Point {
        double x = 0, y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };

    // The callout's whole width (bubble and pointer).
    static double width(const Anchor& anchor) noexcept;
    static bool eligible(bool enabled, bool workspaceFullyExpanded, const Anchor& anchor) noexcept;
    // The callout's centre: its pointer's tip 3 points left of the button,
    // level with the button's middle.
    static Point center(const Anchor& anchor) noexcept;

    struct Box {
        double x = 0, y = 0, width = 0, height = 0;
    };
    // How a card stands clear of the callout drawn over its top (`callout`,
    // in the same coordinates as `card`), so the callout hides none of its
    // words: where the callout covers a third of the card's width or more,
    // the card's content starts `gap` under the callout's foot (`top`, from
    // the card's top), provided the card keeps `leastRoom` under it for its
    // content. A card too short for that keeps its content where it is,
    // under the opaque callout (moved under it, it would be squeezed off its
    // own ground, and its corner's actions stood inside its body): `covered`
    // says how far down from the card's top the callout reaches (with
    // `gap`), so the card leaves out what lies wholly under it (its corner's
    // actions) and a body lays its words in the rest. Where the callout only
    // reaches into the card's trailing corner, the corner's actions keep
    // `trailing` clear of the card's trailing edge, ending `gap` before the
    // callout. Nothing where the callout lies beside the card.
    struct Clearance {
        double top = 0;
        double trailing = 0;
        double covered = 0;
        friend bool operator==(const Clearance&, const Clearance&) = default;
    };
    static Clearance clearance(const Box& card, const Box& callout, double gap, double leastRoom) noexcept;
    // Whether a card whose content moved under the callout leaves out the
    // strip its corner's actions stand in (`strip` high, the place the
    // callout stands over): only where the `room` left under the strip holds
    // no whole row of its list (`row` high) and the room with the strip does.
    // The actions come back as the callout goes; rows cut across never show.
    static bool cornerStripGivesWay(double room, double strip, double row) noexcept;

    struct State {
        bool isPresented = false;
        bool hasRecordedPresentation = false;
        std::optional<platform::SwiftDate> retryAfter;
    };

    // Seconds to sleep before showing (0: show now); nothing: never (the
    // guide is off). `delay` is the preferences' answer for `now`.
    static std::optional<double> waitSeconds(std::optional<double> delay, const State& state,
                                             platform::SwiftDate now) noexcept;
    // "Got it": hidden, and not again within the hour.
    static void acknowledge(State& state, platform::SwiftDate now) noexcept;
};

} // namespace tessory::app
