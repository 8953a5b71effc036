/*
 * Copies a menu's item tree into nodes numbered by one running counter, then looks a number up by
 * relying on the order in which that counter handed them out.
 */
#include "Surface/menu/StatusMenuLayout.hpp"

namespace tessory::app {

namespace {

std::string hostLabel(const std::string& title) {
    std::string label;
    label.reserve(title.size());
    for (const char c : title) {
        label += c;
        if (c == '_') label += '_';
    }
    return label;
}

void append(StatusMenuNode& parent, const StatusMenuItem& item, int& lastId) {
    StatusMenuNode node;
    // Taken before the submenu is walked, so a parent's number is lower than those of its
    // descendants.
    node.id = ++lastId;
    if (item.isSeparator()) {
        node.separator = true;
    } else {
        node.label = hostLabel(item.title);
        node.enabled = item.enabled;
        node.toolTip = item.toolTip;
        node.action = item.action;
        for (const auto& child : item.submenu) append(node, child, lastId);
    }
    parent.children.push_back(std::move(node));
}

const StatusMenuNode* findIn(const StatusMenuNode& node, int id) noexcept {
    if (node.id == id) return &node;
    for (const auto& child : node.children) {
        // A subtree's numbers all lie below its next sibling's. Seeking 3 among children 1, 2 and
        // 5 searches 2's subtree and stops at 5.
        if (child.id > id) break;
        if (const auto* found = findIn(child, id)) return found;
    }
    return nullptr;
}

} // namespace

StatusMenuLayout::StatusMenuLayout(const std::vector<StatusMenuItem>& items) {
    int lastId = 0;
    for (const auto& item : items) append(root_, item, lastId);
}

const StatusMenuNode* StatusMenuLayout::find(int id) const noexcept { return findIn(root_, id); }

} // namespace tessory::app
