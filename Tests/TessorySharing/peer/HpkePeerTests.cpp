// The sharing suite against an independent HPKE (@hpke/core from npm): its
// recorded vectors, with the refusals it made, open here the same way; and,
// where the package is installed, it opens what we seal and we open what it
// seals.

#include "TessorySharing/primitives/Hpke.hpp"
#include "TessorySharing/crypto/SharingCrypto.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace tessory::sharing {
namespace {

// The decoded result is dereferenced unchecked, so the recorded values must be well-formed
// hexadecimal; a value that is not text makes get throw.
platform::Bytes fromHex(const nlohmann::json& value) { return *platform::hexDecode(value.get<std::string>()); }

// The path starts from the source directory, so the working directory does not matter. A file that
// cannot be opened reads as empty and parse throws, so the test cannot pass without its vectors.
nlohmann::json recordedVectors() {
    std::ifstream file(std::string(TESSORY_TEST_SOURCE_DIR) + "/peer/hpke-peer-vectors.json");
    return nlohmann::json::parse(file);
}

// Setting up and opening share one try block, so a refused encapsulated key and a failed
// authentication both come back as nullopt. Other exceptions pass on and fail the test.
std::optional<platform::Bytes> openHere(const curve::PrivateKey& recipient, platform::ByteView enc,
                                        platform::ByteView info, platform::ByteView aad, platform::ByteView ct) {
    try {
        const auto context = hpke::setupBaseRecipient(hpke::kSharingSuite, enc, recipient, info);
        // Every call sets up a new context for one message, so the number is 0, as on the sealing
        // side.
        const auto plaintext = context.open(0, aad, ct);
        return platform::Bytes(plaintext.begin(), plaintext.end());
    } catch (const hpke::HpkeError&) {
        return std::nullopt;
    }
}

TEST(HpkePeerTest, ThePeersRecordedEnvelopesOpenAndItsRefusalsAreRefusedHereToo) {
    const auto vectors = recordedVectors();
    // The openings below use the recorded info, so this comparison is what ties the vectors to the
    // info SharingCrypto uses.
    EXPECT_EQ(platform::hexLower(SharingCrypto::info()), vectors["info"].get<std::string>());
    const auto recipient = curve::PrivateKey::fromScalar(curve::Curve::p256, fromHex(vectors["skR"]));
    EXPECT_EQ(platform::hexLower(recipient.publicPoint()), vectors["pkR"].get<std::string>());
    const auto info = fromHex(vectors["info"]);
    // The count is fixed because a loop over an empty list would pass without checking anything;
    // adding a vector means changing it.
    ASSERT_EQ(vectors["sealed"].size(), 3u);
    for (const auto& sealed : vectors["sealed"]) {
        const auto opened =
            openHere(recipient, fromHex(sealed["enc"]), info, fromHex(vectors["aad"]), fromHex(sealed["ct"]));
        ASSERT_TRUE(opened);
        EXPECT_EQ(platform::hexLower(*opened), sealed["pt"].get<std::string>());
    }
    ASSERT_EQ(vectors["refusals"].size(), 6u);
    for (const auto& refusal : vectors["refusals"]) {
        SCOPED_TRACE(refusal["name"].get<std::string>());
        // A refusal carries its own info only where it differs from the shared one; the
        // recipient's key is the same for all of them.
        const auto refusalInfo = refusal.contains("info") ? fromHex(refusal["info"]) : info;
        EXPECT_FALSE(
            openHere(recipient, fromHex(refusal["enc"]), refusalInfo, fromHex(refusal["aad"]), fromHex(refusal["ct"])));
    }
}

#ifdef TESSORY_HPKE_CORE
// A failed run is recorded but does not stop here, and parse then throws if no JSON was printed. A
// refusal by the peer must therefore be a successful run whose answer says so.
nlohmann::json runPeer(std::vector<std::string> arguments) {
    platform::ProcessRequest request;
    request.executable = TESSORY_NODE;
    // The script and the package path go in front, so callers pass just the operation and its
    // operands.
    arguments.insert(arguments.begin(),
                     {std::string(TESSORY_TEST_SOURCE_DIR) + "/peer/hpke-peer.mjs", TESSORY_HPKE_CORE});
    request.arguments = std::move(arguments);
    request.environment = {{"PATH", "/usr/bin:/bin"}};
    request.timeout = std::chrono::seconds(30);
    const auto result = platform::runProcess(request, {}, platform::SystemClock::shared());
    EXPECT_TRUE(result.succeeded()) << platform::toString(result.standardError);
    return nlohmann::json::parse(platform::toString(result.standardOutput));
}

TEST(HpkePeerTest, ThePeerOpensWhatWeSealAndWeOpenWhatItSeals) {
    const auto recipient = curve::PrivateKey::generate(curve::Curve::p256);
    const auto info = platform::hexLower(SharingCrypto::info());
    const std::string aad = platform::hexLower(platform::toBytes("associated"));
    // 32768 bytes is also the longest payload the sharing code wraps; in hexadecimal it makes one
    // argument of 65536 characters.
    const platform::Bytes plaintext(32768, 0xa5);

    const auto sealedThere =
        runPeer({"seal", platform::hexLower(recipient.publicPoint()), info, aad, platform::hexLower(plaintext)});
    const auto opened = openHere(recipient, fromHex(sealedThere["enc"]), SharingCrypto::info(),
                                 *platform::hexDecode(aad), fromHex(sealedThere["ct"]));
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, plaintext);

    // The sender's setup yields a context and an encapsulated key, and the peer needs that key
    // beside the ciphertext to derive the same context.
    const auto sealer = hpke::setupBaseSender(hpke::kSharingSuite, recipient.publicPoint(), SharingCrypto::info());
    auto ciphertext = sealer.context.seal(0, *platform::hexDecode(aad), plaintext);
    const auto skR = platform::hexLower(recipient.scalar());
    const auto openedThere =
        runPeer({"open", skR, platform::hexLower(sealer.enc), info, aad, platform::hexLower(ciphertext)});
    // The empty default turns a missing plaintext into a failed comparison instead of an
    // exception.
    EXPECT_EQ(openedThere.value("pt", ""), platform::hexLower(plaintext));

    // One flipped bit in the last byte is the sole difference from the call that succeeded, so the
    // refusal must come from it.
    ciphertext.back() ^= 1;
    EXPECT_TRUE(runPeer({"open", skR, platform::hexLower(sealer.enc), info, aad, platform::hexLower(ciphertext)})
                    .value("refused", false));
}
#endif

} // namespace
} // namespace tessory::sharing
