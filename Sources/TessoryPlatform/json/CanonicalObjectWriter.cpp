/*
 * Collects one object's members as encoded values in a shared buffer, then joins them in key
 * order. Each add method notes where its value starts, appends the encoded bytes and notes where
 * they end, so sorting moves only small records, never the values. Adding "b" as the text x and
 * then "a" as true leaves `"x"true` in the buffer, with ranges 0..3 and 3..7, and appendTo()
 * writes `{"a":true,"b":"x"}`.
 */
#include "TessoryPlatform/json/CanonicalObjectWriter.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace tessory::platform {

namespace {

template <class Integer>
void appendInteger(std::string& out, Integer value) {
    // The longest 64-bit results, such as -9223372036854775808, take 20 characters, so the
    // conversion cannot run out of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

} // namespace

CanonicalObjectWriter::CanonicalObjectWriter(const CanonicalJsonOptions& options) : options_(options) {
    members_.reserve(16);
}

// Positions are kept as offsets because values_ may reallocate as it grows. The end stays 0 until
// end() fills it in.
void CanonicalObjectWriter::begin(std::string_view key) { members_.push_back({key, values_.size(), 0}); }

// Closes the member added last, so each begin() needs its end() before another begin().
void CanonicalObjectWriter::end() { members_.back().end = values_.size(); }

void CanonicalObjectWriter::text(std::string_view key, std::string_view value) {
    begin(key);
    appendJsonString(values_, value, options_.escapeSlashes);
    end();
}

void CanonicalObjectWriter::boolean(std::string_view key, bool value) {
    begin(key);
    values_.append(value ? "true" : "false");
    end();
}

void CanonicalObjectWriter::integer(std::string_view key, std::int64_t value) {
    begin(key);
    appendInteger(values_, value);
    end();
}

void CanonicalObjectWriter::unsignedInteger(std::string_view key, std::uint64_t value) {
    begin(key);
    appendInteger(values_, value);
    end();
}

void CanonicalObjectWriter::number(std::string_view key, double value) {
    begin(key);
    appendJsonDouble(values_, value);
    end();
}

void CanonicalObjectWriter::json(std::string_view key, const nlohmann::json& value) {
    begin(key);
    appendCanonicalJson(values_, value, options_);
    end();
}

void CanonicalObjectWriter::json(std::string_view key, const nlohmann::ordered_json& value) {
    begin(key);
    appendCanonicalJson(values_, value, options_);
    end();
}

// The bytes are copied unparsed: key order inside a nested value is settled by whoever made it.
void CanonicalObjectWriter::canonical(std::string_view key, std::string_view value) {
    begin(key);
    values_.append(value);
    end();
}

void CanonicalObjectWriter::appendTo(std::string& out) const {
    // Sorting pointers leaves members_ as it was, so this const method can run again, also after
    // further adds.
    std::vector<const Member*> order;
    order.reserve(members_.size());
    for (const auto& member : members_) order.push_back(&member);
    if (options_.keyOrder != JsonKeyOrder::asGiven) {
        const auto keyOrder = options_.keyOrder;
        std::sort(order.begin(), order.end(), [keyOrder](const Member* left, const Member* right) {
            return jsonKeyLess(left->key, right->key, keyOrder);
        });
    }
    // Both sorted orders put equal keys side by side; given order is checked pair by pair.
    const bool sorted = options_.keyOrder != JsonKeyOrder::asGiven;
    // Runs before `out` is touched. Keys are compared exactly, so "A" and "a" are distinct even
    // under caseInsensitive. Given order costs quadratic time: 16 members take 120 comparisons.
    for (std::size_t index = 1; index < order.size(); ++index) {
        for (std::size_t other = sorted ? index - 1 : 0; other < index; ++other) {
            if (order[other]->key == order[index]->key) {
                throw std::logic_error("CanonicalObjectWriter: a key was added twice");
            }
        }
    }
    const std::size_t sizeOnEntry = out.size();
    try {
        out.push_back('{');
        bool first = true;
        for (const Member* member : order) {
            if (!first) out.push_back(',');
            first = false;
            appendJsonString(out, member->key, options_.escapeSlashes);
            out.push_back(':');
            out.append(values_, member->begin, member->end - member->begin);
        }
        out.push_back('}');
    } catch (...) {
        // Keys are first encoded here, so one with invalid UTF-8 throws midway, and the partial
        // object is cut off again.
        out.resize(sizeOnEntry);
        throw;
    }
}

} // namespace tessory::platform
