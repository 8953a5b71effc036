// The account queue's stored documents on arbitrary bytes: settings, generation
// documents and redo records. Beyond not crashing: whatever is accepted writes
// back to bytes that read as the same value, and a redo record is accepted only
// as its own canonical bytes.

#include "FuzzRefusals.hpp"

#include "TessoryFoundation/queue/AccountQueueGenerationRecords.hpp"
#include "TessoryFoundation/queue/AccountQueueGenerationStoreError.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsPersistenceError.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"

#include "TessoryPlatform/json/JsonReadError.hpp"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace tessory::foundation;

const auto refusalsAllowed = [](auto&& body) {
    tessory::fuzzing::refusalsAllowed<tessory::platform::JsonReadError, AccountQueueGenerationStoreError,
                                      AccountQueueSettingsPersistenceError>(body);
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tessory::platform::ByteView bytes(data, size);
    refusalsAllowed([&] {
        const auto settings = AccountQueueSettingsRepository::decode(bytes);
        if (AccountQueueSettingsRepository::decode(AccountQueueSettingsRepository::encode(settings)) != settings) {
            std::abort();
        }
    });
    refusalsAllowed([&] {
        const auto generation = queue_generation::decodeGeneration(bytes);
        if (queue_generation::decodeGeneration(queue_generation::encode(generation)) != generation) std::abort();
    });
    refusalsAllowed([&] {
        const auto redo = queue_generation::decodeRedo(bytes);
        const auto canonical = queue_generation::encode(redo);
        if (canonical.size() != size || !std::equal(canonical.begin(), canonical.end(), data)) std::abort();
    });
    return 0;
}
