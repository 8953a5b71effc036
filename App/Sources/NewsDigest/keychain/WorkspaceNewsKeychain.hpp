#pragma once
// The user's OpenAI project key, one generic-password item in the keychain
// (service "tessory.mac.stable.daily-news.openai.v1", account "user-project",
// never synchronised).
//
// A key is stored only after its form check (trimmed: the project-key prefix,
// 24 to 512 bytes, URL-safe Base64 letters only); an existing key is replaced
// in place, never duplicated, and never removed before the new one is written.
// Nothing is cached: every load asks the keychain again. The key never appears
// in an error text, a log or a diagnostic; it leaves the keychain only as the
// bearer credential of the digest's requests.
//
// Thread-safe as the keychain is (its process lock); the controller calls it
// on the main thread.

#include "TessoryPlatform/keychain/Keychain.hpp"

#include <optional>
#include <string_view>

namespace tessory::app {

class WorkspaceNewsKeychain {
public:
    static constexpr std::string_view kService = "tessory.mac.stable.daily-news.openai.v1";
    static constexpr std::string_view kAccount = "user-project";
    static constexpr std::string_view kKeyPrefix = "sk-proj-";
    static constexpr std::size_t kMinimumLength = 24;
    static constexpr std::size_t kMaximumLength = 512;

    // Requires: the keychain outlives this object.
    explicit WorkspaceNewsKeychain(platform::Keychain& keychain) : keychain_(keychain) {}

    static platform::KeychainQuery query();

    // Whether the text, trimmed, has the form of a project key.
    static bool hasKeyForm(std::string_view trimmedKey) noexcept;

    // The stored key as stored, or nothing. Throws WorkspaceNewsFailure(storage).
    std::optional<platform::KeychainSecretBytes> load() const;
    // Throws WorkspaceNewsFailure(invalidKey) for a wrong form (the keychain
    // untouched) and WorkspaceNewsFailure(storage) when the keychain refuses.
    void save(std::string_view typedKey);
    // The status of a presence query that reads no data.
    platform::KeychainStatus presence() const;
    platform::KeychainStatus remove();

private:
    platform::Keychain& keychain_;
};

} // namespace tessory::app
