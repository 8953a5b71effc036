#pragma once
// The keychain on the desktop session's Secret Service (org.freedesktop.secrets,
// through libsecret), for sessions that offer one.
//
// libsecret talks over the process's session bus connection only, so connect()
// first vets the bus it is given on a connection of its own (is
// org.freedesktop.secrets running or startable there?) and then uses the
// process's connection only when it is that same bus (same server GUID) and
// the process has DBUS_SESSION_BUS_ADDRESS set: GLib never guesses a bus.
//
// Items are Secret Service items of the schema "tessory.keychain.GenericPassword"
// with the attributes "service", "account", and, when set, "accessibility" (its
// raw text) and "generic" (lower-case hexadecimal); the secret is the item's
// data. New items go to the session's default collection.
//
// Every operation asks the daemon afresh: nothing read (items, attributes,
// lock states, the default collection) is kept from one call to the next, so
// a change another client made in between is always seen. Items are handled
// by their object paths, without a proxy object per item; reading items takes
// one search, then one round trip in which their attributes (and, when asked,
// their secrets) are read together.
//
// Guarantees: the SecItem statuses of Keychain. A locked collection or item is
// unlocked only while user interaction is allowed (the desktop then asks the
// user; a refusal answers authFailed); otherwise the operation answers
// interactionNotAllowed without asking. With a lock file, add, update and
// delete of all Tessory processes are serialised, so the add-if-absent check
// holds across processes.
// Does not guarantee: atomicity of an update that changes both the data and
// attributes (two Secret Service calls; a crash between them can leave the new
// data under the old attributes); protection from other programs of the same
// session, which the Secret Service lets read the user's items.
// Thread-safe (process lock). Operations block on D-Bus.

#include "TessoryPlatform/keychain/Keychain.hpp"

#include <chrono>
#include "TessoryPlatform/base/Expected.hpp"
#include <filesystem>
#include <memory>

namespace tessory::platform {

class KeychainSecretService final : public Keychain {
public:
    struct Options {
        std::string busAddress; // the session bus, as in DBUS_SESSION_BUS_ADDRESS
        std::optional<std::filesystem::path> lockFile; // serialises writers across processes
        std::chrono::milliseconds callTimeout{10'000}; // bound of each D-Bus call that asks no user
    };

    // Connects to the bus and opens the Secret Service. Fails (with a reason
    // that holds no path or secret) when the bus cannot be reached or nothing
    // on it owns or can start org.freedesktop.secrets.
    static Expected<std::unique_ptr<KeychainSecretService>, std::string> connect(const Options& options);

    ~KeychainSecretService() override;
    KeychainSecretService(const KeychainSecretService&) = delete;

    // Whether its connection to the bus is still open (a bus that went away
    // closes it for good).
    bool connected() const;
    KeychainSecretService& operator=(const KeychainSecretService&) = delete;

    KeychainStatus add(const KeychainNewItem& item) override;
    KeychainStatus update(const KeychainQuery& query, const KeychainChanges& changes) override;
    KeychainCopyResult copyMatching(const KeychainQuery& query, KeychainMatchLimit limit, bool returnData) override;
    KeychainStatus deleteMatching(const KeychainQuery& query) override;

    struct Session; // the D-Bus connection and the service proxy

private:
    explicit KeychainSecretService(std::unique_ptr<Session> session, Options options);

    std::unique_ptr<Session> session_;
    Options options_;
};

} // namespace tessory::platform
