// The durable confirmation artefact as the seat's record store holds it, on
// arbitrary bytes. Beyond not crashing: only the decoder's two refusals may
// come out, whatever is accepted passes the artefact validation, and it
// writes back to bytes that read as the same artefact.

#include "FuzzRefusals.hpp"

#include "CollaborationBinding/confirmation/ChatGPTDurableAccountOperationConfirmationArtifact.hpp"

#include "TessoryPlatform/json/JsonReadError.hpp"

#include <cstdint>
#include <cstdlib>

using namespace tessory::binding;
using namespace tessory::foundation;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tessory::fuzzing::refusalsAllowed<tessory::platform::JsonReadError, ChatGPTAccountOperationConfirmationError>([&] {
        const auto tree = parseRecordJson(tessory::platform::ByteView(data, size));
        const auto artifact = decodeJson<ChatGPTDurableAccountOperationConfirmationArtifact>(JsonValueReader(tree));
        ChatGPTDurableAccountOperationConfirmationArtifact::validate(artifact);
        if (artifact.willExecute || !artifact.liveAdapterDeferred) std::abort();
        const auto bytes = canonicalBytes(encodeJson(artifact));
        const auto again = parseRecordJson(bytes);
        if (decodeJson<ChatGPTDurableAccountOperationConfirmationArtifact>(JsonValueReader(again)) != artifact) std::abort();
    });
    return 0;
}
