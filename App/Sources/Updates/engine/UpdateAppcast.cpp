/*
 * Turns a feed document into update items and picks the newest one. parseAppcast passes XML events
 * to a handler that tracks the open elements and fills one item at a time; newestUpdate then ranks
 * the items with compareBuilds, which splits each build into numbers. A malformed document throws,
 * whereas an item whose build cannot be read as numbers is merely passed over in the ranking.
 */
#include "Updates/engine/UpdateAppcast.hpp"

#include "Updates/engine/UpdateEngineError.hpp"

#include "TessoryPlatform/xml/XmlEventReader.hpp"

#include <charconv>
#include <algorithm>
#include <string>
#include <vector>

namespace tessory::updates {

namespace {

using Code = UpdateEngineError::Case;

std::string trimmed(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

// The 19-digit limit keeps the value below 2^64, so 9999999999999999999 still fits. from_chars
// accepts no sign or leading space here, and the end check refuses trailing characters, as in
// "12a".
std::optional<std::uint64_t> decimal(std::string_view text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

class AppcastHandler final : public platform::XmlEventHandler {
public:
    std::vector<UpdateFeedItem> items;

    void startElement(std::string_view name) override {
        path_.emplace_back(name);
        text_.clear();
        if (name == "item" && parentIs("channel")) {
            // Tested before the new item opens, so 256 items pass and the start tag of the 257th
            // refuses the document.
            if (items.size() == kMaximumAppcastItems) throw UpdateEngineError(Code::feedMalformed);
            current_ = UpdateFeedItem{};
        } else if (current_ && name == "tessory:informationalUpdate" && parentIs("item")) {
            current_->informationOnly = true;
        }
    }

    void text(std::string_view piece, bool) override {
        // Text may come in several pieces, so the limit counts what has gathered since the last
        // tag, and it is tested before appending.
        if (text_.size() + piece.size() > kMaximumAppcastTextBytes) throw UpdateEngineError(Code::feedMalformed);
        text_.append(piece);
    }

    void endElement(std::string_view name) override {
        const std::string value = trimmed(text_);
        text_.clear();
        // Popped before the early return so the path stays in step outside items too; afterwards
        // the top is the parent, as insideOf expects.
        path_.pop_back();
        if (!current_) return;
        if (name == "item" && insideOf("channel")) {
            if (current_->version.empty()) throw UpdateEngineError(Code::feedMalformed);
            // Resolved only at the item's end, because its children may come in any order.
            if (current_->displayVersion.empty()) current_->displayVersion = current_->version;
            items.push_back(std::move(*current_));
            current_.reset();
        } else if (insideOf("item")) {
            if (name == "title") current_->title = value;
            if (name == "tessory:version") current_->version = value;
            if (name == "tessory:shortVersionString") current_->displayVersion = value;
        } else if (insideOf("tessory:archive")) {
            if (name == "tessory:url") current_->archiveURL = value;
            if (name == "tessory:edSignature") current_->archiveSignature = value;
            if (name == "tessory:length") {
                const auto length = decimal(value);
                if (!length) throw UpdateEngineError(Code::feedMalformed);
                current_->archiveLength = length;
            }
        }
    }

private:
    bool parentIs(std::string_view name) const { return path_.size() >= 2 && path_[path_.size() - 2] == name; }
    // For an element that has just ended: its parent is the top.
    bool insideOf(std::string_view name) const { return !path_.empty() && path_.back() == name; }
    std::vector<std::string> path_;
    std::string text_;
    // Holds a value only between an item's start and end tags; while it is empty, other elements
    // are ignored.
    std::optional<UpdateFeedItem> current_;
};

std::optional<std::vector<std::uint64_t>> buildParts(std::string_view build) {
    std::vector<std::uint64_t> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = build.find('.', start);
        // "2.0.1" gives 2, 0 and 1; "2." leaves an empty last part, which decimal refuses. A 17th
        // part is refused as well.
        const auto part = decimal(build.substr(start, dot == std::string_view::npos ? build.npos : dot - start));
        if (!part || parts.size() == 16) return std::nullopt;
        parts.push_back(*part);
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

} // namespace

std::vector<UpdateFeedItem> parseAppcast(platform::ByteView document) {
    AppcastHandler handler;
    try {
        platform::readXmlDocument(document, handler);
    } catch (const platform::XmlReadError&) {
        throw UpdateEngineError(Code::feedMalformed);
    }
    return std::move(handler.items);
}

std::optional<int> compareBuilds(std::string_view left, std::string_view right) {
    const auto a = buildParts(left);
    const auto b = buildParts(right);
    if (!a || !b) return std::nullopt;
    for (std::size_t index = 0; index < std::max(a->size(), b->size()); ++index) {
        // With "2" against "2.0.1" the third round compares 0 with 1 and returns -1.
        const std::uint64_t x = index < a->size() ? (*a)[index] : 0;
        const std::uint64_t y = index < b->size() ? (*b)[index] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<UpdateFeedItem> newestUpdate(const std::vector<UpdateFeedItem>& items, std::string_view installedBuild) {
    const UpdateFeedItem* newest = nullptr;
    for (const auto& item : items) {
        // An unreadable build on either side yields no value, which differs from 1, so the item is
        // skipped; an unreadable installed build therefore finds no update.
        if (compareBuilds(item.version, installedBuild) != 1) continue;
        // Strictly newer only, so the first of several equal builds wins.
        if (newest == nullptr || compareBuilds(item.version, newest->version) == 1) newest = &item;
    }
    if (newest == nullptr) return std::nullopt;
    return *newest;
}

} // namespace tessory::updates
