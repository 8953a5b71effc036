#pragma once
// The status menu as a desktop menu host reads it: the menu model's items
// numbered in the order they are shown (the root is 0, its items 1, 2, ...
// depth first), each with the label, state and kind the host draws. The
// numbering follows the items' positions, so two layouts of the same shape
// give every item the same number. Pure; any thread.

#include "Surface/menu/StatusMenuModel.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

struct StatusMenuNode {
    int id = 0;
    // The host's label: an underscore would mark a mnemonic, so a title's
    // own underscores are doubled.
    std::string label;
    bool enabled = true;
    bool separator = false;
    std::string toolTip;
    std::optional<StatusMenuAction> action;
    std::vector<StatusMenuNode> children;

    bool operator==(const StatusMenuNode&) const = default;
};

class StatusMenuLayout {
public:
    StatusMenuLayout() = default;
    explicit StatusMenuLayout(const std::vector<StatusMenuItem>& items);

    const StatusMenuNode& root() const noexcept { return root_; }
    // The node of that number; nothing for a number the layout lacks.
    const StatusMenuNode* find(int id) const noexcept;

    bool operator==(const StatusMenuLayout&) const = default;

private:
    StatusMenuNode root_;
};

} // namespace tessory::app
