#pragma once
// Incremental reader of the Codex command line's account answers: JSON-RPC
// messages, one per line, handed over in chunks of any size as they arrive.
// It cuts lines, parses each one, matches responses to the requests by their
// fixed ids, counts "account/updated" notifications, and turns the exchange
// into events that tell its driver which request to send next. The last event
// carries the account reading.
//
// Guarantees:
//   - A ChatGPT account with an e-mail is reported only after two account reads
//     (with the rate-limit read between them when usage is asked for) agree, and
//     only when no notification arrived during that read round; a notification
//     leads to one fresh round, a second one to `changedDuringRead`.
//   - Bounded: at most maximumBytes are accepted over the reader's life; no line
//     and no unterminated rest may exceed maximumLineBytes; each line is parsed
//     once, when its line feed arrives. Work per call is linear in the chunk.
//   - The same bytes give the same events and the same failure however they are
//     split into chunks.
//   - Never blocks and performs no input or output: a driver owns the process.
//   - A failure (CodexCLIAccountReadError) is final; the events of the failing
//     call are discarded, lines before the failing one have taken effect, the
//     failing line is consumed and later lines stay buffered. A chunk refused as
//     oversized leaves the reader unchanged.
// A plain value; one thread at a time.

#include "TessoryAppBoundary/accounts/CodexCLIAccountMetadata.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/CaseError.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessory::boundary {

class CodexCLIAccountReadError : public platform::CaseError<CodexCLIAccountReadFailure> {
public:
    using CaseError::CaseError;
    const char* what() const noexcept override;
};

class CodexCLIAccountProtocol {
public:
    static constexpr std::int64_t maximumBytes = 1'048'576;
    static constexpr std::int64_t maximumLineBytes = 65'536;

    struct Event {
        enum class Kind {
            readUsage,       // send the rate-limit read with `id` (2 or 5)
            confirmAccount,  // send the account read again with `id` (3 or 6)
            account,         // the result: `account`; the exchange is complete
            initialized,     // call beginAccountRead() and send the account read
            resampleAccount, // call beginAccountRead() again and send the account read
        };

        Kind kind;
        std::int64_t id = 0;
        std::optional<CodexCLIAccountMetadata> account;

        static Event readUsage(std::int64_t id) { return {Kind::readUsage, id, std::nullopt}; }
        static Event confirmAccount(std::int64_t id) { return {Kind::confirmAccount, id, std::nullopt}; }
        static Event accountRead(CodexCLIAccountMetadata account) { return {Kind::account, 0, std::move(account)}; }
        static Event initializedEvent() { return {Kind::initialized, 0, std::nullopt}; }
        static Event resample() { return {Kind::resampleAccount, 0, std::nullopt}; }

        friend bool operator==(const Event&, const Event&) = default;
    };

    CodexCLIAccountProtocol(platform::Uuid instance, bool includeUsage) : instance_(instance), includeUsage_(includeUsage) {}

    // Begins a read round and returns the id of its account read (1, then 4).
    // Throws malformed out of turn (before initialisation, while a response is
    // awaited, after completion, or for a third round), changing nothing.
    std::int64_t beginAccountRead();
    // Consumes one chunk of output read at `at`; the events of its complete lines, in order.
    std::vector<Event> receive(platform::ByteView chunk, platform::SwiftDate at);
    // At the end of output: throws incomplete unless the reader completed and
    // only spaces, tabs and carriage returns are left.
    void finish() const;

    // The result decoders, for the exchange and its tests. Both throw malformed.
    static CodexCLIAccountMetadata decodeAccount(const nlohmann::json& result, platform::Uuid instance,
                                                 platform::SwiftDate now);
    static CodexCLIUsageMetadata decodeRateLimits(const nlohmann::json& result);

private:
    void handleLine(std::string_view line, platform::SwiftDate at, std::vector<Event>& events);
    void handleResult(std::int64_t id, const nlohmann::json& result, platform::SwiftDate at, std::vector<Event>& events);
    void handleError(std::int64_t id, const nlohmann::json& error, std::vector<Event>& events);
    void afterUsageStep(std::vector<Event>& events);
    void resample(std::vector<Event>& events);
    CodexCLIAccountMetadata finalAccount(const CodexCLIAccountMetadata& confirming, platform::SwiftDate at) const;
    bool initialAccountWantsUsageStep() const;
    std::int64_t roundBase() const noexcept { return roundsStarted_ == 1 ? 0 : 3; }

    std::string pending_;
    // Bytes at the front of pending_ known to hold no line feed.
    std::size_t scanned_ = 0;
    std::int64_t receivedBytes_ = 0;
    bool initialized_ = false;
    bool completed_ = false;
    std::optional<CodexCLIAccountMetadata> initialAccount_;
    std::optional<CodexCLIUsageMetadata> usage_;
    bool usageReceived_ = false;
    std::int64_t notificationEpoch_ = 0;
    std::int64_t roundEpoch_ = 0;
    std::int64_t roundsStarted_ = 0;
    bool readyForAccountRead_ = false;
    std::optional<std::int64_t> expectedResponseID_;
    platform::Uuid instance_;
    bool includeUsage_;
};

} // namespace tessory::boundary
