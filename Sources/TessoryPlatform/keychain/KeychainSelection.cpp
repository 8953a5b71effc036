/*
 * Decides which of two keychain backends a session uses, and moves items from one to the other.
 * Both entry points first build the files backend, because the record of where the items are is
 * read and written through it even when the Secret Service holds them. A readable record fixes the
 * backend, an absent one leads to a choice that is recorded before the keychain is handed out, and
 * an unreadable one stops the call. Secret Service connections go through one process-wide list,
 * so callers with the same bus address and lock file can share one.
 */
#include "TessoryPlatform/keychain/KeychainSelection.hpp"

#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"
#include "TessoryPlatform/keychain/KeychainSecretService.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace tessory::platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Between two attempts to reach a Secret Service that is not there yet.
constexpr std::chrono::milliseconds kRetryInterval{250};

struct Backends {
    std::shared_ptr<KeychainFileBackend> files;
    std::filesystem::path lockFile;
};

Backends backendsOf(const KeychainEnvironment& environment) {
    const auto folder = KeychainFileBackend::defaultFolder(applicationSupportRoot(environment.folders));
    return {std::make_shared<KeychainFileBackend>(folder), folder / ".lock"};
}

// The connections to a Secret Service still in use somewhere in the process.
// Each part of the application selects the keychain on its own, and a new
// connection vets the bus on a probe connection of its own and opens the
// service's proxy: several round trips that every start paid once for each
// part. One still open to the same bus, for the same user's lock file,
// serves them all (its calls are serialised by the process lock).
class LiveSecretServices {
public:
    Expected<std::shared_ptr<Keychain>, std::string> connect(const KeychainSecretService::Options& options) {
        // Held across the connection attempt too: a second thread asking for the same bus waits
        // here and then finds the first one's connection instead of opening another.
        const std::lock_guard guard(mutex_);
        std::erase_if(live_, [](const auto& entry) { return entry.keychain.expired(); });
        for (const auto& entry : live_) {
            if (entry.address != options.busAddress || entry.lockFile != options.lockFile) continue;
            // The last owner may let go on another thread after the sweep above, so lock() can
            // still give null. A keychain that is no longer connected is passed over; its entry
            // stays until its users drop it, and a new connection is listed beside it.
            if (auto keychain = entry.keychain.lock(); keychain && keychain->connected()) return keychain;
        }
        auto connected = KeychainSecretService::connect(options);
        if (!connected) return unexpected(connected.error());
        std::shared_ptr<KeychainSecretService> keychain(std::move(*connected));
        // Listed before the next line moves from `keychain` and leaves it empty.
        live_.push_back({options.busAddress, options.lockFile, keychain});
        return std::shared_ptr<Keychain>(std::move(keychain));
    }

private:
    struct Entry {
        std::string address;
        std::optional<std::filesystem::path> lockFile;
        // Weak, so the list does not keep a connection open once its last user has let go of it.
        std::weak_ptr<KeychainSecretService> keychain;
    };
    std::mutex mutex_;
    std::vector<Entry> live_;
};

Expected<std::shared_ptr<Keychain>, std::string> connectSecretService(const KeychainEnvironment& environment,
                                                                      const Backends& backends) {
    if (!environment.sessionBusAddress || environment.sessionBusAddress->empty()) {
        return unexpected(std::string("no session bus"));
    }
    KeychainSecretService::Options options;
    options.busAddress = *environment.sessionBusAddress;
    options.lockFile = backends.lockFile;
    static LiveSecretServices live;
    return live.connect(options);
}

// Tries until the bound has passed (at least once).
Expected<std::shared_ptr<Keychain>, std::string> waitForSecretService(const KeychainEnvironment& environment,
                                                                      const Backends& backends) {
    // The last sleep is cut to what remains. With a wait of 600 ms and attempts that fail at once,
    // tries come at about 0, 250, 500 and 600 ms; the last one's error is returned.
    const auto deadline = SteadyClock::now() + environment.secretServiceWait;
    for (;;) {
        auto connected = connectSecretService(environment, backends);
        // Without an address waiting cannot help, since the environment is a fixed snapshot.
        if (connected || !environment.sessionBusAddress) return connected;
        const auto now = SteadyClock::now();
        if (now >= deadline) return connected;
        std::this_thread::sleep_for(std::min<SteadyClock::duration>(kRetryInterval, deadline - now));
    }
}

// Gives nothing in two different cases: with `problem` empty nothing is recorded yet, with
// `problem` set the record is unusable. Callers must look at `problem` first, or a damaged record
// would pass for a first session and be written over.
std::optional<KeychainBackendKind> recorded(const Backends& backends, std::string& problem) {
    const auto record = backends.files->recordedBackend();
    if (!record) {
        problem = "the keychain record cannot be read";
        return std::nullopt;
    }
    // The outer value tells whether the record could be read, the inner one whether it holds
    // anything.
    if (!*record) return std::nullopt;
    const auto kind = keychainBackendKindFromRaw(**record);
    if (!kind) problem = "the keychain record is not understood";
    return kind;
}

} // namespace

// This text is stored on disk and must stay in step with keychainBackendKindFromRaw: a changed
// spelling would make existing records "not understood" and leave their users without a keychain.
std::string_view toRaw(KeychainBackendKind kind) noexcept {
    return kind == KeychainBackendKind::secretService ? "secretService" : "ownerOnlyFiles";
}

std::optional<KeychainBackendKind> keychainBackendKindFromRaw(std::string_view raw) noexcept {
    if (raw == "secretService") return KeychainBackendKind::secretService;
    if (raw == "ownerOnlyFiles") return KeychainBackendKind::ownerOnlyFiles;
    return std::nullopt;
}

KeychainEnvironment KeychainEnvironment::current() {
    KeychainEnvironment environment{UserFolderEnvironment::current(), std::nullopt};
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') {
        environment.sessionBusAddress = address;
    }
    return environment;
}

KeychainSelection selectUserKeychain(const KeychainEnvironment& environment) {
    const auto backends = backendsOf(environment);
    std::string problem;
    const auto holder = recorded(backends, problem);
    if (!problem.empty()) return {nullptr, KeychainBackendKind::ownerOnlyFiles, problem};

    if (holder == KeychainBackendKind::ownerOnlyFiles) {
        return {backends.files, KeychainBackendKind::ownerOnlyFiles, "the items are kept in owner-only files"};
    }
    if (holder == KeychainBackendKind::secretService) {
        // Waiting is for this case alone, where the items are known to be there; the first-session
        // choice below tries once.
        auto connected = waitForSecretService(environment, backends);
        if (!connected) return {nullptr, KeychainBackendKind::secretService, connected.error()};
        return {std::move(*connected), KeychainBackendKind::secretService, {}};
    }

    // The first session: choose, and record the choice for every later one.
    KeychainSelection selection;
    if (backends.files->holdsItems()) {
        selection = {backends.files, KeychainBackendKind::ownerOnlyFiles, "the items are kept in owner-only files"};
    } else if (auto connected = connectSecretService(environment, backends)) {
        selection = {std::move(*connected), KeychainBackendKind::secretService, {}};
    } else {
        selection = {backends.files, KeychainBackendKind::ownerOnlyFiles, connected.error()};
    }
    // If the choice cannot be recorded no keychain is handed out: items stored now might be looked
    // for in the other backend by a later session that has to choose again.
    if (backends.files->recordBackend(toRaw(selection.kind)) != KeychainStatus::success) {
        return {nullptr, selection.kind, "the keychain record cannot be written"};
    }
    return selection;
}

KeychainStatus moveUserKeychainItems(const KeychainEnvironment& environment, KeychainBackendKind target,
                                     const std::vector<std::string>& services) {
    const auto backends = backendsOf(environment);
    std::string problem;
    const auto holder = recorded(backends, problem);
    if (!problem.empty()) return KeychainStatus::notAvailable;
    // With nothing recorded, the source is judged as in a first session: the files if they hold
    // items, otherwise the Secret Service.
    const auto source = holder.value_or(backends.files->holdsItems() ? KeychainBackendKind::ownerOnlyFiles
                                                                     : KeychainBackendKind::secretService);
    // Nothing has to move, but writing the record still settles the backend when none was recorded
    // before.
    if (source == target) return backends.files->recordBackend(toRaw(target));

    std::shared_ptr<Keychain> secretService;
    // Needed in either direction: there are two kinds and source and target differ here, so one of
    // them is the Secret Service.
    if (auto connected = connectSecretService(environment, backends)) {
        secretService = std::move(*connected);
    } else {
        return KeychainStatus::notAvailable;
    }
    Keychain& from = source == KeychainBackendKind::secretService ? *secretService : *backends.files;
    Keychain& to = target == KeychainBackendKind::secretService ? *secretService : *backends.files;

    // Held to the end of the move, so other holders of the process lock see the items before or
    // after it, not halfway.
    std::lock_guard processGuard(Keychain::processLock());
    std::vector<KeychainItem> moving;
    for (const auto& service : services) {
        // The secrets are asked for as well, because the add below dereferences `item.data`.
        // Everything is read before anything is written, so a failed read leaves the target
        // untouched.
        auto copied = from.copyMatching({service, std::nullopt, std::nullopt}, KeychainMatchLimit::all, true);
        if (copied.status == KeychainStatus::itemNotFound) continue;
        if (copied.status != KeychainStatus::success) return copied.status;
        for (auto& item : copied.items) moving.push_back(std::move(item));
    }
    // A separate pass before the first add: were the third of three items already in the target,
    // checking while adding would leave two copies behind.
    for (const auto& item : moving) {
        const KeychainQuery pair{item.service, item.account, std::nullopt};
        const auto present = to.copyMatching(pair, KeychainMatchLimit::one, false).status;
        if (present == KeychainStatus::success) return KeychainStatus::duplicateItem;
        if (present != KeychainStatus::itemNotFound) return present;
    }
    for (const auto& item : moving) {
        const auto status = to.add({item.service, item.account, *item.data, item.accessibility, item.generic});
        if (status != KeychainStatus::success) return status;
    }
    // Recorded before the source is emptied: a crash in between leaves copies
    // in both, never none, and later sessions already use the target.
    if (const auto status = backends.files->recordBackend(toRaw(target)); status != KeychainStatus::success) {
        return status;
    }
    for (const auto& item : moving) {
        // An item that is already gone from the source is what this step wants, so it does not
        // count as a failure.
        const auto status = from.deleteMatching({item.service, item.account, std::nullopt});
        if (status != KeychainStatus::success && status != KeychainStatus::itemNotFound) return status;
    }
    return KeychainStatus::success;
}

} // namespace tessory::platform
