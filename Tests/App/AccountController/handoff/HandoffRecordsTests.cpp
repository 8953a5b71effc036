// The stored replacement handoff (its bytes pinned, every unreadable form
// refused) and the distinctness check the ordinary completion's history
// check relies on.

#include "AccountController/handoff/HandoffValues.hpp"
#include "AccountController/handoff/ReplacementHandoff.hpp"

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include <gtest/gtest.h>

namespace tessory::testing {
namespace {

using namespace ledger;

// Holds the same values as kSampleBytes below; the two have to be changed together. uuid(1) is the
// identifier written there with the ending 0001.
app::ReplacementHandoff sampleHandoff() {
    return {"tessory.mac.stable", {uuid(1), uuid(2), "acct-1", "user-1"}, "abc123"};
}

// The adjacent literals join without a separator, so the value is one line of JSON with no spaces.
// Comparison is byte for byte: moving a key or adding a blank breaks it.
const std::string kSampleBytes =
    R"({"owner":"tessory.mac.stable","operation":{"id":"00000000-0000-4000-8000-000000000001",)"
    R"("targetBindingID":"00000000-0000-4000-8000-000000000002","accountID":"acct-1","userID":"user-1"},)"
    R"("qualifiedGrantDigest":"abc123"})";

TEST(ReplacementHandoffRecord, WritesItsKeysInOrderAndReadsThemBack) {
    EXPECT_EQ(sampleHandoff().encoded(), kSampleBytes);
    // Decoding the pinned text, not the fresh output of encoded, keeps handoffs already stored in
    // this form readable.
    EXPECT_EQ(app::ReplacementHandoff::decode(kSampleBytes), sampleHandoff());
}

TEST(ReplacementHandoffRecord, RefusesEveryUnreadableForm) {
    // In order: no owner, no operation, no digest, an id that is no UUID, a numeric owner, an
    // operation that is an array, a repeated owner, a top-level array, and no bytes. Refusing the
    // repeated key means that neither owner silently wins.
    const char* unreadable[] = {
        R"({"operation":{"id":"00000000-0000-4000-8000-000000000001","targetBindingID":"00000000-0000-4000-8000-000000000002","accountID":"a","userID":"u"},"qualifiedGrantDigest":"d"})",
        R"({"owner":"o","qualifiedGrantDigest":"d"})",
        R"({"owner":"o","operation":{"id":"00000000-0000-4000-8000-000000000001","targetBindingID":"00000000-0000-4000-8000-000000000002","accountID":"a","userID":"u"}})",
        R"({"owner":"o","operation":{"id":"not-a-uuid","targetBindingID":"00000000-0000-4000-8000-000000000002","accountID":"a","userID":"u"},"qualifiedGrantDigest":"d"})",
        R"({"owner":7,"operation":{"id":"00000000-0000-4000-8000-000000000001","targetBindingID":"00000000-0000-4000-8000-000000000002","accountID":"a","userID":"u"},"qualifiedGrantDigest":"d"})",
        R"({"owner":"o","operation":[],"qualifiedGrantDigest":"d"})",
        R"({"owner":"o","owner":"p","operation":{"id":"00000000-0000-4000-8000-000000000001","targetBindingID":"00000000-0000-4000-8000-000000000002","accountID":"a","userID":"u"},"qualifiedGrantDigest":"d"})",
        "[]",
        "",
    };
    for (const char* bytes : unreadable) EXPECT_EQ(app::ReplacementHandoff::decode(bytes), std::nullopt) << bytes;
}

TEST(HandoffValues, SeatsAndBindingsMustBeDistinct) {
    auto first = expectedAccount();
    auto second = expectedAccount();
    // The account ID stays the same, so the differing user ID alone has to make this a separate
    // seat.
    second.userID = "user-other";
    second.queueBindingID = kNewBinding;
    // Copied after the changes to second, then given its own account ID, so it clashes with
    // neither of the others by seat.
    auto unbound = second;
    unbound.accountID = "acct-other";
    unbound.queueBindingID.reset();

    struct Case {
        const char* name;
        std::vector<ZudoRerazAccount> accounts;
        bool distinct;
    };
    auto sameBinding = second;
    // The seats remain different; only the binding now repeats that of first.
    sameBinding.queueBindingID = kOldBinding;
    const Case cases[] = {
        {"none", {}, true},
        {"two seats, two bindings", {first, second}, true},
        {"an unbound account beside bound ones", {first, second, unbound}, true},
        {"one seat twice", {first, first}, false},
        {"two seats sharing a binding", {first, sameBinding}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(app::seatsAndBindingsAreDistinct(c.accounts), c.distinct) << c.name;

    // The input order is kept and the account without a binding is skipped, not reported as an
    // empty entry.
    EXPECT_EQ(app::presentQueueBindings({first, unbound, second}), (std::vector{kOldBinding, kNewBinding}));
    // The result follows the seats asked for: a gets 3, b has no epoch and stays in the list
    // without one, and c is left out because nobody asked for it.
    const auto epochs = app::seatEpochs({"a", "b"}, {{"a", 3}, {"c", 9}});
    EXPECT_EQ(epochs,
              (std::vector<std::pair<app::SeatID, std::optional<std::uint64_t>>>{{"a", 3}, {"b", std::nullopt}}));
}

} // namespace
} // namespace tessory::testing
