// The sharing cryptography at its limits: sealing and opening a payload of
// 32 KiB (one HPKE set-up, one AES-256-GCM pass, two SHA-256 passes and one
// signature, and on opening the checks and the verification before the
// decryption), and a rotation's registration proof (one key agreement, HKDF,
// HMAC and two signatures).

#include "TessorySharing/crypto/SharingCrypto.hpp"

#include "TessorySharingWire/records/SharingChallenge.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace tessory::sharing;
namespace Wire = tessory::sharing::SharingWire;

// The fields are twenty strings matched by position alone, so the compiler can't notice two that
// are swapped. Sealing and opening both take their context from here, which keeps the two
// benchmarks on the same input.
SharingContext benchContext() {
    return SharingContext({std::string(Wire::contract),
                           std::string(Wire::suite),
                           "dev2",
                           "tessory-user-dev2-v1",
                           "11111111-1111-4111-8111-111111111111",
                           "22222222-2222-4222-9222-222222222222",
                           "33333333-3333-4333-a333-333333333333",
                           "44444444-4444-4444-b444-444444444444",
                           "55555555-5555-4555-8555-555555555555",
                           "3",
                           "66666666-6666-4666-8666-666666666666",
                           "77777777-7777-4777-8777-777777777777",
                           "1",
                           "88888888-8888-4888-8888-888888888888",
                           "99999999-9999-4999-8999-999999999999",
                           "2",
                           "1",
                           "1",
                           "2030-01-01T00:10:00.000Z",
                           "1"});
}

// A fixed time in place of the system clock, so the outcome doesn't depend on the day of the run.
// The time in the context is ten minutes later and the one in the challenge five; moving this one
// means moving them too.
const tessory::platform::SwiftDate kNow = Wire::time("2030-01-01T00:00:00.000Z");

// Keys, context and payload are made before the loop, so key generation isn't timed. Sealing needs
// the recipient's public agreement key only, but the sender's whole key set, as it also signs.
void sealPayload(benchmark::State& state) {
    const SharingDeviceKeys sender;
    const SharingDeviceKeys recipient;
    const auto context = benchContext();
    // 32,768 bytes are the 32 KiB limit; openPayload seals the same size, so the two results can
    // be compared.
    const ProtectedSharingPayload payload(tessory::platform::Bytes(32768, 0x5a));
    for (auto _ : state) {
        benchmark::DoNotOptimize(SharingCrypto::seal(payload, context, recipient.agreementPublicKey(), sender));
    }
}
BENCHMARK(sealPayload)->Unit(benchmark::kMillisecond);

// The mirror of sealPayload: here the recipient's whole key set is needed and only the public
// signing key of the sender.
void openPayload(benchmark::State& state) {
    const SharingDeviceKeys sender;
    const SharingDeviceKeys recipient;
    const auto context = benchContext();
    const auto envelope = SharingCrypto::seal(ProtectedSharingPayload(tessory::platform::Bytes(32768, 0x5a)), context,
                                              recipient.agreementPublicKey(), sender);
    // Taken once before the loop, so computing the expected hash isn't part of the measured time;
    // whatever open hashes itself still is.
    const auto hash = envelope.envelopeHash();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            SharingCrypto::open(envelope, context, hash, sender.signingPublicKey(), recipient, kNow));
    }
}
BENCHMARK(openPayload)->Unit(benchmark::kMillisecond);

// Three key sets take part: the candidate being registered, the previous one it replaces, and the
// server's, of which only the public agreement key enters the challenge.
void registrationProof(benchmark::State& state) {
    const SharingDeviceKeys candidate;
    const SharingDeviceKeys previous;
    const SharingDeviceKeys server;
    // Also matched by position: the identifiers come first, then the three public keys, two values
    // of 32 bytes in base64 and the time.
    SharingChallenge::Fields fields{"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa",
                                    "11111111-1111-4111-8111-111111111111",
                                    "66666666-6666-4666-8666-666666666666",
                                    "77777777-7777-4777-8777-777777777777",
                                    "1",
                                    "1",
                                    candidate.signingPublicKey(),
                                    candidate.agreementPublicKey(),
                                    server.agreementPublicKey(),
                                    Wire::base64(tessory::platform::Bytes(32, 1)),
                                    Wire::base64(tessory::platform::Bytes(32, 2)),
                                    "2030-01-01T00:05:00.000Z",
                                    ""};
    // The hash covers the transcript of the fields, so it is computed after they are filled and
    // before the challenge is built. A field changed below this line would no longer agree with
    // it.
    fields.transcriptHash = Wire::digest(SharingChallenge::transcript(fields));
    const SharingChallenge challenge(fields);
    // Holding a value here is what makes this the rotation case, with a signature by the previous
    // keys beside the candidate's.
    const std::optional<SharingDeviceKeys> rotatedFrom(previous);
    for (auto _ : state) {
        // The user, device and key identifiers are read from the challenge's own fields, so the
        // arguments agree with the challenge even if those values are edited.
        benchmark::DoNotOptimize(SharingCrypto::registrationProof(challenge, fields.actorUserID, fields.deviceID,
                                                                  fields.keyID, "1", candidate, rotatedFrom, kNow));
    }
}
BENCHMARK(registrationProof)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
