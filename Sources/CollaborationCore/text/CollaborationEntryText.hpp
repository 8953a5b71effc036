#pragma once
// How identifiers enter the collaboration values. Identifiers, digests, keys,
// tool and profile names are compared as Unicode compares them (canonically
// equivalent texts are equal), and several of them become keys; so each one
// is brought to NFC where it enters (a constructor, an operation's argument,
// a decoder) and is compared by its bytes from then on. Bytes that are not
// UTF-8 cannot be normalised and enter unchanged: they equal only themselves.
// Pure functions; any thread.

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tessory::collaboration {

std::string entryText(std::string_view text);
std::optional<std::string> optionalEntryText(const std::optional<std::string>& text);
std::set<std::string> entryTexts(const std::set<std::string>& texts);
// Whether two texts are one once they have entered.
bool sameEntryText(std::string_view left, std::string_view right);

} // namespace tessory::collaboration
