/*
 * Stores header fields in a vector searched linearly, every lookup going through `find` and its
 * ASCII case folding. `add` merges into the field `find` returns, `set` swaps in a new value, and
 * both append a field when there is none, so names stay unique. Where a value is replaced or
 * dropped, `cleanse` runs on it first, since freeing a string leaves its bytes in memory.
 */
#include "TessoryPlatform/http/HttpHeaders.hpp"

#include "TessoryPlatform/base/SecretMemory.hpp"

#include <algorithm>

namespace tessory::platform {

namespace {

char lowerAscii(char character) noexcept {
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
}

} // namespace

bool equalsIgnoringAsciiCase(std::string_view left, std::string_view right) noexcept {
    return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
               return lowerAscii(a) == lowerAscii(b);
           });
}

HttpHeaders::HttpHeaders(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
    for (const auto& [name, value] : fields) add(name, value);
}

HttpHeaders::Field* HttpHeaders::find(std::string_view name) {
    const auto found = std::find_if(fields_.begin(), fields_.end(),
                                    [&](const Field& field) { return equalsIgnoringAsciiCase(field.name, name); });
    return found == fields_.end() ? nullptr : &*found;
}

const HttpHeaders::Field* HttpHeaders::find(std::string_view name) const {
    return const_cast<HttpHeaders*>(this)->find(name);
}

void HttpHeaders::add(std::string_view name, std::string_view value) {
    if (Field* field = find(name)) {
        if (field->name != name) mergedCaseVariants_ = true;
        // Joined in a new block: growing in place would release the old one unwiped.
        std::string joined;
        joined.reserve(field->value.size() + 2 + value.size());
        joined.append(field->value).append(", ").append(value);
        cleanse(field->value);
        field->value.swap(joined);
        return;
    }
    fields_.push_back(Field{std::string(name), std::string(value)});
}

void HttpHeaders::set(std::string_view name, std::string_view value) {
    if (Field* field = find(name)) {
        // The copy is made before the wipe, so `value` may view the field's own text, and a failed
        // allocation leaves the old value in place. After the swap `replaced` holds the wiped
        // string and frees it on return.
        std::string replaced(value);
        cleanse(field->value);
        field->value.swap(replaced);
        return;
    }
    fields_.push_back(Field{std::string(name), std::string(value)});
}

void HttpHeaders::remove(std::string_view name) {
    // Wiping comes before the erase: `erase_if` moves later fields over the removed ones, and the
    // old buffers would then be out of reach.
    for (auto& field : fields_) {
        if (equalsIgnoringAsciiCase(field.name, name)) cleanse(field.value);
    }
    std::erase_if(fields_, [&](const Field& field) { return equalsIgnoringAsciiCase(field.name, name); });
}

HttpHeaders& HttpHeaders::operator=(const HttpHeaders& other) {
    if (this != &other) {
        // Copied before the wipe, so an allocation that throws leaves this object as it was; the
        // swap then hands the wiped fields to `copied` for release.
        auto copied = other.fields_;
        wipeValues();
        fields_.swap(copied);
        mergedCaseVariants_ = other.mergedCaseVariants_;
    }
    return *this;
}

HttpHeaders& HttpHeaders::operator=(HttpHeaders&& other) noexcept {
    if (this != &other) {
        wipeValues();
        fields_ = std::move(other.fields_);
        // A moved-from vector is only promised to be valid, so it is cleared to leave `other`
        // surely empty.
        other.fields_.clear();
        mergedCaseVariants_ = other.mergedCaseVariants_;
    }
    return *this;
}

HttpHeaders::~HttpHeaders() { wipeValues(); }

void HttpHeaders::wipeValues() noexcept {
    for (auto& field : fields_) cleanse(field.value);
}

std::optional<std::string> HttpHeaders::value(std::string_view name) const {
    if (const Field* field = find(name)) return field->value;
    return std::nullopt;
}

bool HttpHeaders::contains(std::string_view name) const { return find(name) != nullptr; }

} // namespace tessory::platform
