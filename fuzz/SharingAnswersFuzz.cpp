// Fuzzes the sharing interface's answers, as every command decodes them, and
// the shared-login reader: neither may crash; an answer is refused only with
// invalidData or invalidBinding, a login only with invalidData; a login it
// reads encodes to the compact form, which reads back to the same bytes.

#include "TessorySharing/commands/SharingCommand.hpp"
#include "TessorySharing/commands/SharingResponse.hpp"
#include "TessorySharing/payload/SharingCredentialPayload.hpp"

#include "TessorySharingWire/errors/SharingError.hpp"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace tessory::sharing;

// Uses abort instead of assert, so a broken property still ends the process in a build with NDEBUG
// defined.
void check(bool condition) {
    if (!condition) std::abort();
}

constexpr const char* kID = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
constexpr const char* kGrantID = "33333333-3333-4333-a333-333333333333";

// Built once, on the first call, and reused for the rest of the run. The identifiers are fixed, so
// a given input meets the same commands each time.
const std::vector<SharingCommand>& commands() {
    static const std::vector<SharingCommand> all = [] {
        const SharingSensitiveInput sensitive(kGrantID, kID, "1", "1", std::string(64, 'a'));
        return std::vector<SharingCommand>{
            SharingCommand::PeerDevices{"qv_0123456789abcdef0123456789abcdef"},
            SharingCommand::RevokeDevice{kID, kID, "1"},
            SharingCommand::Grants{SharingDirection::incoming, 50, std::nullopt},
            SharingCommand::Grant{kGrantID},
            SharingCommand::Envelope{sensitive},
            SharingCommand::Authorize{sensitive, SharingAuthorizationAction::load},
            SharingCommand::Operation{kID},
            SharingCommand::Device{},
            SharingCommand::Devices{},
        };
    }();
    return all;
}

// Copies the bytes into a string inside the callback, so the result can be compared after
// withValue has returned.
std::string encodedLogin(const SharingCredentialPayload& payload) {
    return payload.protectedPayload().withValue(
        [](tessory::platform::ByteView bytes) { return tessory::platform::toString(bytes); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tessory::platform::ByteView body(data, size);
    // Each command decodes the same body in its own try block, so a refusal by one does not keep
    // the later ones from running. An exception that is not a SharingError is not caught and ends
    // the run.
    for (const auto& command : commands()) {
        try {
            (void)command.decodeResponse(body, std::chrono::seconds(1));
        } catch (const SharingError& error) {
            check(error.errorCase() == SharingErrorCase::invalidData ||
                  error.errorCase() == SharingErrorCase::invalidBinding);
        }
    }
    // Longer inputs skip the login part; one of exactly kMaximumBytes still goes through.
    if (size <= ProtectedSharingPayload::kMaximumBytes) {
        try {
            const SharingCredentialPayload login{ProtectedSharingPayload(body)};
            const auto encoded = encodedLogin(login);
            const SharingCredentialPayload again{ProtectedSharingPayload(tessory::platform::asBytes(encoded))};
            // Compares the two encodings, not the encoding with the input, because an accepted
            // login need not have arrived in compact form.
            check(encodedLogin(again) == encoded);
        } catch (const SharingError& error) {
            check(error.errorCase() == SharingErrorCase::invalidData);
        }
    }
    return 0;
}
