#pragma once
// What the friends page shows for one account state: the send row, the four
// sections (friends, incoming and outgoing requests, blocked users) with
// their rows and buttons in the chosen language, the feedback below them and
// the removal question while one is asked. The view draws it and calls back
// with a section, a row and an action; it decides nothing. Pure; any thread.

#include "TessoryUserAccounts/state/UserAccountState.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

enum class FriendsPageAction { none, send, refresh, remove, block, accept, decline, cancelRequest, unblock };

std::string_view toString(FriendsPageAction action) noexcept;
FriendsPageAction friendsPageAction(std::string_view name) noexcept;

struct FriendsPageButton {
    std::string text;
    FriendsPageAction action = FriendsPageAction::none;
    bool destructive = false;

    friend bool operator==(const FriendsPageButton&, const FriendsPageButton&) = default;
};

struct FriendsPageRow {
    std::string key; // the record's id, or a blocked user's public id
    std::string displayName;
    std::string publicID;
    std::vector<FriendsPageButton> buttons;

    friend bool operator==(const FriendsPageRow&, const FriendsPageRow&) = default;
};

struct FriendsPageSection {
    enum class Kind { friends, incoming, outgoing, blocked };
    Kind kind = Kind::friends;
    std::string title;
    std::optional<std::string> emptyText; // shown in place of rows
    bool enabled = true; // every row button of the section
    std::vector<FriendsPageRow> rows;

    friend bool operator==(const FriendsPageSection&, const FriendsPageSection&) = default;
};

struct FriendsRemovalQuestion {
    std::string title;
    std::string confirm; // destructive
    std::string cancel;

    friend bool operator==(const FriendsRemovalQuestion&, const FriendsRemovalQuestion&) = default;
};

struct FriendsPageInputs {
    bool english = false;
    std::string targetID{}; // the ID field's text as typed
    bool confirmingRemoval = false;
};

struct FriendsPageContent {
    std::string idPlaceholder;
    std::string sendLabel;
    bool sendEnabled = false;
    std::string refreshLabel; // the icon button's accessible name and help
    std::vector<FriendsPageSection> sections;
    std::vector<std::string> feedback; // the account's error, then the operation's
    std::optional<FriendsRemovalQuestion> removal;

    friend bool operator==(const FriendsPageContent&, const FriendsPageContent&) = default;
};

namespace FriendsPage {

// Whether the friends content is shown for the state; otherwise the account
// page is (the sign-in form, or the request to check the session again).
bool shown(const useraccounts::UserAccountState& state);

FriendsPageContent content(const useraccounts::UserAccountState& state, const FriendsPageInputs& inputs);

// Whether a row's label and buttons fit side by side in the width; else the
// buttons go under the label.
bool fitsWide(double available, double labelWidth, double buttonsWidth);

} // namespace FriendsPage

} // namespace tessory::app
