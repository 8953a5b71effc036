#pragma once
// Fixtures shared by the record kernel's tests: a small payload type with its
// JSON coding, envelope builders, file helpers, a writer lease and error capture.

#include "TessoryFoundation/store/FileLockStoreCoordinator.hpp"
#include "TessoryFoundation/records/FoundationPersistenceCodec.hpp"
#include "TessoryFoundation/records/PersistenceEnvelope.hpp"

#include "TestSupport/ErrorOf.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace tessory::foundation::testing {

// The module-wide helpers, so that a test's `using namespace testing;` sees them all.
using tessory::testing::errorOf;
using tessory::testing::readFixtureFile;
using tessory::testing::TemporaryDirectory;
using tessory::testing::writeFixtureFile;

// The case of the error of type E that an operation throws, or nothing when it returns.
template <class E, class Operation>
auto errorCaseOf(Operation&& operation) -> std::optional<decltype(std::declval<const E&>().errorCase())> {
    const auto error = errorOf<E>(std::forward<Operation>(operation));
    if (!error) return std::nullopt;
    return error->errorCase();
}

struct NotePayload {
    std::string text;
    std::int64_t count = 0;
    std::optional<double> ratio;

    friend bool operator==(const NotePayload&, const NotePayload&) = default;
};

inline FoundationDate millis(double value) { return dateFromMillisecondsSince1970(value); }

inline PersistenceEnvelope<NotePayload> makeEnvelope(const std::string& recordID, std::uint64_t revision,
                                                     NotePayload payload = {"hello", 1, std::nullopt},
                                                     FoundationDate createdAt = millis(1'700'000'000'000),
                                                     FoundationDate updatedAt = millis(1'700'000'000'000)) {
    auto integrity = FoundationIntegrity::payloadDigest(payload);
    return PersistenceEnvelope<NotePayload>(
        DomainID<RecordDomain>(recordID), revision, createdAt, updatedAt,
        RecordProvenance(FoundationComponent::foundation, "note-r" + std::to_string(revision)), std::move(integrity),
        std::move(payload));
}

inline mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

inline bool entryExists(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// Names in a folder other than "." and "..".
std::vector<std::string> entryNames(const std::filesystem::path& directory);

// The writer lease of `root` from a coordinator no one else holds; a test
// that expects a refusal asks the coordinator itself.
StoreLeaseOutcome::Writer acquireWriter(StoreCoordinating& coordinator,
                                        const DomainID<StorageRootReferenceDomain>& root, FoundationDate at,
                                        FoundationSeconds duration, const std::string& leaseID = "lease",
                                        const std::string& ownerID = "app");

} // namespace tessory::foundation::testing

namespace tessory::foundation {

template <>
struct JsonCoding<testing::NotePayload> {
    static nlohmann::json encode(const testing::NotePayload& payload) {
        nlohmann::json object{{"text", payload.text}, {"count", payload.count}};
        if (payload.ratio) object["ratio"] = *payload.ratio;
        return object;
    }
    static testing::NotePayload decode(JsonValueReader reader) {
        auto object = reader.object();
        testing::NotePayload payload{object.required("text").readString(), object.required("count").readInt64(),
                                     std::nullopt};
        if (auto ratio = object.optional("ratio")) payload.ratio = ratio->readDouble();
        return payload;
    }
};

} // namespace tessory::foundation
