/*
 * Checks that writing an object member by member gives the same bytes as building a tree and
 * passing it to canonicalJson. Members feeds both sides from one list, and the first test compares
 * the results under four sets of options. The remaining tests cover the empty object and the
 * refusals. A bad value throws from the call that adds it, while a bad or repeated key throws only
 * from appendTo.
 */
#include "TessoryPlatform/json/CanonicalObjectWriter.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessory::platform {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The same members given to the object writer and, as a tree, to the
// canonical writer, in an order that is none of the key orders.
struct Members {
    CanonicalObjectWriter writer;
    ordered_json tree = ordered_json::object();

    explicit Members(const CanonicalJsonOptions& options) : writer(options) {
        writer.text("b", "x/y \"q\" \xc3\xa9\n");
        tree["b"] = "x/y \"q\" \xc3\xa9\n";
        writer.number("B", 757000000.125);
        tree["B"] = 757000000.125;
        writer.integer("a/", -7);
        tree["a/"] = -7;
        // This is 2^64 - 1, which no signed 64-bit integer can hold.
        writer.unsignedInteger("A", 18'446'744'073'709'551'615u);
        tree["A"] = 18'446'744'073'709'551'615u;
        writer.boolean("_1", false);
        tree["_1"] = false;
        // The sign of zero has to survive on both sides, and comparing bytes shows its loss where
        // comparing numbers would not.
        writer.number("_10", -0.0);
        tree["_10"] = -0.0;
        writer.number("z", 1e20);
        tree["z"] = 1e20;
        // A plain json object keeps its keys sorted, so y and x are already held as x, y here.
        const json nested = {{"y", nullptr}, {"x", json::array({2, "s/"})}};
        writer.json("nested", nested);
        tree["nested"] = nested;
        // ordered_json keeps d before c and f before e, so the sorting orders have work to do
        // below the top level too.
        const ordered_json inner = {{"d", 1}, {"c", ordered_json::object({{"f", 1}, {"e", 2}})}};
        writer.json("inner", inner);
        tree["inner"] = inner;
        // The value is handed over as finished text, so it must already be in canonical form to
        // match the array in the tree.
        writer.canonical("raw", "[1,\"two\"]");
        tree["raw"] = json::array({1, "two"});
        writer.appended("appended", [](std::string& out) {
            appendJsonTextArray(out, std::vector<std::string>{"q", "p"});
        });
        tree["appended"] = json::array({"q", "p"});
        writer.text("", "");
        tree[""] = "";
    }
};

TEST(CanonicalObjectWriterTests, GivesTheCanonicalWritersBytesInEveryKeyOrder) {
    const CanonicalJsonOptions optionsList[] = {
        {},
        {.escapeSlashes = false},
        {.keyOrder = JsonKeyOrder::caseInsensitive},
        {.keyOrder = JsonKeyOrder::asGiven},
    };
    for (const auto& options : optionsList) {
        Members members(options);
        // The text already present shows that appendTo adds to the string and does not replace it.
        std::string out = "prefix";
        members.writer.appendTo(out);
        EXPECT_EQ(out, "prefix" + canonicalJson(members.tree, options))
            << static_cast<int>(options.keyOrder) << " " << options.escapeSlashes;
    }
    // Spot check of the byte order, so both sides cannot drift together.
    CanonicalObjectWriter writer;
    // In bytes, B (0x42) comes before _ (0x5f), then a and b; _1 precedes _10 because it is a
    // prefix of it.
    for (const char* key : {"b", "_1", "B", "a/", "_10"}) writer.integer(key, 1);
    std::string out;
    writer.appendTo(out);
    EXPECT_EQ(out, R"({"B":1,"_1":1,"_10":1,"a\/":1,"b":1})");
}

TEST(CanonicalObjectWriterTests, AnEmptyObject) {
    std::string out;
    CanonicalObjectWriter().appendTo(out);
    EXPECT_EQ(out, "{}");
}

TEST(CanonicalObjectWriterTests, UnwritableValuesAndKeysAreRefused) {
    // Returns the category of the error that write throws. If nothing is thrown, it records a
    // failure and returns a category that none of the checks below expects.
    const auto kindOf = [](const auto& write) {
        try {
            write();
        } catch (const CanonicalJsonError& error) {
            return error.errorCase();
        }
        ADD_FAILURE() << "accepted";
        return CanonicalJsonError::Case::unsupportedValue;
    };
    using Kind = CanonicalJsonError::Case;
    EXPECT_EQ(kindOf([] { CanonicalObjectWriter().text("k", "\xff"); }), Kind::invalidUtf8);
    EXPECT_EQ(kindOf([] { CanonicalObjectWriter().number("k", std::nan("")); }), Kind::nonFiniteNumber);
    EXPECT_EQ(kindOf([] { CanonicalObjectWriter().number("k", std::numeric_limits<double>::infinity()); }),
              Kind::nonFiniteNumber);
    EXPECT_EQ(kindOf([] { CanonicalObjectWriter().json("k", json(std::nan(""))); }), Kind::nonFiniteNumber);

    // A key is checked when the object is written; the output is left as it was.
    CanonicalObjectWriter writer;
    writer.integer("ok", 1);
    // 0xc3 opens a two-byte sequence that never continues, yet this call returns normally.
    writer.integer("\xc3", 2);
    std::string out = "kept";
    EXPECT_EQ(kindOf([&] { writer.appendTo(out); }), Kind::invalidUtf8);
    EXPECT_EQ(out, "kept");
}

TEST(CanonicalObjectWriterTests, AKeyGivenTwiceIsRefused) {
    // The two a members are separated by b, so with asGiven a comparison of neighbours alone would
    // miss the repeat.
    for (const auto order : {JsonKeyOrder::utf8Bytes, JsonKeyOrder::caseInsensitive, JsonKeyOrder::asGiven}) {
        CanonicalObjectWriter writer({.keyOrder = order});
        writer.integer("a", 1);
        writer.integer("b", 2);
        writer.integer("a", 3);
        std::string out;
        EXPECT_THROW(writer.appendTo(out), std::logic_error) << static_cast<int>(order);
        EXPECT_EQ(out, "");
    }
    // Keys equal only when folded are distinct.
    CanonicalObjectWriter writer({.keyOrder = JsonKeyOrder::caseInsensitive});
    // Both keys fold to the same text, so their bytes break the tie: A (0x41) goes before a
    // (0x61), although a was given first.
    writer.integer("a", 1);
    writer.integer("A", 2);
    std::string out;
    writer.appendTo(out);
    EXPECT_EQ(out, R"({"A":2,"a":1})");
}

} // namespace
} // namespace tessory::platform
