#include "TessoryPlatform/http/HttpHeaders.hpp"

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
        field->value += ", ";
        field->value += value;
        return;
    }
    fields_.push_back(Field{std::string(name), std::string(value)});
}

void HttpHeaders::set(std::string_view name, std::string_view value) {
    if (Field* field = find(name)) {
        field->value = value;
        return;
    }
    fields_.push_back(Field{std::string(name), std::string(value)});
}

void HttpHeaders::remove(std::string_view name) {
    std::erase_if(fields_, [&](const Field& field) { return equalsIgnoringAsciiCase(field.name, name); });
}

std::optional<std::string> HttpHeaders::value(std::string_view name) const {
    if (const Field* field = find(name)) return field->value;
    return std::nullopt;
}

bool HttpHeaders::contains(std::string_view name) const { return find(name) != nullptr; }

} // namespace tessory::platform
