#include "TessoryPlatform/keychain/KeychainSecretService.hpp"

#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/keychain/KeychainWriterLock.hpp"
#include "TessoryPlatform/files/UniqueFd.hpp"

#include <libsecret/secret.h>

#include <cstdlib>
#include <fcntl.h>

namespace tessory::platform {

namespace {

constexpr const char* kSecretsBusName = "org.freedesktop.secrets";
constexpr const char* kContentType = "application/octet-stream";

const SecretSchema& itemSchema() {
    static const SecretSchema schema = [] {
        SecretSchema built{};
        built.name = "tessory.keychain.GenericPassword";
        built.flags = SECRET_SCHEMA_NONE;
        built.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        built.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        built.attributes[2] = {"accessibility", SECRET_SCHEMA_ATTRIBUTE_STRING};
        built.attributes[3] = {"generic", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return built;
    }();
    return schema;
}

struct ObjectUnref {
    void operator()(gpointer object) const noexcept {
        if (object != nullptr) g_object_unref(object);
    }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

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

struct VariantUnref {
    void operator()(GVariant* variant) const noexcept {
        if (variant != nullptr) g_variant_unref(variant);
    }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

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
    explicit operator bool() const noexcept { return error_ != nullptr; }

private:
    GError* error_ = nullptr;
};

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

HashTablePtr newAttributes() { return HashTablePtr(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free)); }

void setAttribute(GHashTable* table, const char* name, std::string_view value) {
    g_hash_table_replace(table, g_strdup(name), g_strndup(value.data(), value.size()));
}

HashTablePtr queryAttributes(const KeychainQuery& query) {
    auto table = newAttributes();
    setAttribute(table.get(), "service", query.service);
    if (query.account) setAttribute(table.get(), "account", *query.account);
    if (query.generic) setAttribute(table.get(), "generic", hexLower(*query.generic));
    return table;
}

HashTablePtr itemAttributes(std::string_view service, std::string_view account,
                            const std::optional<KeychainAccessibility>& accessibility,
                            const std::optional<Bytes>& generic) {
    auto table = newAttributes();
    setAttribute(table.get(), "service", service);
    setAttribute(table.get(), "account", account);
    if (accessibility) setAttribute(table.get(), "accessibility", toRaw(*accessibility));
    if (generic) setAttribute(table.get(), "generic", hexLower(*generic));
    return table;
}

SecretValuePtr secretValue(const KeychainSecretBytes& data) {
    return SecretValuePtr(secret_value_new(reinterpret_cast<const gchar*>(data.bytes().data()),
                                           static_cast<gssize>(data.size()), kContentType));
}

struct FoundItem {
    ObjectPtr<SecretItem> item;
    std::string service;
    std::string account;
    bool intact = false; // the optional attributes decoded
    std::optional<KeychainAccessibility> accessibility;
    std::optional<Bytes> generic;
};

FoundItem describe(SecretItem* item) {
    FoundItem found;
    found.item.reset(SECRET_ITEM(g_object_ref(item)));
    HashTablePtr attributes(secret_item_get_attributes(item));
    const auto lookup = [&](const char* name) -> const char* {
        return attributes ? static_cast<const char*>(g_hash_table_lookup(attributes.get(), name)) : nullptr;
    };
    if (const char* service = lookup("service")) found.service = service;
    if (const char* account = lookup("account")) found.account = account;
    found.intact = true;
    if (const char* accessibility = lookup("accessibility")) {
        found.accessibility = keychainAccessibilityFromRaw(accessibility);
        if (!found.accessibility) found.intact = false;
    }
    if (const char* generic = lookup("generic")) {
        found.generic = hexDecode(generic);
        if (!found.generic) found.intact = false;
    }
    return found;
}

// Serialises the writers of all Tessory processes while it lives.
class CrossProcessLock {
public:
    KeychainStatus acquire(const std::optional<std::filesystem::path>& path) {
        if (!path) return KeychainStatus::success;
        try {
            if (path->has_parent_path()) createPrivateDirectories(path->parent_path());
        } catch (const FileSystemError&) {
            return KeychainStatus::notAvailable;
        }
        descriptor_.reset(::open(path->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kOwnerOnlyFileMode));
        return lockKeychainWriters(descriptor_);
    }

private:
    UniqueFd descriptor_;
};

bool nameIsReachable(GDBusConnection* connection, int timeoutMilliseconds) {
    ErrorSlot error;
    VariantPtr owner(g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "NameHasOwner",
                                                 g_variant_new("(s)", kSecretsBusName), G_VARIANT_TYPE("(b)"),
                                                 G_DBUS_CALL_FLAGS_NONE, timeoutMilliseconds, nullptr, error.out()));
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
    while (g_variant_iter_loop(names, "&s", &name)) {
        if (g_strcmp0(name, kSecretsBusName) == 0) found = true;
    }
    g_variant_iter_free(names);
    return found;
}

} // namespace

struct KeychainSecretService::Session {
    ObjectPtr<GDBusConnection> connection;
    ObjectPtr<SecretService> service;

    ~Session() { service.reset(); } // the shared bus connection stays open for the process

    KeychainStatus search(const KeychainQuery& query, bool loadSecrets, std::vector<FoundItem>& found) {
        auto attributes = queryAttributes(query);
        ErrorSlot error;
        const auto flags =
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
        GList* items =
            secret_service_search_sync(service.get(), &itemSchema(), attributes.get(), flags, nullptr, error.out());
        if (error) {
            g_list_free_full(items, g_object_unref);
            return statusFor(error.get());
        }
        for (GList* entry = items; entry != nullptr; entry = entry->next) {
            auto described = describe(SECRET_ITEM(entry->data));
            // The Secret Service matches the attributes it was given; check them again
            // so an item written by another program under our schema name cannot slip in.
            if (described.service != query.service) continue;
            if (query.account && described.account != *query.account) continue;
            found.push_back(std::move(described));
        }
        g_list_free_full(items, g_object_unref);
        return KeychainStatus::success;
    }

    // Unlocks what is locked, asking the user only when interaction is allowed.
    KeychainStatus unlock(const std::vector<GDBusProxy*>& objects, bool interactionAllowed) {
        if (objects.empty()) return KeychainStatus::success;
        if (!interactionAllowed) return KeychainStatus::interactionNotAllowed;
        GList* list = nullptr;
        for (auto* object : objects) list = g_list_prepend(list, object);
        GList* unlocked = nullptr;
        ErrorSlot error;
        const gint count = secret_service_unlock_sync(service.get(), list, nullptr, &unlocked, error.out());
        g_list_free(list);
        g_list_free_full(unlocked, g_object_unref);
        if (error)
            return statusFor(error.get()) == KeychainStatus::notAvailable ? KeychainStatus::notAvailable
                                                                          : KeychainStatus::authFailed;
        return count >= static_cast<gint>(objects.size()) ? KeychainStatus::success : KeychainStatus::authFailed;
    }

    KeychainStatus unlockItems(const std::vector<FoundItem>& items, bool interactionAllowed) {
        std::vector<GDBusProxy*> locked;
        for (const auto& found : items) {
            if (secret_item_get_locked(found.item.get())) locked.push_back(G_DBUS_PROXY(found.item.get()));
        }
        return unlock(locked, interactionAllowed);
    }
};

KeychainSecretService::KeychainSecretService(std::unique_ptr<Session> session, Options options)
    : session_(std::move(session)), options_(std::move(options)) {}

KeychainSecretService::~KeychainSecretService() {
    std::lock_guard processGuard(processLock());
    session_.reset();
}

Expected<std::unique_ptr<KeychainSecretService>, std::string> KeychainSecretService::connect(const Options& options) {
    std::lock_guard processGuard(processLock());
    if (options.busAddress.empty()) return unexpected("no session bus address");
    const int timeout = static_cast<int>(options.callTimeout.count());

    // Vet the named bus on a connection of our own first, so a bus without a
    // Secret Service is refused without touching the process's bus connection.
    std::string vettedGuid;
    {
        ErrorSlot error;
        ObjectPtr<GDBusConnection> probe(g_dbus_connection_new_for_address_sync(
            options.busAddress.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, error.out()));
        if (!probe) return unexpected("the session bus cannot be reached");
        const bool reachable = nameIsReachable(probe.get(), timeout);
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
    if (sharedGuid == nullptr || vettedGuid != sharedGuid) {
        return unexpected("the process's session bus is not the one named");
    }

    ErrorSlot openError;
    session->service.reset(
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, openError.out()));
    if (!session->service) return unexpected("the Secret Service cannot be opened");
    g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(session->service.get()), timeout);
    return std::unique_ptr<KeychainSecretService>(new KeychainSecretService(std::move(session), options));
}

KeychainStatus KeychainSecretService::add(const KeychainNewItem& item) {
    std::lock_guard processGuard(processLock());
    if (const auto status = validate(item); status != KeychainStatus::success) return status;
    CrossProcessLock lock;
    if (const auto status = lock.acquire(options_.lockFile); status != KeychainStatus::success) return status;

    std::vector<FoundItem> existing;
    const KeychainQuery key{item.service, item.account, std::nullopt};
    if (const auto status = session_->search(key, false, existing); status != KeychainStatus::success) return status;
    if (!existing.empty()) return KeychainStatus::duplicateItem;

    ErrorSlot error;
    ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        session_->service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
    if (error) return statusFor(error.get());
    if (!collection) return KeychainStatus::notAvailable;
    if (secret_collection_get_locked(collection.get())) {
        const auto status = session_->unlock({G_DBUS_PROXY(collection.get())}, interactionAllowed());
        if (status != KeychainStatus::success) return status;
    }

    auto attributes = itemAttributes(item.service, item.account, item.accessibility, item.generic);
    auto value = secretValue(item.data);
    ErrorSlot createError;
    ObjectPtr<SecretItem> created(secret_item_create_sync(collection.get(), &itemSchema(), attributes.get(),
                                                          item.service.c_str(), value.get(), SECRET_ITEM_CREATE_NONE,
                                                          nullptr, createError.out()));
    if (createError || !created) return statusFor(createError.get());
    return KeychainStatus::success;
}

KeychainStatus KeychainSecretService::update(const KeychainQuery& query, const KeychainChanges& changes) {
    std::lock_guard processGuard(processLock());
    if (const auto status = validate(query); status != KeychainStatus::success) return status;
    if (const auto status = validate(changes); status != KeychainStatus::success) return status;
    CrossProcessLock lock;
    if (const auto status = lock.acquire(options_.lockFile); status != KeychainStatus::success) return status;

    std::vector<FoundItem> found;
    if (const auto status = session_->search(query, false, found); status != KeychainStatus::success) return status;
    if (found.empty()) return KeychainStatus::itemNotFound;
    for (const auto& candidate : found) {
        if (!candidate.intact) return KeychainStatus::decodeFailure;
    }
    if (const auto status = session_->unlockItems(found, interactionAllowed()); status != KeychainStatus::success) {
        return status;
    }
    for (auto& candidate : found) {
        if (changes.data) {
            auto value = secretValue(*changes.data);
            ErrorSlot error;
            if (!secret_item_set_secret_sync(candidate.item.get(), value.get(), nullptr, error.out())) {
                return statusFor(error.get());
            }
        }
        if (changes.accessibility || changes.generic) {
            auto attributes = itemAttributes(candidate.service, candidate.account,
                                             changes.accessibility ? changes.accessibility : candidate.accessibility,
                                             changes.generic ? changes.generic : candidate.generic);
            ErrorSlot error;
            if (!secret_item_set_attributes_sync(candidate.item.get(), &itemSchema(), attributes.get(), nullptr,
                                                 error.out())) {
                return statusFor(error.get());
            }
        }
    }
    return KeychainStatus::success;
}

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
    if (limit == KeychainMatchLimit::one) found.resize(1);
    result.status = session_->unlockItems(found, interactionAllowed());
    if (result.status != KeychainStatus::success) return result;

    for (auto& candidate : found) {
        if (returnData && !candidate.intact) {
            result.items.clear();
            result.status = KeychainStatus::decodeFailure;
            return result;
        }
        KeychainItem item{candidate.service, candidate.account, candidate.accessibility, candidate.generic,
                          std::nullopt};
        if (returnData) {
            SecretValuePtr value(secret_item_get_secret(candidate.item.get()));
            if (!value) {
                ErrorSlot error;
                if (!secret_item_load_secret_sync(candidate.item.get(), nullptr, error.out())) {
                    result.items.clear();
                    result.status = statusFor(error.get());
                    return result;
                }
                value.reset(secret_item_get_secret(candidate.item.get()));
            }
            if (!value) {
                result.items.clear();
                result.status = KeychainStatus::decodeFailure;
                return result;
            }
            gsize length = 0;
            const gchar* bytes = secret_value_get(value.get(), &length);
            item.data = KeychainSecretBytes(ByteView(reinterpret_cast<const std::uint8_t*>(bytes), length));
        }
        result.items.push_back(std::move(item));
    }
    return result;
}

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
    for (auto& candidate : found) {
        ErrorSlot error;
        if (!secret_item_delete_sync(candidate.item.get(), nullptr, error.out())) {
            const auto status = statusFor(error.get());
            if (status != KeychainStatus::itemNotFound) return status;
        }
    }
    return KeychainStatus::success;
}

} // namespace tessory::platform
