/*
 * Stores keychain items in the desktop's Secret Service over D-Bus, partly through libsecret and
 * partly with direct calls by object path. connect checks the bus, opens the service proxy and
 * hands a Session to the backend. The four item operations hold the process lock and validate
 * their input, and the three that write also take a lock shared between processes. They then
 * search for the matching items, unlock what they need and act on the paths found. GLib errors are
 * turned into KeychainStatus values on the way.
 */
#include "TessoryPlatform/keychain/KeychainSecretService.hpp"

#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/keychain/KeychainSecretServiceReplies.hpp"
#include "TessoryPlatform/keychain/KeychainWriterLock.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

// libsecret's calls by object path (create, delete, the session's secret
// encoding) let items be handled without a proxy object per item; libsecret
// asks that their use be acknowledged.
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <unordered_map>
#include <utility>

namespace tessory::platform {

namespace {

constexpr const char* kSecretsBusName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char* kCollectionInterface = "org.freedesktop.Secret.Collection";
constexpr const char* kItemInterface = "org.freedesktop.Secret.Item";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
// Part of the stored data: the name is written with each item and sent with each search, so
// changing it would make existing items unfindable.
constexpr const char* kSchemaName = "tessory.keychain.GenericPassword";
constexpr const char* kSchemaAttribute = "xdg:schema";
constexpr const char* kContentType = "application/octet-stream";

// Gives back one reference, not necessarily the object: others that hold a reference, such as GLib
// for the shared bus connection, keep it alive.
struct ObjectUnref {
    void operator()(gpointer object) const noexcept {
        if (object != nullptr) g_object_unref(object);
    }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

// When the last reference goes, the table also runs its destroy functions, which is how the
// property values put in by create are released.
struct HashTableUnref {
    void operator()(GHashTable* table) const noexcept {
        if (table != nullptr) g_hash_table_unref(table);
    }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct SecretValueUnref {
    void operator()(SecretValue* value) const noexcept {
        if (value != nullptr) secret_value_unref(value);
    }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// The pointer must own a full reference. A floating variant, as the builder functions return, has
// to be sunk before it is put in here.
struct VariantUnref {
    void operator()(GVariant* variant) const noexcept {
        if (variant != nullptr) g_variant_unref(variant);
    }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Owns the GError a GLib call may report, so early returns do not leak it. GLib requires the error
// location to be null when a call starts, so each call gets a fresh slot.
class ErrorSlot {
public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot() {
        if (error_ != nullptr) g_error_free(error_);
    }
    GError** out() noexcept { return &error_; }
    const GError* get() const noexcept { return error_; }
    // Hands the error to the caller, who must then free it; the slot is empty afterwards.
    GError* release() noexcept { return std::exchange(error_, nullptr); }
    explicit operator bool() const noexcept { return error_ != nullptr; }

private:
    GError* error_ = nullptr;
};

// Error codes are only meaningful within their domain, so the domain is compared first. A failure
// without an error, or with one not listed, becomes ioFailure.
KeychainStatus statusFor(const GError* error) {
    if (error == nullptr) return KeychainStatus::ioFailure;
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED: return KeychainStatus::interactionNotAllowed;
        case SECRET_ERROR_NO_SUCH_OBJECT: return KeychainStatus::itemNotFound;
        case SECRET_ERROR_ALREADY_EXISTS: return KeychainStatus::duplicateItem;
        default: return KeychainStatus::ioFailure;
        }
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_ACCESS_DENIED:
        case G_DBUS_ERROR_AUTH_FAILED: return KeychainStatus::authFailed;
        // These codes mean that nobody answers for the service: it is not running, cannot be
        // started, or does not reply in time. The keychain as a whole is then unavailable, rather
        // than one item being faulty.
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND: return KeychainStatus::notAvailable;
        default: return KeychainStatus::ioFailure;
        }
    }
    // Failures noticed on this side of the connection arrive in GIO's domain. A call that outlasts
    // its timeout, for instance, comes back as G_IO_ERROR_TIMED_OUT and so becomes notAvailable.
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CLOSED:
        case G_IO_ERROR_TIMED_OUT:
        case G_IO_ERROR_CONNECTION_CLOSED: return KeychainStatus::notAvailable;
        default: return KeychainStatus::ioFailure;
        }
    }
    return KeychainStatus::ioFailure;
}

// The item a path named is no longer there (deleted since the search found it).
bool itemIsGone(const GError* error) {
    if (error == nullptr) return false;
    if (error->domain == SECRET_ERROR) return error->code == SECRET_ERROR_NO_SUCH_OBJECT;
    // Once an item is deleted its object leaves the bus, so a direct call to its path can fail as
    // an unknown object, method or interface rather than with the Secret Service's own error.
    return error->domain == G_DBUS_ERROR &&
           (error->code == G_DBUS_ERROR_UNKNOWN_OBJECT || error->code == G_DBUS_ERROR_UNKNOWN_METHOD ||
            error->code == G_DBUS_ERROR_UNKNOWN_INTERFACE);
}

using Attributes = std::vector<std::pair<const char*, std::string>>;

// Only the fields the query sets are sent, so a query without an account matches every account of
// the service. The generic bytes travel as hexadecimal because D-Bus strings must be valid UTF-8:
// the bytes 0A FF become "0aff".
Attributes queryAttributes(const KeychainQuery& query) {
    Attributes attributes{{"service", query.service}};
    if (query.account) attributes.emplace_back("account", *query.account);
    if (query.generic) attributes.emplace_back("generic", hexLower(*query.generic));
    return attributes;
}

// Builds the complete attribute set of an item. The names and the hexadecimal form must stay the
// same as in queryAttributes, or stored items would no longer match a search.
Attributes itemAttributes(std::string_view service, std::string_view account,
                          const std::optional<KeychainAccessibility>& accessibility,
                          const std::optional<Bytes>& generic) {
    Attributes attributes{{"service", std::string(service)}, {"account", std::string(account)}};
    if (accessibility) attributes.emplace_back("accessibility", std::string(toRaw(*accessibility)));
    if (generic) attributes.emplace_back("generic", hexLower(*generic));
    return attributes;
}

// The attributes as the Secret Service takes them (a{ss}, floating), with the
// schema's name, so searches and writes see only items of this schema.
GVariant* attributesVariant(const Attributes& attributes) {
    // The builder copies the strings, so the variant does not depend on the attributes passed in.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
    for (const auto& [name, value] : attributes) g_variant_builder_add(&builder, "{ss}", name, value.c_str());
    g_variant_builder_add(&builder, "{ss}", kSchemaAttribute, kSchemaName);
    return g_variant_builder_end(&builder);
}

// The length is passed explicitly, so data containing zero bytes is stored whole instead of ending
// at the first one.
SecretValuePtr secretValue(const KeychainSecretBytes& data) {
    return SecretValuePtr(secret_value_new(reinterpret_cast<const gchar*>(data.bytes().data()),
                                           static_cast<gssize>(data.size()), kContentType));
}

// One search result. The object path is what later calls address; the other fields are a snapshot
// from the search.
struct FoundItem {
    std::string path;
    // The state the search reported. Unlocking does not update it, so it must not be read as the
    // current state afterwards.
    bool locked = false;
    std::string service;
    std::string account;
    bool intact = false; // the optional attributes decoded
    std::optional<KeychainAccessibility> accessibility;
    std::optional<Bytes> generic;
    SecretValuePtr secret; // loaded only when asked for
};

// Takes what an a{ss} of item attributes says into `found`.
void describe(const SecretServiceItemAttributes& attributes, FoundItem& found) {
    found.service = attributes.service;
    found.account = attributes.account;
    found.intact = attributes.intact;
    found.accessibility = attributes.accessibility;
    found.generic = attributes.generic;
}

// Calls to the Secret Service sent at once, so that their round trips overlap;
// wait() returns when every reply is in. Replies are dispatched on the given
// context, which no other thread may run meanwhile, on the calling thread.
// Not thread-safe; lives on one thread.
class CallBatch {
public:
    CallBatch(GDBusConnection* connection, GMainContext* context, int timeoutMilliseconds)
        : connection_(connection), timeout_(timeoutMilliseconds), context_(context) {
        // GDBus delivers the reply of an asynchronous call on the context that was the thread's
        // default when the call was sent. Pushing a context of our own means that waiting here
        // runs none of the application's other event sources.
        g_main_context_push_thread_default(context_);
    }
    // Pending callbacks point into calls_, so the batch must not go away before they have run,
    // even on an early return. The pop has to happen on the thread that pushed, in reverse order
    // of nested batches.
    ~CallBatch() {
        wait();
        g_main_context_pop_thread_default(context_);
    }
    CallBatch(const CallBatch&) = delete;
    CallBatch& operator=(const CallBatch&) = delete;

    // Sends the call (`parameters` floating, taken) and answers the index of its reply.
    std::size_t call(const char* path, const char* interface, const char* method, GVariant* parameters,
                     const GVariantType* replyType) {
        auto& slot = calls_.emplace_back();
        // The callback receives a single pointer, so the slot carries the way back to its batch.
        slot.batch = this;
        ++pending_;
        g_dbus_connection_call(connection_, kSecretsBusName, path, interface, method, parameters, replyType,
                               G_DBUS_CALL_FLAGS_NONE, timeout_, nullptr, &CallBatch::finished, &slot);
        return calls_.size() - 1;
    }

    // Each iteration blocks until something on the context is ready. The loop ends because GDBus
    // completes each call, with a reply, an error or a timeout.
    void wait() {
        while (pending_ > 0) g_main_context_iteration(context_, TRUE);
    }

    // After wait(): the reply, or null with error() set.
    GVariant* reply(std::size_t index) const { return calls_[index].reply.get(); }
    const GError* error(std::size_t index) const { return calls_[index].error.get(); }
    // Moves the reply out, after which reply() answers null for this index.
    VariantPtr takeReply(std::size_t index) { return std::move(calls_[index].reply); }
    GError* takeError(std::size_t index) { return calls_[index].error.release(); }

private:
    struct Slot {
        CallBatch* batch = nullptr;
        VariantPtr reply;
        ErrorSlot error;
    };

    // Runs inside wait() on the batch's own thread, which is why pending_ can be a plain integer.
    // The finish call gives either a reply or an error, never both.
    static void finished(GObject* source, GAsyncResult* result, gpointer data) {
        auto* slot = static_cast<Slot*>(data);
        slot->reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, slot->error.out()));
        --slot->batch->pending_;
    }

    GDBusConnection* connection_;
    int timeout_;
    // Borrowed: the Session that owns the context must outlive the batch.
    GMainContext* context_;
    std::deque<Slot> calls_; // stable addresses: each pending call holds its slot
    std::size_t pending_ = 0;
};

// Serialises the writers of all Tessory processes while it lives.
class CrossProcessLock {
public:
    KeychainStatus acquire(const std::optional<std::filesystem::path>& path) {
        // Without a configured lock file, writers are serialised only within this process, and
        // that counts as success.
        if (!path) return KeychainStatus::success;
        try {
            if (path->has_parent_path()) createPrivateDirectories(path->parent_path());
        } catch (const FileSystemError&) {
            return KeychainStatus::notAvailable;
        }
        // O_NOFOLLOW makes the open fail if the lock file is a symbolic link, and O_CLOEXEC keeps
        // programs started meanwhile from inheriting the descriptor. The result of a failed open
        // also goes to lockKeychainWriters, whose status is the answer.
        descriptor_.reset(::open(path->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kOwnerOnlyFileMode));
        return lockKeychainWriters(descriptor_);
    }

private:
    UniqueFd descriptor_;
};

// Asks the bus itself, so the check does not start the service. A name counts as reachable if it
// has an owner now, or if the bus could start one on the first call.
bool nameIsReachable(GDBusConnection* connection, int timeoutMilliseconds) {
    ErrorSlot error;
    VariantPtr owner(g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "NameHasOwner",
                                                 g_variant_new("(s)", kSecretsBusName), G_VARIANT_TYPE("(b)"),
                                                 G_DBUS_CALL_FLAGS_NONE, timeoutMilliseconds, nullptr, error.out()));
    // A failed or negative answer is not final; the list of activatable names below decides.
    if (owner) {
        gboolean hasOwner = FALSE;
        g_variant_get(owner.get(), "(b)", &hasOwner);
        if (hasOwner) return true;
    }
    ErrorSlot listError;
    VariantPtr activatable(g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames",
        nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, timeoutMilliseconds, nullptr, listError.out()));
    if (!activatable) return false;
    GVariantIter* names = nullptr;
    g_variant_get(activatable.get(), "(as)", &names);
    bool found = false;
    const gchar* name = nullptr;
    // The "&s" format lends pointers into the reply, so the names need no freeing; only the
    // iterator does.
    while (g_variant_iter_loop(names, "&s", &name)) {
        if (g_strcmp0(name, kSecretsBusName) == 0) found = true;
    }
    g_variant_iter_free(names);
    return found;
}


// A null-terminated array of the paths' texts (the strings stay the items').
std::vector<const gchar*> pathArray(const std::vector<const FoundItem*>& items) {
    std::vector<const gchar*> paths;
    paths.reserve(items.size() + 1);
    for (const auto* item : items) paths.push_back(item->path.c_str());
    paths.push_back(nullptr);
    return paths;
}

} // namespace

// Items are addressed by their object paths, not through libsecret's item
// proxies: each proxy costs several messages (name owner, properties, signal
// subscriptions) and a GObject, for properties read once.
struct KeychainSecretService::Session {
    // Keeps a reference to the process's shared bus connection for as long as the session lives.
    ObjectPtr<GDBusConnection> connection;
    ObjectPtr<SecretService> service;
    // GDBus takes -1 as its own default timeout; connect replaces it with the configured one.
    int timeout = -1;
    // Where the replies of our own calls are dispatched; used under the process lock only.
    GMainContext* replies = g_main_context_new();

    // The proxy is released first, then the context. The connection reference goes last, because
    // members are destroyed after this body has run.
    ~Session() {
        service.reset(); // the shared bus connection stays open for the process
        g_main_context_unref(replies);
    }

    GDBusConnection* bus() const { return g_dbus_proxy_get_connection(G_DBUS_PROXY(service.get())); }

    // A batch of a single call, for calls that have nothing to overlap with. A null result means
    // failure, with the reason moved into the caller's error slot, which must be empty on entry. A
    // null replyType accepts a reply of any type.
    VariantPtr callOnce(const char* path, const char* interface, const char* method, GVariant* parameters,
                        const GVariantType* replyType, ErrorSlot& error) const {
        CallBatch batch(bus(), replies, timeout);
        batch.call(path, interface, method, parameters, replyType);
        batch.wait();
        if (GError* failure = batch.takeError(0)) g_propagate_error(error.out(), failure);
        return batch.takeReply(0);
    }

    // Opens the encrypted session on first use and answers its object path, or null with the error
    // set. The text belongs to the service proxy, so callers do not free it.
    const char* sessionPath(ErrorSlot& error) const {
        if (const char* path = secret_service_get_session_dbus_path(service.get())) return path;
        if (!secret_service_ensure_session_sync(service.get(), nullptr, error.out())) return nullptr;
        return secret_service_get_session_dbus_path(service.get());
    }

    // The items that match the query, with their attributes read now; with
    // `loadSecrets`, the secrets of those not locked come in the same round trip.
    KeychainStatus search(const KeychainQuery& query, bool loadSecrets, std::vector<FoundItem>& found) const {
        // Works in two rounds: SearchItems gives the paths, then one batch reads the attributes of
        // all candidates and, if asked, the secrets. Results are added to `found`, and finding
        // nothing is success with nothing added.
        ErrorSlot searchError;
        auto matches = callOnce(kServicePath, kServiceInterface, "SearchItems",
                                g_variant_new("(@a{ss})", attributesVariant(queryAttributes(query))),
                                G_VARIANT_TYPE("(aoao)"), searchError);
        if (!matches) return statusFor(searchError.get());
        std::vector<FoundItem> candidates;
        // The reply holds two path lists, unlocked items first and locked ones second. Keeping
        // that order puts unlocked items at the front, so a copy limited to one item prefers one
        // that needs no unlocking.
        for (const bool locked : {false, true}) {
            VariantPtr paths(g_variant_get_child_value(matches.get(), locked ? 1 : 0));
            for (auto& path : secretServiceObjectPaths(paths.get())) {
                auto& candidate = candidates.emplace_back();
                candidate.path = std::move(path);
                candidate.locked = locked;
            }
        }
        if (candidates.empty()) return KeychainStatus::success;

        ErrorSlot sessionError;
        // GetSecrets needs a session path, so the session is opened before the batch that uses it.
        const char* session = loadSecrets ? sessionPath(sessionError) : nullptr;
        if (loadSecrets && session == nullptr) return statusFor(sessionError.get());
        CallBatch batch(bus(), replies, timeout);
        // These calls go first in a fresh batch, so the reply index equals the candidate index.
        // With three candidates the attributes are replies 0 to 2 and GetSecrets is reply 3.
        for (const auto& candidate : candidates) {
            batch.call(candidate.path.c_str(), kPropertiesInterface, "Get",
                       g_variant_new("(ss)", kItemInterface, "Attributes"), G_VARIANT_TYPE("(v)"));
        }
        // Locked items are left out because the service does not give out their secrets;
        // loadMissingSecrets fetches those after unlocking. The pointers stay valid because
        // candidates no longer grows.
        std::vector<const FoundItem*> unlocked;
        for (const auto& candidate : candidates) {
            if (!candidate.locked) unlocked.push_back(&candidate);
        }
        const bool secretsAsked = loadSecrets && !unlocked.empty();
        // "^ao" reads a null-terminated array of paths and copies them, so the temporary array
        // only has to last for this expression.
        const std::size_t secretsCall =
            secretsAsked ? batch.call(kServicePath, kServiceInterface, "GetSecrets",
                                      g_variant_new("(^aoo)", pathArray(unlocked).data(), session),
                                      G_VARIANT_TYPE("(a{o(oayays)})"))
                         : 0;
        batch.wait();

        for (std::size_t index = 0; index < candidates.size(); ++index) {
            auto& candidate = candidates[index];
            GVariant* reply = batch.reply(index);
            if (reply == nullptr) {
                // An item deleted between the two rounds is treated as if it had not been found.
                // Any other error ends the whole search, so a partial result is not mistaken for a
                // full one.
                if (itemIsGone(batch.error(index))) continue;
                return statusFor(batch.error(index));
            }
            // Properties.Get wraps the value in a variant inside a tuple, so it is unpacked twice
            // before the dictionary is reached.
            VariantPtr boxed(g_variant_get_child_value(reply, 0));
            VariantPtr attributes(g_variant_get_variant(boxed.get()));
            const auto read = secretServiceItemAttributes(attributes.get());
            // An item whose attributes cannot be read at all is skipped, so it does not hide the
            // others.
            if (!read) continue;
            describe(*read, candidate);
            // The Secret Service matches the attributes it was given; check them again
            // so an item written by another program under our schema name cannot slip in.
            if (candidate.service != query.service) continue;
            if (query.account && candidate.account != *query.account) continue;
            found.push_back(std::move(candidate));
        }
        // Done after the filtering above, so secrets are attached only to items that are kept.
        if (secretsAsked) {
            if (batch.reply(secretsCall) == nullptr) return statusFor(batch.error(secretsCall));
            takeSecrets(batch.reply(secretsCall), found);
        }
        return KeychainStatus::success;
    }

    // Gives each item its secret from a GetSecrets reply (a{o(oayays)}).
    void takeSecrets(GVariant* reply, std::vector<FoundItem>& items) const {
        // The keys are views of the items' own path strings, so the vector must not be resized
        // while this map is in use.
        std::unordered_map<std::string_view, FoundItem*> byPath;
        for (auto& item : items) byPath.emplace(item.path, &item);
        for (auto& [path, encoded] : secretServiceSecretEntries(reply)) {
            // Takes over the entry's reference, so it is released on every turn of the loop,
            // including when the path is not among the items.
            VariantPtr owned(encoded);
            const auto item = byPath.find(path);
            if (item == byPath.end()) continue;
            // If decoding fails the secret stays null, and loadMissingSecrets asks for that item
            // again by itself.
            item->second->secret.reset(secret_service_decode_dbus_secret(service.get(), encoded));
        }
    }

    // Loads the secrets the items do not hold yet: all in one call, then one by
    // one for any the daemon left out of it, so that its reason is known.
    KeychainStatus loadMissingSecrets(std::vector<FoundItem>& items) const {
        // Typically the items that were locked during the search and have been unlocked since. If
        // the search already brought every secret, no call is made.
        std::vector<const FoundItem*> missing;
        for (const auto& item : items) {
            if (!item.secret) missing.push_back(&item);
        }
        if (missing.empty()) return KeychainStatus::success;
        ErrorSlot sessionError;
        const char* session = sessionPath(sessionError);
        if (session == nullptr) return statusFor(sessionError.get());
        ErrorSlot error;
        auto reply = callOnce(kServicePath, kServiceInterface, "GetSecrets",
                              g_variant_new("(^aoo)", pathArray(missing).data(), session),
                              G_VARIANT_TYPE("(a{o(oayays)})"), error);
        if (!reply) return statusFor(error.get());
        takeSecrets(reply.get(), items);
        // GetSecrets can leave an item out without saying why. Asking that item directly yields
        // either its secret or an error that can be turned into a status.
        for (auto& item : items) {
            if (item.secret) continue;
            ErrorSlot itemError;
            auto single = callOnce(item.path.c_str(), kItemInterface, "GetSecret", g_variant_new("(o)", session),
                                   G_VARIANT_TYPE("((oayays))"), itemError);
            if (!single) return statusFor(itemError.get());
            VariantPtr encoded(g_variant_get_child_value(single.get(), 0));
            item.secret.reset(secret_service_decode_dbus_secret(service.get(), encoded.get()));
            // The service answered, but the reply could not be decoded with this session. On
            // success, every item therefore holds a secret, which copyMatching relies on.
            if (!item.secret) return KeychainStatus::decodeFailure;
        }
        return KeychainStatus::success;
    }

    // Unlocks the locked objects (item or collection proxies), asking the user
    // only when interaction is allowed. Proxies are made only for what is
    // locked, so the unlock and its prompt take libsecret's usual way.
    KeychainStatus unlock(const std::vector<ObjectPtr<GDBusProxy>>& objects) const {
        // The list borrows the proxies, so only its nodes are freed below. The list of unlocked
        // objects comes back with references of its own, which are released together with it.
        GList* list = nullptr;
        for (const auto& object : objects) list = g_list_prepend(list, object.get());
        GList* unlocked = nullptr;
        ErrorSlot error;
        const gint count = secret_service_unlock_sync(service.get(), list, nullptr, &unlocked, error.out());
        g_list_free(list);
        g_list_free_full(unlocked, g_object_unref);
        // Apart from an unreachable service, a failed unlock is reported as authFailed, whatever
        // the detailed error was.
        if (error)
            return statusFor(error.get()) == KeychainStatus::notAvailable ? KeychainStatus::notAvailable
                                                                          : KeychainStatus::authFailed;
        // A prompt the user dismisses can end without an error but with fewer objects unlocked.
        // Two out of three, for instance, is authFailed.
        return count >= static_cast<gint>(objects.size()) ? KeychainStatus::success : KeychainStatus::authFailed;
    }

    // The interaction setting matters only if something is locked; when all items are open, this
    // succeeds without a prompt even with interaction off.
    KeychainStatus unlockItems(const std::vector<FoundItem>& items, bool interactionAllowed) const {
        std::vector<ObjectPtr<GDBusProxy>> locked;
        for (const auto& found : items) {
            if (!found.locked) continue;
            if (!interactionAllowed) return KeychainStatus::interactionNotAllowed;
            ErrorSlot error;
            // SECRET_ITEM_NONE creates the proxy without loading the secret, which is still locked
            // at this point.
            ObjectPtr<SecretItem> item(secret_item_new_for_dbus_path_sync(service.get(), found.path.c_str(),
                                                                          SECRET_ITEM_NONE, nullptr, error.out()));
            if (!item) return statusFor(error.get());
            // The proxy changes owner here, so those collected so far are released if a later item
            // fails.
            locked.emplace_back(G_DBUS_PROXY(item.release()));
        }
        return locked.empty() ? KeychainStatus::success : unlock(locked);
    }

    // The default collection, unlocked; its path in `path`.
    KeychainStatus defaultCollection(bool interactionAllowed, std::string& path) const {
        ErrorSlot aliasError;
        auto alias = callOnce(kServicePath, kServiceInterface, "ReadAlias", g_variant_new("(s)", "default"),
                              G_VARIANT_TYPE("(o)"), aliasError);
        if (!alias) return statusFor(aliasError.get());
        const gchar* collection = nullptr;
        g_variant_get(alias.get(), "(&o)", &collection);
        // The Secret Service answers the path "/" when no collection has the alias. There is then
        // no place to store an item, so the backend reports itself as notAvailable.
        if (collection == nullptr || g_strcmp0(collection, "/") == 0) return KeychainStatus::notAvailable;
        // Copied because `collection` points into the reply, which is released when this method
        // returns.
        path = collection;

        ErrorSlot lockedError;
        auto locked = callOnce(collection, kPropertiesInterface, "Get",
                               g_variant_new("(ss)", kCollectionInterface, "Locked"), G_VARIANT_TYPE("(v)"),
                               lockedError);
        if (!locked) return statusFor(lockedError.get());
        VariantPtr boxed(g_variant_get_child_value(locked.get(), 0));
        VariantPtr value(g_variant_get_variant(boxed.get()));
        // g_variant_get_boolean may only be used on a boolean, so a reply of another type is
        // turned away first.
        if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) return KeychainStatus::ioFailure;
        // An open collection is used straight away; the interaction setting is consulted only for
        // a locked one.
        if (!g_variant_get_boolean(value.get())) return KeychainStatus::success;
        if (!interactionAllowed) return KeychainStatus::interactionNotAllowed;
        ErrorSlot proxyError;
        ObjectPtr<SecretCollection> proxy(secret_collection_new_for_dbus_path_sync(
            service.get(), collection, SECRET_COLLECTION_NONE, nullptr, proxyError.out()));
        if (!proxy) return statusFor(proxyError.get());
        std::vector<ObjectPtr<GDBusProxy>> objects;
        objects.emplace_back(G_DBUS_PROXY(proxy.release()));
        return unlock(objects);
    }

    KeychainStatus create(const std::string& collection, const KeychainNewItem& item) const {
        // The keys are string literals and need no freeing. The values are sunk references that
        // the table owns and releases.
        HashTablePtr properties(
            g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, reinterpret_cast<GDestroyNotify>(g_variant_unref)));
        // The label is the text that password managers show to the user; searches here go by the
        // attributes instead.
        g_hash_table_insert(properties.get(), const_cast<gchar*>("org.freedesktop.Secret.Item.Label"),
                            g_variant_ref_sink(g_variant_new_string(item.service.c_str())));
        g_hash_table_insert(
            properties.get(), const_cast<gchar*>("org.freedesktop.Secret.Item.Attributes"),
            g_variant_ref_sink(attributesVariant(itemAttributes(item.service, item.account, item.accessibility,
                                                                item.generic))));
        auto value = secretValue(item.data);
        ErrorSlot error;
        // Without the replace flag the service is not asked to overwrite a matching item. The
        // check for duplicates is the search that add makes beforehand, under the writer lock.
        gchar* created = secret_service_create_item_dbus_path_sync(service.get(), collection.c_str(), properties.get(),
                                                                   value.get(), SECRET_ITEM_CREATE_NONE, nullptr,
                                                                   error.out());
        if (created == nullptr) return statusFor(error.get());
        g_free(created);
        return KeychainStatus::success;
    }

    // The session must exist first, because the secret is encoded for that session before it is
    // sent.
    KeychainStatus setSecret(const FoundItem& item, const KeychainSecretBytes& data) const {
        ErrorSlot sessionError;
        if (sessionPath(sessionError) == nullptr) return statusFor(sessionError.get());
        auto value = secretValue(data);
        VariantPtr encoded(g_variant_ref_sink(secret_service_encode_dbus_secret(service.get(), value.get())));
        if (!encoded) return KeychainStatus::ioFailure;
        ErrorSlot error;
        // A successful SetSecret replies with an empty tuple, which is not null, so null here
        // means only failure.
        if (!callOnce(item.path.c_str(), kItemInterface, "SetSecret", g_variant_new("(@(oayays))", encoded.get()),
                      nullptr, error)) {
            return statusFor(error.get());
        }
        return KeychainStatus::success;
    }

    // Setting the property replaces the whole dictionary, so the caller must pass every attribute
    // that is to survive. The schema name is added by attributesVariant.
    KeychainStatus setAttributes(const FoundItem& item, const Attributes& attributes) const {
        ErrorSlot error;
        if (!callOnce(item.path.c_str(), kPropertiesInterface, "Set",
                      g_variant_new("(ssv)", kItemInterface, "Attributes", attributesVariant(attributes)), nullptr,
                      error)) {
            return statusFor(error.get());
        }
        return KeychainStatus::success;
    }

    KeychainStatus remove(const FoundItem& item) const {
        ErrorSlot error;
        if (secret_service_delete_item_dbus_path_sync(service.get(), item.path.c_str(), nullptr, error.out())) {
            return KeychainStatus::success;
        }
        return statusFor(error.get());
    }
};

KeychainSecretService::KeychainSecretService(std::unique_ptr<Session> session, Options options)
    : session_(std::move(session)), options_(std::move(options)) {}

// The session is released explicitly so that this happens under the process lock; left to the
// member's own destruction, it would happen after the guard had been dropped.
KeychainSecretService::~KeychainSecretService() {
    std::lock_guard processGuard(processLock());
    session_.reset();
}

// A GDBus connection that has closed does not reopen, so once this turns false for that reason a
// new connect is needed.
bool KeychainSecretService::connected() const {
    return session_ && session_->service && !g_dbus_connection_is_closed(session_->bus());
}

// Vets the bus on a private connection, then checks that the process's shared connection leads to
// the same bus, and only then opens libsecret's proxy. Failures are returned as text, and nothing
// is kept from a failed attempt except GLib's shared connection, if it was opened.
Expected<std::unique_ptr<KeychainSecretService>, std::string> KeychainSecretService::connect(const Options& options) {
    std::lock_guard processGuard(processLock());
    if (options.busAddress.empty()) return unexpected("no session bus address");
    // GDBus takes timeouts as whole milliseconds in an int.
    const int timeout = static_cast<int>(options.callTimeout.count());

    // Vet the named bus on a connection of our own first, so a bus without a
    // Secret Service is refused without touching the process's bus connection.
    std::string vettedGuid;
    {
        ErrorSlot error;
        // The message bus flag makes GDBus register with the bus on connecting, which is needed
        // before the bus answers other calls.
        ObjectPtr<GDBusConnection> probe(g_dbus_connection_new_for_address_sync(
            options.busAddress.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, error.out()));
        if (!probe) return unexpected("the session bus cannot be reached");
        const bool reachable = nameIsReachable(probe.get(), timeout);
        // The GUID identifies the bus server and is copied, since the text belongs to the probe
        // that is closed next.
        if (const char* guid = g_dbus_connection_get_guid(probe.get())) vettedGuid = guid;
        g_dbus_connection_close_sync(probe.get(), nullptr, nullptr);
        if (!reachable) return unexpected("no Secret Service on the session bus");
    }

    // libsecret always talks over the process's session bus connection. Use it
    // only when it is the bus just vetted, and never let GLib guess a bus.
    const char* processAddress = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (processAddress == nullptr || *processAddress == '\0') {
        return unexpected("the process has no session bus address");
    }
    auto session = std::make_unique<Session>();
    ErrorSlot busError;
    session->connection.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, busError.out()));
    if (!session->connection) return unexpected("the session bus cannot be reached");
    // A vanished bus must make the keychain unavailable, not end the application.
    g_dbus_connection_set_exit_on_close(session->connection.get(), FALSE);
    const char* sharedGuid = g_dbus_connection_get_guid(session->connection.get());
    // GUIDs are compared rather than addresses, because one bus can be reached under differently
    // written addresses. If they differ, items would go to another bus than the one the caller
    // named.
    if (sharedGuid == nullptr || vettedGuid != sharedGuid) {
        return unexpected("the process's session bus is not the one named");
    }

    // No session yet: its key exchange costs milliseconds of every start,
    // before the strip is drawn, and only a secret read or written needs it
    // (sessionPath opens it then; libsecret does when it creates an item).
    ErrorSlot openError;
    session->service.reset(
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr, openError.out()));
    if (!session->service) return unexpected("the Secret Service cannot be opened");
    // Two timeouts are needed: this one covers the calls libsecret makes through the proxy, and
    // session->timeout covers those sent by CallBatch.
    g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(session->service.get()), timeout);
    session->timeout = timeout;
    // Maps the Secret Service's D-Bus errors (IsLocked, NoSuchObject) to
    // SECRET_ERROR for the calls made without libsecret, too.
    static_cast<void>(secret_error_get_quark());
    return std::unique_ptr<KeychainSecretService>(new KeychainSecretService(std::move(session), options));
}


// Both locks are held from the search until the item is created. Otherwise two Tessory processes
// could each find the pair absent and each create it.
KeychainStatus KeychainSecretService::add(const KeychainNewItem& item) {
    std::lock_guard processGuard(processLock());
    if (const auto status = validate(item); status != KeychainStatus::success) return status;
    CrossProcessLock lock;
    if (const auto status = lock.acquire(options_.lockFile); status != KeychainStatus::success) return status;

    std::vector<FoundItem> existing;
    // The generic value is left out of the key, because the service and account alone decide
    // whether an item is a duplicate.
    const KeychainQuery key{item.service, item.account, std::nullopt};
    if (const auto status = session_->search(key, false, existing); status != KeychainStatus::success) return status;
    // A locked item counts as well: its attributes are enough to recognise the pair, so no unlock
    // is needed to refuse it.
    if (!existing.empty()) return KeychainStatus::duplicateItem;

    std::string collection;
    if (const auto status = session_->defaultCollection(interactionAllowed(), collection);
        status != KeychainStatus::success) {
        return status;
    }
    return session_->create(collection, item);
}

// Applies the changes to every match, one item after another. If a call fails partway, the items
// already written keep their new values; the checks that can be made beforehand therefore come
// before the first write.
KeychainStatus KeychainSecretService::update(const KeychainQuery& query, const KeychainChanges& changes) {
    std::lock_guard processGuard(processLock());
    if (const auto status = validate(query); status != KeychainStatus::success) return status;
    if (const auto status = validate(changes); status != KeychainStatus::success) return status;
    CrossProcessLock lock;
    if (const auto status = lock.acquire(options_.lockFile); status != KeychainStatus::success) return status;

    std::vector<FoundItem> found;
    if (const auto status = session_->search(query, false, found); status != KeychainStatus::success) return status;
    if (found.empty()) return KeychainStatus::itemNotFound;
    // Setting attributes rewrites the whole set, so an optional attribute that could not be
    // decoded would be lost. One damaged item refuses the update before any item has changed.
    for (const auto& candidate : found) {
        if (!candidate.intact) return KeychainStatus::decodeFailure;
    }
    if (const auto status = session_->unlockItems(found, interactionAllowed()); status != KeychainStatus::success) {
        return status;
    }
    for (const auto& candidate : found) {
        if (changes.data) {
            if (const auto status = session_->setSecret(candidate, *changes.data); status != KeychainStatus::success) {
                return status;
            }
        }
        // A change of data alone leaves the attributes as they are and saves the extra call.
        if (changes.accessibility || changes.generic) {
            // Merges old and new: if only the accessibility changes, the generic value found by
            // the search is written back with it.
            const auto attributes = itemAttributes(
                candidate.service, candidate.account,
                changes.accessibility ? changes.accessibility : candidate.accessibility,
                changes.generic ? changes.generic : candidate.generic);
            if (const auto status = session_->setAttributes(candidate, attributes); status != KeychainStatus::success) {
                return status;
            }
        }
    }
    return KeychainStatus::success;
}

// Readers do not take the lock shared between processes, so an item may vanish between the steps;
// search leaves out those already gone when it reads their attributes.
KeychainCopyResult KeychainSecretService::copyMatching(const KeychainQuery& query, KeychainMatchLimit limit,
                                                       bool returnData) {
    std::lock_guard processGuard(processLock());
    KeychainCopyResult result;
    result.status = validate(query);
    if (result.status != KeychainStatus::success) return result;

    std::vector<FoundItem> found;
    result.status = session_->search(query, returnData, found);
    if (result.status != KeychainStatus::success) return result;
    if (found.empty()) {
        result.status = KeychainStatus::itemNotFound;
        return result;
    }
    // Cut down before unlocking, so the user is not asked to unlock items that would not be
    // returned.
    if (limit == KeychainMatchLimit::one) found.resize(1);
    // Applies to listings without data too: a locked match then needs an unlock, or gives
    // interactionNotAllowed.
    result.status = session_->unlockItems(found, interactionAllowed());
    if (result.status != KeychainStatus::success) return result;
    if (returnData) {
        // Damaged attributes matter only when data is wanted; a plain listing still shows the item
        // with what could be read.
        for (const auto& candidate : found) {
            if (!candidate.intact) {
                result.status = KeychainStatus::decodeFailure;
                return result;
            }
        }
        result.status = session_->loadMissingSecrets(found);
        if (result.status != KeychainStatus::success) return result;
    }

    for (auto& candidate : found) {
        KeychainItem item{std::move(candidate.service), std::move(candidate.account), candidate.accessibility,
                          std::move(candidate.generic), std::nullopt};
        if (returnData) {
            gsize length = 0;
            // The pointer belongs to the secret value and lives only as long as it does, so the
            // bytes are copied into a buffer of our own.
            const gchar* bytes = secret_value_get(candidate.secret.get(), &length);
            item.data = KeychainSecretBytes(ByteView(reinterpret_cast<const std::uint8_t*>(bytes), length));
        }
        result.items.push_back(std::move(item));
    }
    return result;
}

// Does not look at `intact`, so items with damaged attributes can be deleted as well. All matches
// are unlocked before the first is removed, so a refused unlock deletes nothing.
KeychainStatus KeychainSecretService::deleteMatching(const KeychainQuery& query) {
    std::lock_guard processGuard(processLock());
    if (const auto status = validate(query); status != KeychainStatus::success) return status;
    CrossProcessLock lock;
    if (const auto status = lock.acquire(options_.lockFile); status != KeychainStatus::success) return status;

    std::vector<FoundItem> found;
    if (const auto status = session_->search(query, false, found); status != KeychainStatus::success) return status;
    if (found.empty()) return KeychainStatus::itemNotFound;
    if (const auto status = session_->unlockItems(found, interactionAllowed()); status != KeychainStatus::success) {
        return status;
    }
    for (const auto& candidate : found) {
        // An item that disappears after the search is already in the state the caller wanted, so
        // the loop goes on to the next one.
        if (const auto status = session_->remove(candidate);
            status != KeychainStatus::success && status != KeychainStatus::itemNotFound) {
            return status;
        }
    }
    return KeychainStatus::success;
}

} // namespace tessory::platform
