#pragma once
// HTTP header fields as a request carries them and as a response hands them
// over: one field per name, names compared without regard to ASCII case.
//
// A name added again (in any case) is merged into the field already there, the
// way Foundation's URL loading reports repeated headers: the values joined by
// ", " in arrival order, under the spelling of the first occurrence. Callers
// that check headers therefore see one merged value, never several fields.
// A repeat spelled otherwise than the first (Cache-Control, then
// cache-control) is merged the same way and remembered (mergedCaseVariants),
// for callers whose rules refuse two names that differ only in case.
// Fields keep the order in which their names first appeared. Values are kept
// as given (no trimming, no case change). A plain value type; not synchronised.
// Values carry credentials (Authorization, cookies): each is wiped before its
// memory is released, whether the headers end, are assigned over, or lose
// the field (set, remove).

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::platform {

class HttpHeaders {
public:
    struct Field {
        std::string name;
        std::string value;
        friend bool operator==(const Field&, const Field&) = default;
    };

    HttpHeaders() = default;
    // Adds each pair in order, merging repeated names.
    HttpHeaders(std::initializer_list<std::pair<std::string_view, std::string_view>> fields);
    HttpHeaders(const HttpHeaders&) = default;
    HttpHeaders(HttpHeaders&&) noexcept = default;
    HttpHeaders& operator=(const HttpHeaders& other);
    HttpHeaders& operator=(HttpHeaders&& other) noexcept;
    ~HttpHeaders();

    // Appends a value: a new field, or ", " and the value after the present one.
    void add(std::string_view name, std::string_view value);
    // Replaces the value of the name (keeping the present field's place and spelling).
    void set(std::string_view name, std::string_view value);
    void remove(std::string_view name);

    // The (merged) value of the name, compared without case.
    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const;

    const std::vector<Field>& fields() const noexcept { return fields_; }
    std::size_t size() const noexcept { return fields_.size(); }
    bool empty() const noexcept { return fields_.empty(); }

    friend bool operator==(const HttpHeaders&, const HttpHeaders&) = default;

    // Whether a name was added again in another spelling and merged.
    bool mergedCaseVariants() const noexcept { return mergedCaseVariants_; }

    // Overwrites every value's bytes with zeros, the fields left in place.
    void wipeValues() noexcept;

private:
    friend class HttpResponseHead; // hands over fields it merged itself
    Field* find(std::string_view name);
    const Field* find(std::string_view name) const;

    std::vector<Field> fields_;
    bool mergedCaseVariants_ = false;
};

// ASCII case-insensitive equality, as header names compare.
bool equalsIgnoringAsciiCase(std::string_view left, std::string_view right) noexcept;

} // namespace tessory::platform
