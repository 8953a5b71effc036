#pragma once
// Fixtures of the account queue's generation store tests: settings bytes,
// a reach into the store's internal steps, a hook that stops an operation at
// one point, and directory helpers.

#include "TessoryFoundation/queue/AccountQueueGenerationStore.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsPersistenceError.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tessory::foundation {

struct AccountQueueGenerationStoreTestAccess {
    using Store = AccountQueueGenerationStore;
    using Session = Store::Session;

    static Store::Snapshot snapshot(Store& store, Session& session) { return store.snapshot(session); }
    static Store::SegmentedState segmentedState(Store& store, int root) { return store.segmentedState(root); }
    static std::vector<std::string> names(Store& store, Session& session) { return store.names(session); }
    static Store::ReadLeaf read(Store& store, Session& session, const std::string& name, std::size_t maximum,
                                bool allowEmpty) {
        return store.read(session, name, maximum, allowEmpty);
    }
    static Store::Leaf create(Store& store, Session& session, const std::string& name, platform::ByteView data) {
        return store.create(session, name, data);
    }
    static void publish(Store& store, Session& session, const std::string& source, const std::string& target,
                        const Store::Leaf& expected) {
        store.publish(session, source, target, expected);
    }
    static void unlink(Store& store, Session& session, const Store::Leaf& leaf) { store.unlink(session, leaf); }
    static bool contains(Store& store, Session& session, const std::string& name) {
        return store.contains(session, name);
    }
    static void validate(Store& store, const Store::Redo& redo, Session& session) { store.validate(redo, session); }
    static void recover(Store& store, Session& session) { store.recover(session); }
    static Store::ErasureTree erasureTree(Store& store, Session& session) {
        return store.erasureTree(session, std::nullopt);
    }
};

namespace queue_generation {
inline void PrintTo(const CompactionPoint& point, std::ostream* stream) {
    *stream << toString(point.pointCase);
    if (point.position != 0) *stream << "(" << point.position << ")";
}
} // namespace queue_generation

namespace testing {

using tessory::testing::readFixtureFile;
using tessory::testing::TemporaryDirectory;

using Access = AccountQueueGenerationStoreTestAccess;
using Store = AccountQueueGenerationStore;
using StoreCase = AccountQueueGenerationStoreError::Case;
using PersistenceCase = AccountQueueSettingsPersistenceError::Case;
using CompactionPoint = queue_generation::CompactionPoint;
using PointCase = CompactionPoint::Case;

inline std::string accountID(int number) {
    char hex[65];
    std::snprintf(hex, sizeof hex, "%064x", number);
    return hex;
}

inline platform::Uuid bindingID(int number) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012x", number);
    return *platform::Uuid::parse(text);
}

// Settings bytes holding the given accounts (numbers), as the repository writes them.
inline platform::Bytes settingsBytes(std::vector<int> accounts, AccountQueueMode mode = AccountQueueMode::prompt) {
    std::vector<AccountQueueMember> members;
    for (const int account : accounts) members.emplace_back(accountID(account), bindingID(account));
    return AccountQueueSettingsRepository::encode(AccountQueueSettings(std::move(members), mode));
}

inline AccountQueueSettings decoded(const platform::Bytes& bytes) {
    return AccountQueueSettingsRepository::decode(bytes);
}

template <class Body>
void expectStoreError(StoreCase expected, Body&& body) {
    try {
        body();
        ADD_FAILURE() << "no error, expected " << toString(expected);
    } catch (const AccountQueueGenerationStoreError& error) {
        EXPECT_EQ(toString(error.errorCase()), toString(expected)) << error.what();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "other error: " << error.what() << ", expected " << toString(expected);
    }
}

template <class Body>
void expectPersistenceError(PersistenceCase expected, Body&& body) {
    try {
        body();
        ADD_FAILURE() << "no error, expected " << toString(expected);
    } catch (const AccountQueueSettingsPersistenceError& error) {
        EXPECT_EQ(toString(error.errorCase()), toString(expected)) << error.what();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "other error: " << error.what() << ", expected " << toString(expected);
    }
}

// Thrown by StopAt when its point is reached.
struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("stopped by the test hook") {}
};

// A hook that records every point and throws Stopped at one of them.
struct PointRecorder {
    std::vector<CompactionPoint> points;
    std::optional<CompactionPoint> stopAt;

    Store::FaultHook hook() {
        return [this](const CompactionPoint& point) {
            points.push_back(point);
            if (stopAt && *stopAt == point) throw Stopped();
        };
    }
};

// Names in a folder other than "." and "..", sorted.
inline std::vector<std::string> listing(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> documentsIn(const std::filesystem::path& directory) {
    auto names = listing(directory);
    std::erase_if(names, [](const std::string& name) { return !queue_generation::isGenerationDocumentName(name); });
    return names;
}

inline void writePrivateFile(const std::filesystem::path& path, const std::string& contents, mode_t mode = 0600) {
    tessory::testing::writeFixtureFile(path, contents);
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
}

inline std::string pendingName(const std::string& prefix = ".pending-") {
    return prefix + platform::Uuid::random().uuidString();
}

} // namespace testing
} // namespace tessory::foundation
