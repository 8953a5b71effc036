#include "TessoryPlatform/base/SecretMemory.hpp"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include <malloc.h>

namespace tessory::platform {

bool wipeFreedHeapMemory() noexcept {
    // Freed blocks are filled with this byte (and new ones with its complement).
    return ::mallopt(M_PERTURB, 0xA5) == 1;
}

void cleanseMemory(void* data, std::size_t size) noexcept {
    if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

void cleanse(std::string& text) noexcept { cleanseMemory(text.data(), text.capacity()); }

void cleanse(Bytes& bytes) noexcept { cleanseMemory(bytes.data(), bytes.capacity()); }

void cleanse(nlohmann::json& value) noexcept {
    if (value.is_string()) {
        cleanse(*value.get_ptr<nlohmann::json::string_t*>());
    } else if (value.is_array()) {
        for (auto& element : value) cleanse(element);
    } else if (value.is_object()) {
        for (auto& [name, member] : value.get_ref<nlohmann::json::object_t&>()) {
            // The name is about to go with its tree; wiping it in place keeps
            // the map's order intact until then.
            auto& key = const_cast<std::string&>(name);
            cleanseMemory(key.data(), key.capacity());
            cleanse(member);
        }
    }
}

} // namespace tessory::platform
