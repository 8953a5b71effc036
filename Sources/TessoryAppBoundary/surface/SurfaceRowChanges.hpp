#pragma once
// What a new publication of a list's rows changes in the list on display, so
// that the rows kept stay where they are (their place in the scroll, the
// keyboard focus, a field being typed in) and only the rows that came or went
// are made or dropped. Rows are told apart by a key each. Pure; any thread.

#include <string>
#include <vector>

namespace tessory::boundary {

struct SurfaceRowChanges {
    // The order of the rows kept changed, no row is kept (another page is
    // shown), or a key is listed twice: the list is made anew, from its top.
    bool reset = false;
    // Indices in the rows before, highest first: each can be removed in turn.
    std::vector<int> removed;
    // Indices in the rows after, lowest first: each can be inserted in turn.
    std::vector<int> inserted;
};

// Keys told apart where rows say the same (two rows showing one address):
// each repeat of a key takes its count among the repeats, so a row keeps its
// key while the rows before it stay.
std::vector<std::string> uniqueRowKeys(std::vector<std::string> keys);

// From the row keys listed before to those listed now.
SurfaceRowChanges surfaceRowChanges(const std::vector<std::string>& before, const std::vector<std::string>& after);

} // namespace tessory::boundary
