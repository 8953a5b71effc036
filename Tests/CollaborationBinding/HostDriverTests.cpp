// The host driver adapter: its clock and cancellation checks around the
// client, and the fixed projection.

#include "BindingTestSupport.hpp"

#include "CollaborationBinding/driver/ChatGPTAccountBindingHostDriver.hpp"

namespace tessory::binding::testing {
namespace {

using DriverState = ChatGPTAccountBindingHostDriverState;
using DriverResult = ChatGPTAccountBindingHostDriverResult;
using Adapter = ChatGPTAccountBindingHostDriverAdapter;

// Stands in for a client with a scripted answer. It notes one entry per call, so an empty
// sourceReads means the adapter never asked it, and it checks the fixed flags of each request it
// gets.
class ScriptedDriverClient final : public ChatGPTAccountBindingHostDriverClient {
public:
    DriverResult answer = DriverResult::deferred;
    // Does nothing by default, because calling an empty std::function would throw. Tests replace
    // it to make something happen while the adapter is waiting for the answer.
    std::function<void()> whileAnswering = [] {};
    std::vector<bool> sourceReads;
    DriverResult preflight(const ChatGPTAccountBindingHostDriverRequest& request) override {
        sourceReads.push_back(request.sourceAccountReadRequired);
        EXPECT_TRUE(request.explicitConfirmationConsumed && request.readOnly && !request.willExecute);
        whileAnswering();
        return answer;
    }
};

// The clock stands at the consumption instant, the first one inside the window, so the state comes
// from the client and not from an expiry.
TEST(HostDriverTests, TheUnavailableClientNeverPerformsAnything) {
    BindingWorld world;
    const auto accepted = world.accepted(world.manualInput());
    const Adapter adapter(std::make_shared<ChatGPTUnavailableAccountBindingHostDriverClient>(),
                          [&] { return world.times().consumed; });
    const auto projection = adapter.preflight(accepted);
    EXPECT_EQ(projection.state, DriverState::unavailable);
    // One expectation over an "or" requires all three flags to be false, and the one over an "and"
    // below requires both to be true.
    EXPECT_FALSE(projection.credentialOperationPerformed || projection.willExecute || projection.sourceAccountReadRequired);
    EXPECT_TRUE(projection.liveAdapterDeferred && projection.readOnly);
    // The whole text is compared, so a renamed, added or dropped field fails here even when the
    // flags above still hold.
    EXPECT_EQ(foundation::canonicalText(projection.toJson()),
              R"({"credentialOperationPerformed":false,"destinationAccountReadRequired":true,)"
              R"("explicitConfirmationConsumed":true,"liveAdapterDeferred":true,)"
              R"("operation":"manual_official_authorization","readOnly":true,"sourceAccountReadRequired":false,)"
              R"("state":"unavailable","willExecute":false})");
}

// Two checks surround the client call and rank their reasons differently. Before it, the deadline
// is looked at first and cancellation second; after it, cancellation comes first and the deadline
// second. The rows where both apply fix that order.
TEST(HostDriverTests, ClockAndCancellationDecideAroundTheClient) {
    BindingWorld world;
    const auto manual = world.accepted(world.manualInput());
    const auto adoption = world.accepted(world.adoptionInput());
    const auto& times = world.times();
    const auto inside = times.consumed + FoundationMilliseconds(1);
    // The window includes the consumption instant but not the authority's end. In the last row the
    // readings are 6 and then 1 millisecond after consumption: both lie inside the window, yet the
    // result is expired, because the second reading is earlier than the first.
    const struct {
        const char* name;
        FoundationDate first;
        FoundationDate second;
        bool cancelBefore;
        bool cancelWhileAnswering;
        DriverState expected;
        bool clientAsked;
    } cases[] = {
        {"deferred", inside, inside, false, false, DriverState::deferred, true},
        {"first reading at the authority's end", times.confirmationEnds, inside, false, false, DriverState::expired, false},
        {"first reading before consumption", times.consumed - FoundationMilliseconds(1), inside, false, false,
         DriverState::expired, false},
        {"cancelled before", inside, inside, true, false, DriverState::cancelled, false},
        {"deadline wins before the call", times.confirmationEnds, inside, true, false, DriverState::expired, false},
        {"cancelled while answering", inside, inside, false, true, DriverState::cancelled, true},
        {"answered after the deadline", inside, times.confirmationEnds, false, false, DriverState::expired, true},
        {"cancellation wins after the call", inside, times.confirmationEnds, false, true, DriverState::cancelled, true},
        {"clock went back", inside + FoundationMilliseconds(5), inside, false, false, DriverState::expired, true},
    };
    for (const auto& c : cases) {
        auto client = std::make_shared<ScriptedDriverClient>();
        std::stop_source stop;
        if (c.cancelBefore) stop.request_stop();
        // Requests the stop from within the client's answer, after the first check has passed, so
        // that only the check after the call can notice it.
        client->whileAnswering = [&] {
            if (c.cancelWhileAnswering) stop.request_stop();
        };
        int readings = 0;
        // The first reading gets the row's first time and any later one its second, which lets a
        // row place the deadline on either side of the call.
        const Adapter adapter(client, [&] { return readings++ == 0 ? c.first : c.second; });
        EXPECT_EQ(adapter.preflight(manual, stop.get_token()).state, c.expected) << c.name;
        EXPECT_EQ(!client->sourceReads.empty(), c.clientAsked) << c.name;
        // One reading when the adapter stops before the client, two when it asks. The clock has to
        // be read again after the answer, as time may have run out meanwhile.
        EXPECT_EQ(readings, c.clientAsked ? 2 : 1) << c.name;
    }
    // Adopting a login needs the source account to be read, and the flag must reach both the
    // client's request and the projection.
    auto client = std::make_shared<ScriptedDriverClient>();
    const Adapter adapter(client, [&] { return inside; });
    const auto projection = adapter.preflight(adoption);
    EXPECT_TRUE(projection.sourceAccountReadRequired);
    EXPECT_EQ(client->sourceReads, std::vector<bool>{true});
}

} // namespace
} // namespace tessory::binding::testing
