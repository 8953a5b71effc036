/*
 * Builds a response head from single lines: `take` counts the bytes, strips the line end and then
 * decides whether the line starts a block, ends the head, continues a field or adds one. Fields go
 * straight into the vector inside `headers_`, while `places_` maps each lower-case name to its
 * index there, so a repeat is found without a scan. The two must change together, which is why
 * `startBlock` resets both.
 */
#include "TessoryPlatform/http/HttpResponseHead.hpp"

#include "TessoryPlatform/base/SecretMemory.hpp"

#include <algorithm>

namespace tessory::platform {

namespace {

std::string_view trimBlanks(std::string_view text) noexcept {
    const auto isBlank = [](char character) { return character == ' ' || character == '\t'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& character : lower) {
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
    }
    return lower;
}

// Appends to a value that may hold a credential. It grows by doubling, so a
// field repeated many times costs linear time, and each block it leaves is
// wiped first.
void appendWiping(std::string& value, std::string_view separator, std::string_view more) {
    const std::size_t needed = value.size() + separator.size() + more.size();
    if (needed > value.capacity()) {
        std::string grown;
        // Doubling sets the growth: a full 100-byte block that needs 103 bytes moves to one of at
        // least 200.
        grown.reserve(std::max(needed, 2 * value.capacity()));
        grown.append(value);
        cleanse(value);
        value.swap(grown);
    }
    value.append(separator).append(more);
}

} // namespace

int parseStatusLine(std::string_view line) noexcept {
    // The three characters after the first space are the code, so the length of the version does
    // not matter; what follows them is not checked.
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return 0;
    const auto code = line.substr(space + 1, 3);
    if (code.size() != 3 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

// `bytes_` and `tooLarge_` are left alone, because the bound covers all blocks of a transfer
// together.
void HttpResponseHead::startBlock() {
    headers_ = HttpHeaders();
    places_.clear();
    hasLastField_ = false;
    complete_ = false;
}

void HttpResponseHead::addField(std::string_view name, std::string_view value) {
    auto& fields = headers_.fields_;
    // `fields.size()` is the index a new field is about to get, so the entry is right once the
    // push below is done. For a known name `try_emplace` keeps the earlier index.
    const auto [place, added] = places_.try_emplace(lowerAscii(name), fields.size());
    if (added) {
        fields.push_back(HttpHeaders::Field{std::string(name), std::string(value)});
    } else {
        HttpHeaders::Field& field = fields[place->second];
        if (field.name != name) headers_.mergedCaseVariants_ = true;
        appendWiping(field.value, ", ", value);
    }
    lastField_ = place->second;
    hasLastField_ = true;
}

HttpResponseHead::Line HttpResponseHead::take(std::string_view line) {
    if (tooLarge_) return Line::tooLarge;
    bytes_ += line.size();
    if (bytes_ > kMaximumBytes) {
        tooLarge_ = true;
        return Line::tooLarge;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Tested before `complete_`, so that a further block can begin after the previous head has
    // ended.
    if (line.starts_with("HTTP/")) {
        status_ = parseStatusLine(line);
        startBlock();
        return Line::inHead;
    }
    if (complete_) return Line::afterHead;
    if (line.empty()) {
        complete_ = true;
        return Line::endsHead;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        // The folded text is joined by one space: "X: a" followed by "   b" gives "a b". With no
        // field read yet in this block, the line is dropped.
        if (hasLastField_) appendWiping(headers_.fields_[lastField_].value, " ", trimBlanks(line));
        return Line::inHead;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return Line::inHead;
    addField(line.substr(0, colon), trimBlanks(line.substr(colon + 1)));
    return Line::inHead;
}

} // namespace tessory::platform
