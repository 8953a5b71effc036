// Generation documents, redo records and the store's entry names: what is
// accepted, what is refused with which case, and the exact bytes written.

#include "TessoryFoundation/queue/AccountQueueGenerationTestSupport.hpp"

#include "TessoryPlatform/text/Base64.hpp"

namespace tessory::foundation {
namespace {

using namespace testing;
using namespace queue_generation;

// Checks the byte formats the generation store rests on: documents, redo records and entry names
// are built or spelt out, then encoded, decoded or parsed, and the result or the error is
// compared. The kind of error matters as much as the refusal. JsonReadError comes from reading the
// JSON itself, invalidGraph from a generation document or a layout or segment name, and
// unsafeStorage from a redo record that parses but is not in its one accepted form.
std::string settingsText() { return platform::toString(settingsBytes({1})); }
std::string base64(const std::string& text) { return platform::base64Encode(platform::asBytes(text)); }
platform::Bytes bytesOf(const std::string& text) { return platform::toBytes(text); }

TEST(AccountQueueGenerationDocumentTests, EncodesSortedCompactAndNamesByDigest) {
    const Generation root{1, std::nullopt, settingsBytes({1})};
    const auto bytes = encode(root);
    std::string escaped;
    // The encoder writes each slash of the base64 as a backslash and a slash, so the expected text
    // has to be escaped the same way before the bytes are compared.
    for (const char c : platform::base64Encode(root.settings))
        escaped += c == '/' ? std::string("\\/") : std::string(1, c);
    EXPECT_EQ(platform::toString(bytes), R"({"settings":")" + escaped + R"(","version":1})");
    EXPECT_EQ(decodeGeneration(bytes), root);

    // A child refers to its parent by the digest of the parent's encoded bytes, so any change to
    // the encoding changes the whole chain. The root has no parent key; here the key comes first
    // because keys are sorted.
    const Generation child{1, digest(bytes), settingsBytes({2})};
    const auto childText = platform::toString(encode(child));
    EXPECT_TRUE(childText.starts_with(R"({"parent":")" + digest(bytes) + R"(","settings":")"));
    EXPECT_EQ(decodeGeneration(encode(child)), child);
}

TEST(AccountQueueGenerationDocumentTests, ReadsBothSpellingsOfASlashInBase64) {
    // Base64 with "/" written escaped (as the encoder does) and plain.
    const auto settings = settingsText();
    const auto encoded = base64(settings);
    std::string escaped;
    for (const char c : encoded) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
    for (const auto& form : {encoded, escaped}) {
        const auto generation = decodeGeneration(bytesOf(R"({"settings":")" + form + R"(","version":1})"));
        EXPECT_EQ(platform::toString(generation.settings), settings);
    }
}

TEST(AccountQueueGenerationDocumentTests, RefusesWhatIsNoGenerationDocument) {
    const auto settings = base64(settingsText());
    struct Refusal {
        const char* name;
        std::string text;
    };
    // The long entry is a complete document followed by 131,073 spaces. Trailing spaces are legal
    // JSON, so its length is what gets it refused.
    const Refusal refusals[] = {
        {"empty", ""},
        {"131,073 bytes", R"({"settings":")" + settings + R"(","version":1})" + std::string(131'073, ' ')},
        {"an array", "[]"},
        {"an extra key", R"({"extra":0,"settings":")" + settings + R"(","version":1})"},
        {"no settings", R"({"version":1})"},
        {"version 2", R"({"settings":")" + settings + R"(","version":2})"},
        {"an upper-case parent",
         R"({"parent":")" + std::string(64, 'A') + R"(","settings":")" + settings + R"(","version":1})"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        expectStoreError(StoreCase::invalidGraph, [&] { decodeGeneration(bytesOf(refusal.text)); });
    }
    // Cut-off JSON and a bare string fail with the reader's own error, while the empty text and
    // the array above end as invalidGraph.
    EXPECT_THROW(decodeGeneration(bytesOf("{\"version\":")), platform::JsonReadError);
    EXPECT_THROW(decodeGeneration(bytesOf("\"text\"")), platform::JsonReadError);
    // An explicit null parent reads as no parent. Documents are more lenient here than redo
    // records, where a null oldTip is refused.
    const auto nullParent =
        decodeGeneration(bytesOf(R"({"parent":null,"settings":")" + settings + R"(","version":1})"));
    EXPECT_FALSE(nullParent.parent);
    // Settings the repository refuses are refused with its error.
    expectPersistenceError(PersistenceCase::invalidData,
                           [&] { decodeGeneration(bytesOf(R"({"settings":")" + base64("[]") + R"(","version":1})")); });
}

// Builds the record that the round-trip test copies and bends. The optional directories stay
// unset, so their key is absent from the text, and the checkpoint is a real encoded root document.
Redo sampleRedo() {
    Redo redo;
    redo.operation = *platform::Uuid::parse("0A0B0C0D-0000-4000-8000-000000000001");
    // The device has its upper 32 bits set: 0xFFFFFFFF00000001 is 18446744069414584321 in decimal,
    // the number searched for in the encoded text.
    redo.root = DirectoryIdentity{0xFFFF'FFFF'0000'0001ULL, 42, 0, 040700};
    redo.oldTip = std::string(64, 'a');
    Leaf leaf;
    leaf.name = std::string(64, 'a') + ".json";
    leaf.signature = Signature{DirectoryIdentity{7, 8, 0, 0100600}, 1, 10, 1, 2, 3, 4};
    leaf.sha256 = std::string(64, 'b');
    redo.inventory = {leaf};
    redo.checkpoint = encode(Generation{1, std::nullopt, settingsBytes({})});
    return redo;
}

TEST(AccountQueueGenerationRedoTests, RoundTripsOnlyInCanonicalForm) {
    const auto redo = sampleRedo();
    const auto bytes = encode(redo);
    EXPECT_EQ(decodeRedo(bytes), redo);
    const auto text = platform::toString(bytes);
    // A device beyond 32 bits keeps its full width.
    EXPECT_NE(text.find(R"("device":18446744069414584321)"), std::string::npos);

    // Each candidate is readable JSON, so the refusal has to come from the check of its form and
    // not from the reader.
    const auto refused = [](const std::string& candidate) {
        expectStoreError(StoreCase::unsafeStorage, [&] { decodeRedo(platform::toBytes(candidate)); });
    };
    refused(" " + text);
    // Drops the closing brace and appends one more key. "zzz" sorts last, so the key order still
    // holds and the unknown key is the only deviation.
    refused(text.substr(0, text.size() - 1) + R"(,"zzz":1})");
    auto nullTip = redo;
    nullTip.oldTip.reset();
    auto nullTipText = platform::toString(encode(nullTip));
    // The null goes in just before "operation", its sorted place, so the spelled-out null is all
    // that differs from a record without an old tip.
    nullTipText.insert(nullTipText.find(R"("operation")"), R"("oldTip":null,)");
    refused(nullTipText);
    auto reordered = text;
    const auto versionAt = reordered.find(R"(,"version":1)");
    reordered.erase(versionAt, std::string(R"(,"version":1)").size());
    // Moves the version from its sorted place to the front. Keys and values stay the same; only
    // their order changes.
    reordered.insert(1, R"("version":1,)");
    refused(reordered);
    auto escaped = text;
    const auto operationAt = escaped.find("0A0B0C0D");
    // The escape stands for the digit 0, so the decoded string is unchanged and only the bytes
    // differ.
    escaped.replace(operationAt, 1, "\\u0030");
    refused(escaped);
    auto lowerOperation = text;
    lowerOperation.replace(lowerOperation.find("0A0B0C0D"), 8, "0a0b0c0d");
    refused(lowerOperation);
    refused("[]");
    EXPECT_THROW(decodeRedo(platform::toBytes("{")), platform::JsonReadError);
    // A missing required key, a field of the wrong type.
    auto noCheckpoint = text;
    const auto checkpointAt = noCheckpoint.find(R"("checkpoint")");
    // The cut runs up to the next key and takes the comma with it, which keeps the rest
    // well-formed JSON.
    noCheckpoint.erase(checkpointAt, noCheckpoint.find(R"("inventory")") - checkpointAt);
    refused(noCheckpoint);
    auto wrongType = text;
    // The 11 characters replaced are the key, the colon and the digit. A value of the wrong type
    // fails while it is read, hence the reader's error.
    wrongType.replace(wrongType.find(R"("version":1)"), 11, R"("version":"1")");
    EXPECT_THROW(decodeRedo(platform::toBytes(wrongType)), platform::JsonReadError);

    auto withDirectories = redo;
    withDirectories.directories = std::vector<ErasureDirectory>{};
    // Present but empty decodes; validation refuses it (see the store tests).
    EXPECT_EQ(decodeRedo(encode(withDirectories)).directories->size(), 0u);
}

TEST(AccountQueueGenerationNameTests, CanonicalUuidSuffixes) {
    const auto uuid = platform::Uuid::random();
    EXPECT_TRUE(canonicalUUIDSuffix(".pending-" + uuid.uuidString(), ".pending-"));
    EXPECT_FALSE(canonicalUUIDSuffix(".pending-" + uuid.lowercaseString(), ".pending-"));
    // After ".pending-" the rest is "erase-" and the UUID, which is no UUID, so an erasure marker
    // cannot pass for a pending document.
    EXPECT_FALSE(canonicalUUIDSuffix(".pending-erase-" + uuid.uuidString(), ".pending-"));
    EXPECT_TRUE(canonicalUUIDSuffix(".pending-erase-" + uuid.uuidString(), ".pending-erase-"));
}

TEST(AccountQueueGenerationNameTests, ErasurePaths) {
    const auto uuid = platform::Uuid::random().uuidString();
    const std::string document = std::string(64, 'c') + ".json";
    const std::string layout = "segments-v2-0003-" + std::string(64, 'd');
    const std::string segment = segmentName(1);
    struct Case {
        std::string path;
        bool valid;
    };
    // A valid path is either one entry name or exactly layout, segment and entry name. Erasure
    // markers are valid at the top level only, and a directory by itself is never a valid path.
    const Case cases[] = {
        {document, true},
        {".pending-" + uuid, true},
        {".pending-erase-" + uuid, true},
        {layout + "/" + segment + "/" + document, true},
        {layout + "/" + segment + "/.pending-" + uuid, true},
        {".pending-" + platform::Uuid::parse(uuid)->lowercaseString(), false},
        {layout, false},
        {layout + "/" + segment, false},
        {layout + "/" + segment + "/.pending-erase-" + uuid, false},
        {layout + "//" + document, false},
        {layout + "/" + segment + "/" + document + "/x", false},
        {".queue-compaction.json", false},
    };
    for (const auto& entry : cases) EXPECT_EQ(validErasurePath(entry.path), entry.valid) << entry.path;
}

TEST(AccountQueueGenerationNameTests, LayoutAndSegmentNamesHaveOneForm) {
    const std::string tip(64, 'e');
    const auto layout = Layout::parse("segments-v2-0002-" + tip);
    EXPECT_EQ(layout.capacity, 2);
    EXPECT_EQ(layout.name(), "segments-v2-0002-" + tip);
    EXPECT_EQ(Layout::parse("segments-v2-4096-" + tip).capacity, 4096);
    // The capacity has four padded digits and runs from 1 to 4096; the digest must be lower case
    // and end the name.
    for (const std::string& bad : std::vector<std::string>{
             "segments-v2-0000-" + tip, "segments-v2-4097-" + tip, "segments-v2-12-" + tip,
             "segments-v2-0002-" + tip + "-x", "segments-v2-0002-" + std::string(64, 'E'), "segments-v3-0002-" + tip}) {
        expectStoreError(StoreCase::invalidGraph, [&] { Layout::parse(bad); });
    }
    EXPECT_EQ(segmentOrdinal("segment-00000000000000000002"), 2u);
    EXPECT_EQ(segmentName(18446744073709551615ULL), "segment-18446744073709551615");
    // Ordinals start at 1 and take 20 digits. The row of nines has the right width but exceeds the
    // 64-bit maximum, 18446744073709551615.
    for (const std::string& bad :
         std::vector<std::string>{"segment-00000000000000000000", "segment-0000000000000000001",
                                  "segment-99999999999999999999", "segment-0000000000000000000a"}) {
        expectStoreError(StoreCase::invalidGraph, [&] { segmentOrdinal(bad); });
    }
}

} // namespace
} // namespace tessory::foundation
