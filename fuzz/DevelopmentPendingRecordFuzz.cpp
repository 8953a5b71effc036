// Reads arbitrary bytes as a development handoff's "pending.json" through the
// three readers (own record, removal binding, owned removal). None may crash
// or throw anything but DesktopSwitchError, SharingError or the account
// model's identifier error; a record that reads encodes back to exactly the
// bytes read and reads as the same record.

#include "TessoryDevelopmentHandoff/storage/DEV2HandoffStorage.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessorySharingWire/accounts/AccountError.hpp"
#include "TessorySharingWire/errors/SharingError.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>

namespace {

using namespace tessory;

const dev2::DEV2HostScope& fuzzScope() {
    static const dev2::DEV2HostScope scope("https://accounts.example.test", "5b0e4c1e-8a3d-4f6b-9c2a-1d7e3f4a5b6c",
                                           "0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b");
    return scope;
}

const dev2::DEV2HostSource& fuzzSource() {
    static const auto source = dev2::DEV2HostSource::owned(
        *platform::Uuid::parse("11111111-2222-4333-8444-555555555555"), dev2::DEV2HostSource::OwnedKind::oauth,
        dev2::DEV2HostRowReference(*platform::Uuid::parse("A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D"),
                                   *platform::Uuid::parse("0A0B0C0D-1E1F-4A2B-8C3D-4E5F6A7B8C9D"),
                                   "03fb27bfbfa97a50d70d431259af3b9643cb62d2f8d05d5c8e7e0ad8beaee1a8"));
    return source;
}

void expectOnlyRefusals(const std::function<void()>& read) {
    try {
        read();
    } catch (const storage::DesktopSwitchError&) {
    } catch (const sharing::SharingError&) {
    } catch (const useraccounts::AccountError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const platform::ManualClock clock;
    static const dev2::DEV2HandoffStorage storage("/nonexistent/.codex", "/nonexistent", clock);
    const platform::ByteView bytes(data, size);
    const auto roundTrips = [&](const dev2::DEV2HostPending& record) {
        const auto again = storage.metadata(record);
        if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) std::abort();
        if (!(storage.decodeMetadata(again, record.scope, record.source) == record)) std::abort();
    };
    expectOnlyRefusals([&] { roundTrips(storage.decodeMetadata(bytes, fuzzScope(), fuzzSource())); });
    expectOnlyRefusals([&] {
        roundTrips(storage.decodeRemovalMetadata(bytes, fuzzScope(),
                                                 dev2::DEV2HostRemovalBinding::owned(fuzzSource().bindingID)));
    });
    expectOnlyRefusals([&] { roundTrips(storage.decodeOwnedRemovalMetadata(bytes, fuzzScope())); });
    return 0;
}
