#pragma once
// The logins of the Codex command line that the account service refused with
// HTTP 401, so that the same login is not presented again, and the two error
// rules every command-line account reader applies to a failed read.
//
// A login is known by its fingerprint: SHA-256 over a fixed label and its parts
// with length prefixes, never its tokens. The set holds at most 32 entries; while
// it is full every login counts as refused. Entries expire: one is dropped 15
// minutes after it was remembered (the transport's read cool-down) and when a
// read of the same account and user succeeds, so a run of expired logins cannot
// shut the reader out until the application restarts.
//
// Thread-safe: one lock guards the set and is held only for a count, a test or
// an insertion, never across a read or a hash. The fingerprint and the rules
// are pure and run on any thread.

#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginGrant.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <chrono>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

namespace tessory::app {

class CodexCLIUnauthorizedSources {
public:
    using Fingerprint = platform::Sha256Digest;

    static constexpr std::size_t kCapacity = 32;
    static constexpr std::chrono::minutes kLifetime{15};

    // Requires: the clock outlives the set.
    explicit CodexCLIUnauthorizedSources(const platform::Clock& clock = platform::SystemClock::shared());

    // The process-wide set, on the system clock.
    static CodexCLIUnauthorizedSources& shared();

    // SHA-256 of "Tessory.CurrentDisplay.Authorization.v1", a zero byte, then
    // for each text its UTF-8 length as a big-endian 64-bit integer and its bytes.
    static Fingerprint fingerprint(const std::vector<std::string>& texts);
    // The fingerprint of a login's account, user and three tokens; the OAuth
    // provenance and the login owner do not enter it.
    static Fingerprint authorizationFingerprint(const storage::DesktopLoginGrant& grant);
    // Identifies the account and user of a login, for forgetting its refusals.
    static Fingerprint subjectFingerprint(const storage::DesktopLoginGrant& grant);

    // Adds a refused login unless the set is full; a second add changes nothing.
    void remember(const Fingerprint& fingerprint, const Fingerprint& subject);
    // True when the set is full or holds this login.
    bool refuses(const Fingerprint& fingerprint);
    // The number of live entries.
    std::size_t count();
    // A read of this account and user succeeded: its refusals are dropped.
    void forgetSubject(const Fingerprint& subject);

    // A read failure with HTTP 401 or 403, or an identity mismatch.
    static bool rejectsObservation(const std::exception_ptr& error) noexcept;
    // The next scheduled read may proceed: the error does not reject.
    static bool permitsScheduledRetry(const std::exception_ptr& error) noexcept {
        return !rejectsObservation(error);
    }

private:
    struct Entry {
        Fingerprint fingerprint;
        Fingerprint subject;
        std::chrono::nanoseconds rememberedAt;
    };

    // Requires: lock_ held.
    void dropExpired();

    const platform::Clock& clock_;
    std::mutex lock_;
    std::vector<Entry> denied_;
};

} // namespace tessory::app
