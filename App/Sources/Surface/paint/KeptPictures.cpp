#include "Surface/paint/KeptPictures.hpp"

#include <mutex>

namespace tessory::app {

namespace {

struct KeptPictureStore {
    std::string name;
    std::function<KeptPictureBytes()> measure;
    std::function<void()> letGo;
};

std::mutex& keptPictureStoresGuard() {
    static std::mutex guard;
    return guard;
}

std::vector<KeptPictureStore>& keptPictureStores() {
    static std::vector<KeptPictureStore> stores;
    return stores;
}

} // namespace

void registerKeptPictureStore(std::string name, std::function<KeptPictureBytes()> measure,
                              std::function<void()> letGo) {
    const std::lock_guard lock(keptPictureStoresGuard());
    keptPictureStores().push_back({std::move(name), std::move(measure), std::move(letGo)});
}

std::vector<KeptPictureBytes> keptPictureBytes() {
    const std::lock_guard lock(keptPictureStoresGuard());
    std::vector<KeptPictureBytes> held;
    for (const auto& store : keptPictureStores()) {
        auto each = store.measure();
        each.store = store.name;
        held.push_back(std::move(each));
    }
    return held;
}

void letGoOfKeptPictures() {
    const std::lock_guard lock(keptPictureStoresGuard());
    for (const auto& store : keptPictureStores()) store.letGo();
}

std::string describeKeptPictures(const std::vector<KeptPictureBytes>& stores) {
    std::string line;
    std::size_t total = 0;
    for (const auto& store : stores) {
        line += store.store + " " + std::to_string(store.pictures) + " (" + std::to_string(store.bytes / 1024) +
                " KiB), ";
        total += store.bytes;
    }
    return line + "in all " + std::to_string(total / 1024) + " KiB";
}

} // namespace tessory::app
