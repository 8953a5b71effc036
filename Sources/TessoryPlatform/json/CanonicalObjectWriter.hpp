#pragma once
// One JSON object in the canonical writer's form, written straight from a
// record's fields without building a tree first: for records whose trees cost
// more than their bytes (kilobytes of tokens copied twice, a node per member).
//
// Members may be added in any order; appendTo() writes them in the options'
// key order (byte order by default), each value exactly as canonicalJson()
// writes the same value. A nested object or array goes in as bytes the
// canonical writer (or a nested CanonicalObjectWriter) made.
//
// Requires: keys are distinct and outlive the writer (string literals, the
// keys of a map that outlives it). A value that cannot be written (invalid
// UTF-8, a non-finite number) throws CanonicalJsonError from the add that met
// it; the writer is then of no further use. A duplicate key throws
// std::logic_error from appendTo(). Not thread-safe; a value for one thread.

#include "TessoryPlatform/json/CanonicalJson.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::platform {

class CanonicalObjectWriter {
public:
    explicit CanonicalObjectWriter(const CanonicalJsonOptions& options = {});

    void text(std::string_view key, std::string_view value);
    void boolean(std::string_view key, bool value);
    void integer(std::string_view key, std::int64_t value);
    void unsignedInteger(std::string_view key, std::uint64_t value);
    // In the writer's double form: shortest exact, integral without a fraction.
    void number(std::string_view key, double value);
    // A tree, written by the canonical writer with this writer's options.
    void json(std::string_view key, const nlohmann::json& value);
    void json(std::string_view key, const nlohmann::ordered_json& value);
    // Requires: `value` is one JSON value already in the canonical form.
    void canonical(std::string_view key, std::string_view value);
    // The value `append(std::string&)` appends, which must be one JSON value in
    // the canonical form: a nested record's own writer, with no copy between.
    template <class Append>
    void appended(std::string_view key, Append&& append) {
        begin(key);
        append(values_);
        end();
    }

    // Room for this many bytes of values, when the caller knows them to be large.
    void reserve(std::size_t valueBytes) { values_.reserve(valueBytes); }

    // Appends the whole object, "{" to "}".
    void appendTo(std::string& out) const;

    const CanonicalJsonOptions& options() const noexcept { return options_; }

private:
    struct Member {
        std::string_view key;
        std::size_t begin;
        std::size_t end;
    };

    void begin(std::string_view key);
    void end();

    CanonicalJsonOptions options_;
    // Every value's bytes, one after another; members point into it.
    std::string values_;
    std::vector<Member> members_;
};

// Appends `[` the texts in their own order `]`, each as a JSON string.
template <class Texts>
void appendJsonTextArray(std::string& out, const Texts& texts, bool escapeSlashes = true) {
    out.push_back('[');
    bool first = true;
    for (const auto& text : texts) {
        if (!first) out.push_back(',');
        first = false;
        appendJsonString(out, text, escapeSlashes);
    }
    out.push_back(']');
}

} // namespace tessory::platform
