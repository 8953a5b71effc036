/*
 * Follows the command line's account answers as a stream of JSON lines and steers the requests
 * that produce them. Bytes enter through receive, complete lines are checked against the awaited
 * id, and each accepted answer moves the state on and adds events that tell the caller what to
 * send next. A round reads the account, optionally its usage, and then the account again to
 * confirm it. A change seen during the first round starts a second; a change in the second fails.
 * The caller begins a round after the initialized event or a resample event, and calls finish once
 * the input has ended.
 */
#include "TessoryAppBoundary/accounts/CodexCLIAccountProtocol.hpp"

#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace tessory::boundary {

namespace {

using Failure = CodexCLIAccountReadFailure;
using Mode = CodexCLIAccountMetadata::Mode;

// Refusals leave by exception, so code after a failed test may rely on the tested condition.
[[noreturn]] void fail(Failure failure) { throw CodexCLIAccountReadError(failure); }

// An empty line is blank as well, and the carriage return is accepted so that a bare CRLF line is
// skipped.
bool blankLine(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char byte) { return byte == ' ' || byte == '\t' || byte == '\r'; });
}

// An integral JSON number that a signed 64-bit integer holds.
std::optional<std::int64_t> integral(const nlohmann::json& value) {
    // The library reports unsigned numbers as integers too, so they are kept out here and get
    // their own range test below.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_float()) {
        // A whole number written as a fraction is accepted: 3.0 gives 3, while 3.5 gives nothing.
        const double number = value.get<double>();
        if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
        // The upper bound is exclusive because 2^63 is a double but does not fit the integer;
        // -2^63 fits and is allowed. Casting a value outside this range would be undefined.
        if (number < -9'223'372'036'854'775'808.0 || number >= 9'223'372'036'854'775'808.0) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// Returns a pointer into the object, valid while the object is unchanged. A member whose value is
// null is still found, so an id of null is not the same as no id.
const nlohmann::json* member(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> explicitPlan(const std::optional<std::string>& plan) {
    if (plan && *plan == "unknown") return std::nullopt;
    return plan;
}

} // namespace

const char* CodexCLIAccountReadError::what() const noexcept {
    switch (errorCase()) {
    case Failure::malformed: return "the command line's account answer is malformed";
    case Failure::oversized: return "the command line's account answer is too large";
    case Failure::rejected: return "the command line rejected an account request";
    case Failure::changedDuringRead: return "the command line's account changed during the read";
    case Failure::notificationAfterSnapshot: return "the command line's account changed after the read";
    case Failure::incomplete: break;
    }
    return "the command line's account answer is incomplete";
}

std::int64_t CodexCLIAccountProtocol::beginAccountRead() {
    // A round may begin only after the id 0 answer or a resample, with no answer awaited, and at
    // most twice.
    if (!initialized_ || completed_ || !readyForAccountRead_ || expectedResponseID_ || roundsStarted_ > 1) {
        fail(Failure::malformed);
    }
    // The rounds use separate ids, 1 to 3 and 4 to 6, so a late answer from the first cannot be
    // taken for one from the second.
    const std::int64_t id = roundsStarted_ == 0 ? 1 : 4;
    ++roundsStarted_;
    // Later steps compare this with the current count to learn whether a notification arrived
    // since the round began.
    roundEpoch_ = notificationEpoch_;
    readyForAccountRead_ = false;
    expectedResponseID_ = id;
    return id;
}

std::vector<CodexCLIAccountProtocol::Event> CodexCLIAccountProtocol::receive(platform::ByteView chunk,
                                                                            platform::SwiftDate at) {
    // The limit covers the whole stream, not one chunk. Subtracting from the maximum avoids a sum
    // that could overflow.
    if (maximumBytes - receivedBytes_ < static_cast<std::int64_t>(chunk.size())) fail(Failure::oversized);
    receivedBytes_ += static_cast<std::int64_t>(chunk.size());
    pending_.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());

    std::vector<Event> events;
    std::size_t consumed = 0;
    try {
        for (;;) {
            // Searching resumes where the last call stopped, so a long line arriving in many
            // chunks is not searched again from its start. After 5 bytes without a line feed, the
            // next search begins at 5.
            const auto lineFeed = pending_.find('\n', std::max(scanned_, consumed));
            if (lineFeed == std::string::npos) break;
            // The line is a view into the buffer, so nothing may be erased or appended until the
            // loop is done with it.
            const std::string_view line(pending_.data() + consumed, lineFeed - consumed);
            // Moved on before the line is handled, so that a line that throws is removed with the
            // earlier ones.
            consumed = lineFeed + 1;
            scanned_ = consumed;
            if (static_cast<std::int64_t>(line.size()) > maximumLineBytes) fail(Failure::oversized);
            if (blankLine(line)) continue;
            handleLine(line, at, events);
        }
    } catch (...) {
        pending_.erase(0, consumed);
        // What follows the failing line has not been searched yet. Events gathered in this call
        // are lost with the exception.
        scanned_ = 0;
        throw;
    }
    pending_.erase(0, consumed);
    scanned_ = pending_.size();
    // An unfinished line that is already too long fails at once instead of waiting for its line
    // feed.
    if (static_cast<std::int64_t>(pending_.size()) > maximumLineBytes) fail(Failure::oversized);
    return events;
}

void CodexCLIAccountProtocol::finish() const {
    // Trailing blanks without a line feed are fine; any other leftover is a line that was cut off.
    if (!completed_ || !blankLine(pending_)) fail(Failure::incomplete);
}

void CodexCLIAccountProtocol::handleLine(std::string_view line, platform::SwiftDate at, std::vector<Event>& events) {
    nlohmann::json message;
    try {
        platform::StrictJsonOptions options;
        options.maximumBytes = static_cast<std::size_t>(maximumLineBytes);
        message = platform::parseStrictJson(line, options);
    } catch (const platform::JsonReadError&) {
        fail(Failure::malformed);
    }
    if (!message.is_object()) fail(Failure::malformed);

    if (const auto* method = member(message, "method"); method != nullptr && method->is_string() &&
        method->get_ref<const std::string&>() == "account/updated") {
        // Before completion a notification only raises the count, and the next step of the round
        // notices it. After completion the reported account can no longer be corrected, so the
        // read fails.
        if (completed_) fail(Failure::notificationAfterSnapshot);
        ++notificationEpoch_;
        return;
    }
    const auto* idValue = member(message, "id");
    if (idValue == nullptr) return;
    const auto id = integral(*idValue);
    if (!id) fail(Failure::malformed);
    // Ids outside 0 to 6 belong to no request of this exchange and are ignored, unlike an id in
    // range that is not awaited, which is malformed.
    if (*id < 0 || *id > 6) return;
    if (*id == 0) {
        if (initialized_ || completed_) fail(Failure::malformed);
    } else if (!initialized_ || completed_ || expectedResponseID_ != *id) {
        fail(Failure::malformed);
    }

    if (const auto* error = member(message, "error")) {
        if (member(message, "result") != nullptr) fail(Failure::malformed);
        handleError(*id, *error, events);
        return;
    }
    const auto* result = member(message, "result");
    if (result == nullptr || !result->is_object()) fail(Failure::malformed);
    handleResult(*id, *result, at, events);
}

// Only a ChatGPT login with an e-mail goes on to usage and confirmation, since the confirmation
// compares e-mails.
bool CodexCLIAccountProtocol::initialAccountWantsUsageStep() const {
    return initialAccount_ && initialAccount_->mode == Mode::chatGPT && initialAccount_->email;
}

void CodexCLIAccountProtocol::handleError(std::int64_t id, const nlohmann::json& error, std::vector<Event>& events) {
    if (!error.is_object()) fail(Failure::malformed);
    const auto* code = member(error, "code");
    const auto* message = member(error, "message");
    if (code == nullptr || !integral(*code) || message == nullptr || !message->is_string()) fail(Failure::malformed);
    // The usage request, id 2 or 5, is the only one whose error does not end the read: the round
    // goes on without usage.
    if (id != 0 && id == roundBase() + 2) {
        if (usageReceived_ || !initialAccountWantsUsageStep()) fail(Failure::malformed);
        expectedResponseID_.reset();
        usage_.reset();
        // Means that the usage step is over, not that usage was obtained.
        usageReceived_ = true;
        afterUsageStep(events);
        return;
    }
    fail(Failure::rejected);
}

void CodexCLIAccountProtocol::handleResult(std::int64_t id, const nlohmann::json& result, platform::SwiftDate at,
                                           std::vector<Event>& events) {
    if (id == 0) {
        initialized_ = true;
        readyForAccountRead_ = true;
        events.push_back(Event::initializedEvent());
        return;
    }
    // Cleared before any branch runs, because resample refuses to work while an answer is still
    // awaited.
    expectedResponseID_.reset();
    const std::int64_t base = roundBase();
    if (id == base + 1) {
        if (initialAccount_) fail(Failure::malformed);
        auto account = decodeAccount(result, instance_, at);
        // The account may have changed while its answer was under way, so the answer is dropped
        // before it is stored.
        if (notificationEpoch_ != roundEpoch_) {
            resample(events);
            return;
        }
        initialAccount_ = account;
        if (initialAccountWantsUsageStep()) {
            if (includeUsage_) {
                expectedResponseID_ = id + 1;
                events.push_back(Event::readUsage(id + 1));
            } else {
                // With usage not wanted, the step counts as done and its id is skipped: the first
                // round goes from 1 straight to 3.
                usageReceived_ = true;
                expectedResponseID_ = base + 3;
                events.push_back(Event::confirmAccount(base + 3));
            }
            return;
        }
        // Other logins are reported after this single read, with no confirmation.
        completed_ = true;
        events.push_back(Event::accountRead(std::move(account)));
        return;
    }
    if (id == base + 2) {
        if (usageReceived_ || !initialAccountWantsUsageStep()) fail(Failure::malformed);
        try {
            usage_ = decodeRateLimits(result);
        } catch (const CodexCLIAccountReadError&) {
            // The account is still reported, without usage.
            usage_.reset();
        }
        usageReceived_ = true;
        afterUsageStep(events);
        return;
    }
    if (id == base + 3) {
        if (!usageReceived_ || !initialAccount_) fail(Failure::malformed);
        const auto confirming = decodeAccount(result, instance_, at);
        // The plan is left out of this comparison; a changed plan affects only the usage, which
        // finalAccount settles.
        const bool holds = notificationEpoch_ == roundEpoch_ && confirming.mode == initialAccount_->mode &&
            initialAccount_->email && confirming.email && codexSameText(*initialAccount_->email, *confirming.email) &&
            codexSameOptionalText(initialAccount_->workspaceID, confirming.workspaceID);
        if (!holds) {
            resample(events);
            return;
        }
        auto account = finalAccount(confirming, at);
        completed_ = true;
        events.push_back(Event::accountRead(std::move(account)));
        return;
    }
    fail(Failure::malformed);
}

void CodexCLIAccountProtocol::afterUsageStep(std::vector<Event>& events) {
    // Checked before asking for confirmation, so a round already known to be outdated sends no
    // further request.
    if (notificationEpoch_ != roundEpoch_) {
        resample(events);
        return;
    }
    expectedResponseID_ = roundBase() + 3;
    events.push_back(Event::confirmAccount(*expectedResponseID_));
}

void CodexCLIAccountProtocol::resample(std::vector<Event>& events) {
    if (completed_ || expectedResponseID_) fail(Failure::malformed);
    // Only the first round may be repeated. With two rounds started, a further change ends the
    // read.
    if (roundsStarted_ != 1) fail(Failure::changedDuringRead);
    initialAccount_.reset();
    usage_.reset();
    usageReceived_ = false;
    // Nothing is sent from here: the caller must answer the resample event with beginAccountRead,
    // which also takes the new notification count.
    readyForAccountRead_ = true;
    events.push_back(Event::resample());
}

CodexCLIAccountMetadata CodexCLIAccountProtocol::finalAccount(const CodexCLIAccountMetadata& confirming,
                                                              platform::SwiftDate at) const {
    std::optional<CodexCLIUsageMetadata> usage = usage_;
    const auto firstPlan = explicitPlan(initialAccount_->plan);
    const auto confirmingPlan = explicitPlan(confirming.plan);
    // A plan that changed between the two reads keeps only usage read for the new plan.
    if (usage && firstPlan && confirmingPlan && !codexSameText(*firstPlan, *confirmingPlan) &&
        !codexSameOptionalText(explicitPlan(usage->plan), confirmingPlan)) {
        usage.reset();
    }
    // Noted before the usage is moved out, so the time below does not depend on a moved-from
    // optional.
    const bool hasUsage = usage.has_value();
    CodexCLIAccountMetadata reading;
    reading.mode = initialAccount_->mode;
    // E-mail, plan and workspace come from the confirming read, the later of the two.
    reading.email = confirming.email;
    reading.plan = confirming.plan;
    reading.workspaceID = confirming.workspaceID;
    reading.sourceInstance = instance_;
    reading.observedAt = at;
    reading.usage = std::move(usage);
    // Usage takes the time of the confirming answer, so its age and the reading's run from the
    // same moment.
    reading.usageObservedAt = hasUsage ? std::optional(at) : std::nullopt;
    // The verified user stays empty, so among the display rules only resolve can match such a
    // reading, by e-mail and workspace.
    reading.identitySource = CodexCLIAccountMetadata::IdentitySource::officialQuery;
    reading.workspaceVerified = true;
    return CodexCLIAccountMetadata::make(std::move(reading));
}

} // namespace tessory::boundary
