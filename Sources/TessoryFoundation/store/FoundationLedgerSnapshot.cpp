#include "TessoryFoundation/store/FoundationLedgerSnapshot.hpp"

#include "TessoryFoundation/records/FoundationPersistenceCodec.hpp"
#include "TessoryFoundation/records/FoundationValidationError.hpp"

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonTokenizer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tessory::foundation {

namespace {

FoundationLedger replayEntries(const std::vector<FoundationEvent>& events,
                               const std::vector<FoundationReceipt>& receipts) {
    // A duplicate lets the replay continue, like an append.
    return FoundationLedger::replaying(events, receipts);
}

} // namespace

FoundationLedgerSnapshot FoundationLedgerSnapshot::validating(const FoundationLedger& ledger) {
    FoundationLedger::checkReplay(ledger.events(), ledger.receipts());
    return FoundationLedgerSnapshot(ledger.events(), ledger.receipts(), true);
}

FoundationLedgerSnapshot FoundationLedgerSnapshot::replayChecked(FoundationLedgerSnapshot snapshot) {
    if (!snapshot.replayed_) FoundationLedger::checkReplay(snapshot.events_, snapshot.receipts_);
    snapshot.replayed_ = true;
    return snapshot;
}

void FoundationLedgerSnapshot::checkReplay() const {
    if (!replayed_) FoundationLedger::checkReplay(events_, receipts_);
}

FoundationLedger FoundationLedgerSnapshot::replay() const { return replayEntries(events_, receipts_); }

nlohmann::json JsonCoding<FoundationEvent>::encode(const FoundationEvent& event) {
    nlohmann::json object{
        {"eventID", encodeJson(event.eventID())},
        {"projectID", encodeJson(event.projectID())},
        {"taskID", encodeJson(event.taskID())},
        {"streamID", encodeJson(event.streamID())},
        {"sequence", event.sequence()},
        {"occurredAt", encodeJson(event.occurredAt())},
        {"observedAt", encodeJson(event.observedAt())},
        {"idempotencyKey", encodeJson(event.idempotencyKey())},
        {"contentDigest", encodeJson(event.contentDigest())},
        {"owner", encodeRawEnum(event.owner())},
    };
    encodeOptionalMember(object, "directParentEventID", event.directParentEventID());
    return object;
}

FoundationEvent JsonCoding<FoundationEvent>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto eventID = decodeMember<DomainID<EventDomain>>(object, "eventID");
    auto projectID = decodeMember<DomainID<ProjectDomain>>(object, "projectID");
    auto taskID = decodeMember<DomainID<TaskDomain>>(object, "taskID");
    auto streamID = decodeOptionalMember<FoundationEventStreamID>(object, "streamID");
    const auto sequence = object.required("sequence").readUInt64();
    auto parent = decodeOptionalMember<DomainID<EventDomain>>(object, "directParentEventID");
    const auto occurredAt = decodeMember<FoundationDate>(object, "occurredAt");
    const auto observedAt = decodeMember<FoundationDate>(object, "observedAt");
    auto key = decodeMember<IdempotencyKey>(object, "idempotencyKey");
    auto contentDigest = decodeMember<IntegrityMetadata>(object, "contentDigest");
    const auto owner = decodeRawEnum<FoundationComponent>(object.required("owner"));
    return FoundationEvent(std::move(eventID), std::move(projectID), std::move(taskID), sequence, std::move(streamID),
                           std::move(parent), occurredAt, observedAt, std::move(key), std::move(contentDigest), owner);
}

nlohmann::json JsonCoding<FoundationCanonicalReceiptBinding>::encode(const FoundationCanonicalReceiptBinding& binding) {
    return nlohmann::json{{"schemaVersion", binding.schemaVersion()}, {"digest", encodeJson(binding.digest())}};
}

FoundationCanonicalReceiptBinding JsonCoding<FoundationCanonicalReceiptBinding>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto schemaVersion = object.required("schemaVersion").readInt64();
    return FoundationCanonicalReceiptBinding(schemaVersion, decodeMember<IntegrityMetadata>(object, "digest"));
}

nlohmann::json JsonCoding<FoundationReceipt>::encode(const FoundationReceipt& receipt) {
    nlohmann::json object{
        {"receiptID", encodeJson(receipt.receiptID())},
        {"taskID", encodeJson(receipt.taskID())},
        {"conversationWorkerID", encodeJson(receipt.conversationWorkerID())},
        {"runID", encodeJson(receipt.runID())},
        {"attemptID", encodeJson(receipt.attemptID())},
        {"leaseID", encodeJson(receipt.leaseID())},
        {"eventID", encodeJson(receipt.eventID())},
        {"idempotencyKey", encodeJson(receipt.idempotencyKey())},
        {"resultDigest", encodeJson(receipt.resultDigest())},
        {"occurredAt", encodeJson(receipt.occurredAt())},
        {"observedAt", encodeJson(receipt.observedAt())},
    };
    encodeOptionalMember(object, "canonicalBinding", receipt.canonicalBinding());
    return object;
}

FoundationReceipt JsonCoding<FoundationReceipt>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto receiptID = decodeMember<DomainID<ReceiptDomain>>(object, "receiptID");
    auto taskID = decodeMember<DomainID<TaskDomain>>(object, "taskID");
    auto workerID = decodeMember<DomainID<ConversationWorkerDomain>>(object, "conversationWorkerID");
    auto runID = decodeMember<DomainID<RunDomain>>(object, "runID");
    auto attemptID = decodeMember<DomainID<AttemptDomain>>(object, "attemptID");
    auto leaseID = decodeMember<DomainID<LeaseDomain>>(object, "leaseID");
    auto eventID = decodeMember<DomainID<EventDomain>>(object, "eventID");
    auto storedKey = decodeMember<IdempotencyKey>(object, "idempotencyKey");
    auto binding = decodeOptionalMember<FoundationCanonicalReceiptBinding>(object, "canonicalBinding");
    auto resultDigest = decodeMember<IntegrityMetadata>(object, "resultDigest");
    const auto occurredAt = decodeMember<FoundationDate>(object, "occurredAt");
    const auto observedAt = decodeMember<FoundationDate>(object, "observedAt");
    FoundationReceipt receipt(std::move(receiptID), std::move(taskID), std::move(workerID), std::move(runID),
                              std::move(attemptID), std::move(leaseID), std::move(eventID), std::move(resultDigest),
                              occurredAt, observedAt, std::move(binding));
    if (receipt.idempotencyKey() != storedKey) throw FoundationValidationError::duplicateConflict();
    return receipt;
}

namespace {

// Which bytes may stand in a string token of the written form as they are:
// none of them is a quotation mark, a reverse solidus or a control byte, so
// such a token's bytes are its text.
using ByteClass = std::array<bool, 256>;

// The bytes of identifiers: ASCII letters, digits, "-", ".", "_" and ":".
constexpr ByteClass kIdentifierBytes = [] {
    ByteClass table{};
    for (int c = 0; c < 256; ++c) {
        table[static_cast<std::size_t>(c)] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }
    for (const char c : {'-', '.', '_', ':'}) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// The bytes of idempotency keys and stream identifiers: printable ASCII
// without "/" and "\", less the quotation mark, which the writer escapes.
constexpr ByteClass kKeyBytes = [] {
    ByteClass table{};
    for (int c = 0x21; c <= 0x7E; ++c) table[static_cast<std::size_t>(c)] = c != '"' && c != '/' && c != '\\';
    return table;
}();

// A text as the canonical writer writes it: with nothing in it to escape
// (every byte printable ASCII other than a quotation mark, "/" and "\", as
// in every idempotency key and stream identifier but the rare one with a
// quotation mark), its bytes as they are in quotation marks; else the
// writer's own literal of it.
class WrittenText {
public:
    explicit WrittenText(std::string_view text) : plain_(text) {
        for (const char c : text) {
            if (!kKeyBytes[static_cast<unsigned char>(c)]) {
                platform::appendJsonString(escaped_, text);
                break;
            }
        }
    }
    std::size_t size() const noexcept { return escaped_.empty() ? plain_.size() + 2 : escaped_.size(); }
    char* write(char* at) const noexcept {
        if (!escaped_.empty()) {
            std::memcpy(at, escaped_.data(), escaped_.size());
            return at + escaped_.size();
        }
        *at++ = '"';
        std::memcpy(at, plain_.data(), plain_.size());
        at += plain_.size();
        *at++ = '"';
        return at;
    }

private:
    std::string_view plain_;
    std::string escaped_;
};

// The canonical writer's forms, member by member: keys are written in their
// sorted order by hand, strings and numbers as the writer writes them.
// Everything is written through a cursor into room measured beforehand, so
// an entry costs no append per member: names are literals, copied at a
// length known when compiled.
class EntryWriter {
public:
    explicit EntryWriter(char* at) : at_(at) {}

    template <std::size_t N>
    void key(const char (&name)[N]) {
        *at_++ = first_ ? '{' : ',';
        *at_++ = '"';
        std::memcpy(at_, name, N - 1);
        at_ += N - 1;
        *at_++ = '"';
        *at_++ = ':';
        first_ = false;
    }
    template <std::size_t N>
    void text(const char (&name)[N], const WrittenText& value) {
        key(name);
        at_ = value.write(at_);
    }
    // A text that holds nothing the writer escapes and is valid UTF-8 (an
    // identifier, whose every byte is a letter, a digit, "-", ".", "_" or
    // ":"; a digest's hexadecimal digits; a raw value): its bytes as they
    // are, in quotation marks.
    template <std::size_t N>
    void plainString(const char (&name)[N], std::string_view value) {
        key(name);
        *at_++ = '"';
        std::memcpy(at_, value.data(), value.size());
        at_ += value.size();
        *at_++ = '"';
    }
    template <std::size_t N>
    void unsignedNumber(const char (&name)[N], std::uint64_t value) {
        key(name);
        at_ = std::to_chars(at_, at_ + 20, value).ptr;
    }
    template <std::size_t N>
    void signedNumber(const char (&name)[N], std::int64_t value) {
        key(name);
        at_ = std::to_chars(at_, at_ + 20, value).ptr;
    }
    // Requires: the time is finite (the writer refuses others).
    template <std::size_t N>
    void date(const char (&name)[N], FoundationDate value) {
        key(name);
        at_ = platform::writeJsonDouble(at_, millisecondsSince1970(value));
    }
    // An object member whose own members `members` writes.
    template <std::size_t N, class Members>
    void object(const char (&name)[N], Members&& members) {
        key(name);
        EntryWriter inner(at_);
        members(inner);
        at_ = inner.close();
    }
    template <std::size_t N>
    void digest(const char (&name)[N], const IntegrityMetadata& value) {
        object(name, [&](EntryWriter& inner) {
            inner.plainString("algorithm", platform::toRaw(value.algorithm()));
            inner.plainString("digest", value.digest());
        });
    }
    char* close() {
        if (first_) *at_++ = '{';
        *at_++ = '}';
        return at_;
    }

private:
    char* at_;
    bool first_ = true;
};

// The room one entry's members can take at most, besides its texts: every
// name and mark, the algorithm's name, numbers and times at their longest.
constexpr std::size_t kEntryRoomBesidesTexts = 768 + 2 * platform::kJsonDoubleRoom;

// A time the writer refuses is refused before anything of its entry is written.
void requireWritableTimes(FoundationDate occurredAt, FoundationDate observedAt) {
    for (const auto time : {observedAt, occurredAt}) {
        if (!std::isfinite(millisecondsSince1970(time)))
            throw platform::CanonicalJsonError(platform::CanonicalJsonError::Case::nonFiniteNumber);
    }
}

// Writes an entry at the end of `out` through a cursor, in room measured
// first: the string grows by what was written, with nothing filled before.
template <class Write>
void appendMeasured(std::string& out, std::size_t room, Write&& write) {
    const std::size_t at = out.size();
    out.resize_and_overwrite(at + room, [&](char* data, std::size_t) noexcept {
        return static_cast<std::size_t>(write(data + at) - data);
    });
}

void writeEntry(std::string& out, const FoundationEvent& event) {
    requireWritableTimes(event.occurredAt(), event.observedAt());
    const WrittenText key(event.idempotencyKey().rawValue());
    const WrittenText stream(event.streamID().rawValue());
    const auto& parent = event.directParentEventID();
    const std::size_t room = kEntryRoomBesidesTexts + key.size() + stream.size() + event.contentDigest().digest().size() +
        (parent ? parent->rawValue().size() : 0) + event.eventID().rawValue().size() +
        platform::toRaw(event.owner()).size() + event.projectID().rawValue().size() + event.taskID().rawValue().size();
    appendMeasured(out, room, [&](char* at) noexcept {
        EntryWriter writer(at);
        writer.digest("contentDigest", event.contentDigest());
        if (parent) writer.plainString("directParentEventID", parent->rawValue());
        writer.plainString("eventID", event.eventID().rawValue());
        writer.text("idempotencyKey", key);
        writer.date("observedAt", event.observedAt());
        writer.date("occurredAt", event.occurredAt());
        writer.plainString("owner", platform::toRaw(event.owner()));
        writer.plainString("projectID", event.projectID().rawValue());
        writer.unsignedNumber("sequence", event.sequence());
        writer.text("streamID", stream);
        writer.plainString("taskID", event.taskID().rawValue());
        return writer.close();
    });
}

void writeEntry(std::string& out, const FoundationReceipt& receipt) {
    requireWritableTimes(receipt.occurredAt(), receipt.observedAt());
    const WrittenText key(receipt.idempotencyKey().rawValue());
    const auto& binding = receipt.canonicalBinding();
    const std::size_t room = kEntryRoomBesidesTexts + key.size() + receipt.attemptID().rawValue().size() +
        (binding ? binding->digest().digest().size() : 0) + receipt.conversationWorkerID().rawValue().size() +
        receipt.eventID().rawValue().size() + receipt.leaseID().rawValue().size() +
        receipt.receiptID().rawValue().size() + receipt.resultDigest().digest().size() +
        receipt.runID().rawValue().size() + receipt.taskID().rawValue().size();
    appendMeasured(out, room, [&](char* at) noexcept {
        EntryWriter writer(at);
        writer.plainString("attemptID", receipt.attemptID().rawValue());
        if (binding) {
            writer.object("canonicalBinding", [&](EntryWriter& inner) {
                inner.digest("digest", binding->digest());
                inner.signedNumber("schemaVersion", binding->schemaVersion());
            });
        }
        writer.plainString("conversationWorkerID", receipt.conversationWorkerID().rawValue());
        writer.plainString("eventID", receipt.eventID().rawValue());
        writer.text("idempotencyKey", key);
        writer.plainString("leaseID", receipt.leaseID().rawValue());
        writer.date("observedAt", receipt.observedAt());
        writer.date("occurredAt", receipt.occurredAt());
        writer.plainString("receiptID", receipt.receiptID().rawValue());
        writer.digest("resultDigest", receipt.resultDigest());
        writer.plainString("runID", receipt.runID().rawValue());
        writer.plainString("taskID", receipt.taskID().rawValue());
        return writer.close();
    });
}

// `"<key>":[` each entry's canonical bytes, comma-separated `]`.
template <class Entry>
void appendEntries(std::string& out, std::string_view key, const std::vector<Entry>& entries) {
    out += '"';
    out += key;
    out += "\":[";
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (index > 0) out += ',';
        writeEntry(out, entries[index]);
    }
    out += ']';
}

// Reading the written form back. Every step answers false at the first byte
// that is not exactly what the writer writes; values go through the same
// constructors and checks as the tree's decoder, whose exceptions mean the
// same: leave this reading to the tree.
class WrittenFormReader {
public:
    explicit WrittenFormReader(platform::JsonTokenizer& tokens) : tokens_(tokens) {}

    bool expect(char character) { return tokens_.consume(character); }
    std::size_t remainingBytes() const { return tokens_.remaining().size(); }
    bool expect(std::string_view text) {
        if (!tokens_.remaining().starts_with(text)) return false;
        tokens_.advance(text.size());
        return true;
    }
    // `"<name>":` of the next member, its leading "," or "{" read by the
    // caller. Names are literals, compared at a length known when compiled.
    template <std::size_t N>
    bool key(const char (&name)[N]) {
        constexpr std::size_t size = N - 1;
        const auto rest = tokens_.remaining();
        if (rest.size() < size + 3 || rest[0] != '"' || std::memcmp(rest.data() + 1, name, size) != 0 ||
            rest[size + 1] != '"' || rest[size + 2] != ':') {
            return false;
        }
        tokens_.advance(size + 3);
        return true;
    }
    template <std::size_t N>
    bool peekKey(const char (&name)[N]) {
        constexpr std::size_t size = N - 1;
        const auto rest = tokens_.remaining();
        return rest.size() > size + 2 && rest[0] == '"' && std::memcmp(rest.data() + 1, name, size) == 0 &&
            rest[size + 1] == '"';
    }
    bool string(std::string& out) {
        out.clear();
        if (tokens_.atEnd() || tokens_.peek() != '"') return false;
        bool ascii = true;
        return tokens_.readString(out, ascii) == platform::JsonTokenFault::none;
    }
    // A string token whose bytes, up to its closing quotation mark, are all
    // bytes `plain` holds: those bytes are its text, with nothing to decode,
    // so the text is taken where it stands in the record. The cursor then
    // stands after the token. False, with the cursor unmoved, for any other
    // token (an escape among them), which string() then reads.
    bool plainString(std::string_view& out, const ByteClass& plain) {
        const auto rest = tokens_.remaining();
        if (rest.empty() || rest[0] != '"') return false;
        std::size_t end = 1;
        while (end < rest.size() && plain[static_cast<unsigned char>(rest[end])]) ++end;
        if (end == rest.size() || rest[end] != '"') return false;
        out = rest.substr(1, end - 1);
        tokens_.advance(end + 1);
        return true;
    }
    // A non-negative integer token, as the tree holds it (number_unsigned).
    bool unsignedNumber(std::uint64_t& value) {
        if (plainDigits(value)) return true;
        platform::JsonNumberToken token;
        if (!number(token) || !token.integral || token.negative) return false;
        return digitsValue(token.integerDigits, value);
    }
    // What readDouble gives for the number the strict reader would hold.
    bool milliseconds(double& value) {
        std::uint64_t whole = 0;
        if (plainDigits(whole)) {
            value = static_cast<double>(whole);
            return value < 18446744073709551616.0 && static_cast<std::uint64_t>(value) == whole;
        }
        platform::JsonNumberToken token;
        if (!number(token) || token.negative) return false;
        if (token.integral) {
            std::uint64_t whole = 0;
            if (!digitsValue(token.integerDigits, whole)) return false;
            value = static_cast<double>(whole);
            return value < 18446744073709551616.0 && static_cast<std::uint64_t>(value) == whole;
        }
        const char* const end = token.text.data() + token.text.size();
        const auto result = std::from_chars(token.text.data(), end, value);
        return result.ec == std::errc{} && result.ptr == end && std::isfinite(value);
    }
    bool date(FoundationDate& value) {
        double number = 0;
        if (!milliseconds(number)) return false;
        value = dateFromMillisecondsSince1970(number);
        return true;
    }
    // The digits of a digest object (its one algorithm checked), where they
    // stand in the record in the writer's form, else decoded into `scratch`.
    bool digestDigits(std::string_view& out, std::string& scratch) {
        // The writer's form, compared whole: the one algorithm, then 64 digits.
        static constexpr std::string_view kHead = "{\"algorithm\":\"sha256\",\"digest\":\"";
        constexpr std::size_t kDigits = 64;
        if (const auto rest = tokens_.remaining(); rest.size() >= kHead.size() + kDigits + 2 && rest.starts_with(kHead) &&
            rest[kHead.size() + kDigits] == '"' && rest[kHead.size() + kDigits + 1] == '}') {
            out = rest.substr(kHead.size(), kDigits);
            tokens_.advance(kHead.size() + kDigits + 2);
            return true;
        }
        if (!expect('{') || !key("algorithm") || !string(scratch)) return false;
        const auto algorithm = platform::fromRaw<IntegrityMetadata::Algorithm>(scratch);
        if (!algorithm || !expect(',') || !key("digest") || !string(scratch) || !expect('}')) return false;
        out = scratch;
        return true;
    }

private:
    // An integer token of at most 19 digits and no leading zero, followed by
    // neither a fraction nor an exponent: its value, read directly. False,
    // with the cursor unmoved, for every other token, which the tokenizer
    // then reads.
    bool plainDigits(std::uint64_t& value) {
        const auto rest = tokens_.remaining();
        std::size_t end = 0;
        std::uint64_t digits = 0;
        while (end < rest.size() && end < 19 && static_cast<unsigned char>(rest[end] - '0') < 10) {
            digits = digits * 10 + static_cast<std::uint64_t>(rest[end] - '0');
            ++end;
        }
        if (end == 0 || end == rest.size() || (end > 1 && rest[0] == '0')) return false;
        const char next = rest[end];
        if (static_cast<unsigned char>(next - '0') < 10 || next == '.' || next == 'e' || next == 'E') return false;
        value = digits;
        tokens_.advance(end);
        return true;
    }
    bool number(platform::JsonNumberToken& token) {
        return !tokens_.atEnd() && tokens_.readNumber(token) == platform::JsonTokenFault::none;
    }
    static bool digitsValue(std::string_view digits, std::uint64_t& value) {
        value = 0;
        for (const char digit : digits) {
            const auto next = static_cast<std::uint64_t>(digit - '0');
            if (value > (std::numeric_limits<std::uint64_t>::max() - next) / 10) return false;
            value = value * 10 + next;
        }
        return true;
    }

    platform::JsonTokenizer& tokens_;
};

// The text of a string member where it stands in the record when every
// byte is one `plain` holds, else decoded into `scratch`.
bool readText(WrittenFormReader& reader, const ByteClass& plain, std::string& scratch, std::string_view& out) {
    if (reader.plainString(out, plain)) return true;
    if (!reader.string(scratch)) return false;
    out = scratch;
    return true;
}

// An event's texts as they stand in the record (or decoded, each into a
// scratch text of its own): the event is built from them in one step, each
// value checked by its own type as it is made in its place. Which check
// refuses first does not matter here: any refusal leaves the record to the
// tree's decoder.
struct EventTexts {
    std::string_view digest, parent, eventID, key, owner, projectID, streamID, taskID;
    std::array<std::string, 8> scratch;
};

bool readEvent(WrittenFormReader& reader, std::vector<FoundationEvent>& events, EventTexts& texts) {
    auto& scratch = texts.scratch;
    if (!reader.expect('{') || !reader.key("contentDigest") || !reader.digestDigits(texts.digest, scratch[0]) ||
        !reader.expect(',')) {
        return false;
    }
    const bool hasParent = reader.peekKey("directParentEventID");
    if (hasParent && (!reader.key("directParentEventID") ||
                      !readText(reader, kIdentifierBytes, scratch[1], texts.parent) || !reader.expect(','))) {
        return false;
    }
    FoundationDate observedAt{};
    FoundationDate occurredAt{};
    std::uint64_t sequence = 0;
    if (!reader.key("eventID") || !readText(reader, kIdentifierBytes, scratch[2], texts.eventID) ||
        !reader.expect(',') || !reader.key("idempotencyKey") || !readText(reader, kKeyBytes, scratch[3], texts.key) ||
        !reader.expect(',') || !reader.key("observedAt") || !reader.date(observedAt) || !reader.expect(',') ||
        !reader.key("occurredAt") || !reader.date(occurredAt) || !reader.expect(',') || !reader.key("owner") ||
        !readText(reader, kKeyBytes, scratch[4], texts.owner) || !reader.expect(',') || !reader.key("projectID") ||
        !readText(reader, kIdentifierBytes, scratch[5], texts.projectID) || !reader.expect(',') ||
        !reader.key("sequence") || !reader.unsignedNumber(sequence) || !reader.expect(',') ||
        !reader.key("streamID") || !readText(reader, kKeyBytes, scratch[6], texts.streamID) || !reader.expect(',') ||
        !reader.key("taskID") || !readText(reader, kIdentifierBytes, scratch[7], texts.taskID) || !reader.expect('}')) {
        return false;
    }
    const auto owner = platform::fromRaw<FoundationComponent>(texts.owner);
    if (!owner) return false;
    events.emplace_back(DomainID<EventDomain>::validating(texts.eventID),
                        DomainID<ProjectDomain>::validating(texts.projectID),
                        DomainID<TaskDomain>::validating(texts.taskID), sequence,
                        FoundationEventStreamID::validating(texts.streamID),
                        hasParent ? std::optional(DomainID<EventDomain>::validating(texts.parent)) : std::nullopt,
                        occurredAt, observedAt, IdempotencyKey::validating(texts.key),
                        IntegrityMetadata(IntegrityMetadata::Algorithm::sha256, texts.digest), *owner);
    return true;
}

// A receipt's texts, as an event's are.
struct ReceiptTexts {
    std::string_view attemptID, bindingDigest, workerID, eventID, key, leaseID, receiptID, resultDigest, runID, taskID;
    std::array<std::string, 10> scratch;
};

bool readReceipt(WrittenFormReader& reader, std::vector<FoundationReceipt>& receipts, ReceiptTexts& texts) {
    auto& scratch = texts.scratch;
    if (!reader.expect('{') || !reader.key("attemptID") ||
        !readText(reader, kIdentifierBytes, scratch[0], texts.attemptID) || !reader.expect(',')) {
        return false;
    }
    const bool hasBinding = reader.peekKey("canonicalBinding");
    std::uint64_t schemaVersion = 0;
    if (hasBinding &&
        (!reader.key("canonicalBinding") || !reader.expect('{') || !reader.key("digest") ||
         !reader.digestDigits(texts.bindingDigest, scratch[1]) || !reader.expect(',') || !reader.key("schemaVersion") ||
         !reader.unsignedNumber(schemaVersion) ||
         schemaVersion > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) || !reader.expect('}') ||
         !reader.expect(','))) {
        return false;
    }
    FoundationDate observedAt{};
    FoundationDate occurredAt{};
    if (!reader.key("conversationWorkerID") || !readText(reader, kIdentifierBytes, scratch[2], texts.workerID) ||
        !reader.expect(',') || !reader.key("eventID") || !readText(reader, kIdentifierBytes, scratch[3], texts.eventID) ||
        !reader.expect(',') || !reader.key("idempotencyKey") || !readText(reader, kKeyBytes, scratch[4], texts.key) ||
        !reader.expect(',') || !reader.key("leaseID") || !readText(reader, kIdentifierBytes, scratch[5], texts.leaseID) ||
        !reader.expect(',') || !reader.key("observedAt") || !reader.date(observedAt) || !reader.expect(',') ||
        !reader.key("occurredAt") || !reader.date(occurredAt) || !reader.expect(',') || !reader.key("receiptID") ||
        !readText(reader, kIdentifierBytes, scratch[6], texts.receiptID) || !reader.expect(',') ||
        !reader.key("resultDigest") || !reader.digestDigits(texts.resultDigest, scratch[7]) || !reader.expect(',') ||
        !reader.key("runID") || !readText(reader, kIdentifierBytes, scratch[8], texts.runID) || !reader.expect(',') ||
        !reader.key("taskID") || !readText(reader, kIdentifierBytes, scratch[9], texts.taskID) || !reader.expect('}')) {
        return false;
    }
    std::optional<FoundationCanonicalReceiptBinding> binding;
    if (hasBinding) {
        binding.emplace(static_cast<std::int64_t>(schemaVersion),
                        IntegrityMetadata(IntegrityMetadata::Algorithm::sha256, texts.bindingDigest));
    }
    const auto& receipt = receipts.emplace_back(
        DomainID<ReceiptDomain>::validating(texts.receiptID), DomainID<TaskDomain>::validating(texts.taskID),
        DomainID<ConversationWorkerDomain>::validating(texts.workerID), DomainID<RunDomain>::validating(texts.runID),
        DomainID<AttemptDomain>::validating(texts.attemptID), DomainID<LeaseDomain>::validating(texts.leaseID),
        DomainID<EventDomain>::validating(texts.eventID),
        IntegrityMetadata(IntegrityMetadata::Algorithm::sha256, texts.resultDigest), occurredAt, observedAt,
        std::move(binding));
    // The stored key must be the one the other fields derive (a derived key
    // is always valid, so an invalid stored one differs too).
    if (receipt.idempotencyKey().rawValue() != texts.key) {
        receipts.pop_back();
        return false;
    }
    return true;
}

// No written entry is shorter: member names, punctuation, a digest's 64
// digits and at least one byte for every other value add up to these.
constexpr std::size_t kSmallestWrittenEvent = 256;
constexpr std::size_t kSmallestWrittenReceipt = 278;

// `entries` is reserved for as many entries as the rest of the text could
// hold at `smallestEntry` bytes each, so reading never moves one: the room
// not used is never touched.
template <class Entry, class Read>
bool readEntries(WrittenFormReader& reader, std::vector<Entry>& entries, std::size_t smallestEntry, Read read) {
    if (!reader.expect('[')) return false;
    if (reader.expect(']')) return true;
    entries.reserve(reader.remainingBytes() / smallestEntry + 1);
    do {
        if (!read(reader, entries)) return false;
    } while (reader.expect(','));
    return reader.expect(']');
}

} // namespace

std::optional<FoundationLedgerSnapshot> FoundationLedgerSnapshot::readWrittenForm(platform::JsonTokenizer& tokens) {
    try {
        WrittenFormReader reader(tokens);
        std::vector<FoundationEvent> events;
        std::vector<FoundationReceipt> receipts;
        EventTexts eventTexts;
        const auto readEventInto = [&eventTexts](WrittenFormReader& from, std::vector<FoundationEvent>& into) {
            return readEvent(from, into, eventTexts);
        };
        ReceiptTexts receiptTexts;
        const auto readReceiptInto = [&receiptTexts](WrittenFormReader& from, std::vector<FoundationReceipt>& into) {
            return readReceipt(from, into, receiptTexts);
        };
        if (!reader.expect('{') || !reader.key("events") ||
            !readEntries(reader, events, kSmallestWrittenEvent, readEventInto) || !reader.expect(',') ||
            !reader.key("receipts") || !readEntries(reader, receipts, kSmallestWrittenReceipt, readReceiptInto) ||
            !reader.expect('}')) {
            return std::nullopt;
        }
        return FoundationLedgerSnapshot(std::move(events), std::move(receipts));
    } catch (...) {
        return std::nullopt;
    }
}

std::string canonicalPayloadText(const FoundationLedgerSnapshot& snapshot) {
    // The members in key order, as the canonical writer sorts them. The
    // room reserved is more than entries take, and leaves some for the
    // envelope a store wraps around the text.
    std::string out;
    out.reserve(400 * (snapshot.events().size() + snapshot.receipts().size()) + kEnvelopeRoom);
    out += '{';
    appendEntries(out, "events", snapshot.events());
    out += ',';
    appendEntries(out, "receipts", snapshot.receipts());
    out += '}';
    return out;
}

platform::Bytes canonicalPayloadBytes(const FoundationLedgerSnapshot& snapshot) {
    return platform::toBytes(canonicalPayloadText(snapshot));
}

nlohmann::json JsonCoding<FoundationLedgerSnapshot>::encode(const FoundationLedgerSnapshot& snapshot) {
    return nlohmann::json{{"events", encodeJson(snapshot.events())}, {"receipts", encodeJson(snapshot.receipts())}};
}

FoundationLedgerSnapshot JsonCoding<FoundationLedgerSnapshot>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto events = decodeMember<std::vector<FoundationEvent>>(object, "events");
    auto receipts = decodeMember<std::vector<FoundationReceipt>>(object, "receipts");
    return FoundationLedgerSnapshot(std::move(events), std::move(receipts));
}

} // namespace tessory::foundation
