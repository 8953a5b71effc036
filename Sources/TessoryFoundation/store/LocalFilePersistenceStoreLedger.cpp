// The foundation ledger kept as one record of the store.
//
// A ledger of thousands of entries is megabytes of JSON. The bytes this store
// writes are read back without a tree: the envelope's few members are read by
// the strict reader as a small document of their own, the payload in its
// written form. Anything else (another writer's spacing or escapes, damage)
// takes the general path, so what a load decides never depends on the path.

#include "TessoryFoundation/store/FoundationLedgerSnapshot.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"

#include "TessoryPlatform/json/JsonTokenizer.hpp"

namespace tessory::foundation {

namespace {

// Steps over one value of any kind; false at anything the grammar refuses or
// nested deeper than a record's header ever is.
bool skipLedgerHeaderValue(platform::JsonTokenizer& tokens, std::string& scratch, int depth = 0) {
    if (tokens.atEnd() || depth > 16) return false;
    switch (tokens.peek()) {
    case '"': {
        bool ascii = true;
        scratch.clear();
        return tokens.readString(scratch, ascii) == platform::JsonTokenFault::none;
    }
    case '{':
    case '[': {
        const bool object = tokens.peek() == '{';
        const char close = object ? '}' : ']';
        tokens.advance(1);
        if (tokens.consume(close)) return true;
        do {
            if (object && (!skipLedgerHeaderValue(tokens, scratch, depth + 1) || !tokens.consume(':'))) return false;
            if (!skipLedgerHeaderValue(tokens, scratch, depth + 1)) return false;
        } while (tokens.consume(','));
        return tokens.consume(close);
    }
    case 't': return tokens.consumeLiteral("true");
    case 'f': return tokens.consumeLiteral("false");
    case 'n': return tokens.consumeLiteral("null");
    default: {
        platform::JsonNumberToken number;
        return tokens.readNumber(number) == platform::JsonTokenFault::none;
    }
    }
}

struct WrittenLedgerRecord {
    EnvelopeHeaderFields header;
    FoundationLedgerSnapshot payload;
};

// The envelope as the store writes it, checked as the envelope checks its
// members, or nullopt. The members other than "payload" are copied, byte for
// byte, into a document with a null payload, which the strict reader and the
// envelope's own decoder read as ever.
std::optional<WrittenLedgerRecord> readWrittenLedgerEnvelope(platform::ByteView bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    platform::JsonTokenizer tokens(text);
    std::optional<FoundationLedgerSnapshot> payload;
    std::string header = "{";
    std::string key;
    if (!tokens.consume('{')) return std::nullopt;
    do {
        const char* const memberStart = tokens.position();
        bool ascii = true;
        key.clear();
        if (tokens.atEnd() || tokens.peek() != '"' || tokens.readString(key, ascii) != platform::JsonTokenFault::none ||
            !ascii || !tokens.consume(':')) {
            return std::nullopt;
        }
        if (header.size() > 1) header += ',';
        if (key == "payload") {
            if (payload) return std::nullopt;
            payload = FoundationLedgerSnapshot::readWrittenForm(tokens);
            if (!payload) return std::nullopt;
            header += "\"payload\":null";
        } else {
            if (!skipLedgerHeaderValue(tokens, key)) return std::nullopt;
            header.append(memberStart, tokens.position());
        }
    } while (tokens.consume(','));
    if (!tokens.consume('}') || !tokens.atEnd() || !payload) return std::nullopt;
    header += '}';
    try {
        const auto tree = parseRecordJson(platform::asBytes(header));
        if (FoundationPersistenceCodec::assessParsed(tree).kind != PersistenceLoadDecision::Kind::supported)
            return std::nullopt;
        auto fields = FoundationPersistenceCodec::decodeEnvelopeFields(tree, [](JsonValueReader) {});
        fields.validate();
        return WrittenLedgerRecord{std::move(fields), std::move(*payload)};
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

void LocalFilePersistenceStore::saveLedger(const FoundationLedgerSnapshot& snapshot,
                                           const DomainID<RecordDomain>& recordID, std::uint64_t revision,
                                           std::optional<std::uint64_t> expectedRevision, FoundationDate createdAt,
                                           FoundationDate updatedAt) {
    // A snapshot made by validating, or loaded here, is known to replay.
    snapshot.checkReplay();
    saveSealed(recordID, revision, createdAt, updatedAt, "ledger-snapshot", snapshot, expectedRevision, true);
}

DurableReadOutcome<FoundationLedgerSnapshot>
LocalFilePersistenceStore::loadLedger(const DomainID<RecordDomain>& recordID) {
    {
        std::lock_guard lock(mutex_);
        const auto directory = prepareRoot();
        const auto paths = recordPaths(directory.get(), recordID);
        if (!entryExists(directory.get(), paths.primaryName))
            throw DurableStoreError(DurableStoreError::Case::notFound);
        rejectSymbolicLink(directory.get(), paths.primaryName);
        const auto file = readRecordFile(directory.get(), paths.primaryName);
        auto record = file.oversized ? std::nullopt : readWrittenLedgerEnvelope(file.bytes);
        bool sound = record && record->header.recordID == recordID;
        bool replayed = false;
        if (sound) {
            if (const auto* known = knownSound(recordID, file.bytes, typeid(FoundationLedgerSnapshot))) {
                replayed = known->wholeChecked;
            } else {
                try {
                    if (FoundationIntegrity::payloadDigest(record->payload).digest() !=
                        record->header.integrity.digest()) {
                        throw DurableStoreError(DurableStoreError::Case::integrityMismatch);
                    }
                    rememberSound(recordID, SoundPrimary::ofFile(file.bytes, record->header.revision,
                                                                 typeid(FoundationLedgerSnapshot)));
                } catch (...) {
                    sound = false;
                }
            }
        }
        if (sound) {
            // Checked once here; a save of what this load returns need not
            // check it again, nor a load of the same bytes.
            record->payload.replayed_ = replayed;
            auto payload = FoundationLedgerSnapshot::replayChecked(std::move(record->payload));
            if (!replayed) soundPrimaries_.at(recordID.rawValue()).wholeChecked = true;
            return {DurableReadOutcome<FoundationLedgerSnapshot>::Loaded{
                PersistenceEnvelope<FoundationLedgerSnapshot>(std::move(record->header), std::move(payload))}};
        }
    }
    // Not the form this store writes: the general load classifies it.
    auto outcome = load<FoundationLedgerSnapshot>(recordID);
    if (const auto* envelope = outcome.loaded()) envelope->payload().checkReplay();
    return outcome;
}

} // namespace tessory::foundation
