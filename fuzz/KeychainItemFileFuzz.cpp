// Parses arbitrary bytes as an item file of the owner-only keychain. Reading
// must never crash; an item that reads back whole must be written back to the
// very same bytes (the item file form has one encoding per item).

#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"
#include "FuzzScratchFolder.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

const std::filesystem::path& folder() {
    static const tessory::fuzzing::ScratchFolder scratch("tessory-fuzz-keychain");
    return scratch.path();
}

std::string readAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory::platform;
    const auto items = folder() / "items";
    std::filesystem::remove_all(items);
    std::filesystem::create_directories(items);
    ::chmod(items.c_str(), 0700);
    const auto file = items / KeychainFileBackend::itemFileName("svc", "acc");
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ::chmod(file.c_str(), 0600);

    KeychainFileBackend keychain(items);
    keychain.copyMatching({"svc", {}, {}}, KeychainMatchLimit::all, false);
    auto result = keychain.copyMatching({"svc", "acc", {}}, KeychainMatchLimit::one, true);
    if (result.status != KeychainStatus::success) return 0;
    const auto& item = result.items.front();
    if (item.service != "svc" || item.account != "acc" || !item.data) std::abort();
    KeychainChanges changes;
    changes.data = *item.data;
    if (keychain.update({"svc", "acc", {}}, changes) != KeychainStatus::success) std::abort();
    if (readAll(file) != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    return 0;
}
