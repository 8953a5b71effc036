/*
 * Keeps a process-wide list of picture stores, each a name with three callbacks, and runs those
 * callbacks over the whole list. Registering appends to the list; measuring and letting go walk it
 * in that order under one mutex. The answers can then be turned into a log line.
 */
#include "Surface/paint/KeptPictures.hpp"

#include <mutex>

namespace tessory::app {

namespace {

struct KeptPictureStore {
    std::string name;
    std::function<KeptPictureBytes()> measure;
    std::function<void()> letGo;
    std::function<KeptPictureBytes()> letGoOfUnshown;
};

// A local static is made at first use, so a store that registers during static initialization
// finds the mutex and the list ready.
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
                              std::function<void()> letGo, std::function<KeptPictureBytes()> letGoOfUnshown) {
    const std::lock_guard lock(keptPictureStoresGuard());
    keptPictureStores().push_back({std::move(name), std::move(measure), std::move(letGo), std::move(letGoOfUnshown)});
}

namespace {

// What `ask` of every store answers, by store.
std::vector<KeptPictureBytes> askEveryStore(std::function<KeptPictureBytes()> KeptPictureStore::*ask) {
    // Held while the callbacks run, and not recursive: a callback that registers a store or asks
    // the stores again would deadlock.
    const std::lock_guard lock(keptPictureStoresGuard());
    std::vector<KeptPictureBytes> answers;
    for (const auto& store : keptPictureStores()) {
        auto each = (store.*ask)();
        // The registered name replaces whatever name the callback's answer carries.
        each.store = store.name;
        answers.push_back(std::move(each));
    }
    return answers;
}

} // namespace

std::vector<KeptPictureBytes> keptPictureBytes() { return askEveryStore(&KeptPictureStore::measure); }

// A separate lock from the one measuring takes: a picture painted between the two calls goes
// without having been counted.
void letGoOfKeptPictures() {
    const std::lock_guard lock(keptPictureStoresGuard());
    for (const auto& store : keptPictureStores()) store.letGo();
}

std::vector<KeptPictureBytes> letGoOfUnshownKeptPictures() { return askEveryStore(&KeptPictureStore::letGoOfUnshown); }

// Each figure is rounded down by itself: a store "plates" with two pictures of 1536 bytes gives
// "plates 2 (3 KiB: 1 + 1), in all 3 KiB".
std::string describeKeptPictures(const std::vector<KeptPictureBytes>& stores) {
    std::string line;
    std::size_t total = 0;
    for (const auto& store : stores) {
        line += store.store + " " + std::to_string(store.pictures) + " (" + std::to_string(store.bytes / 1024) + " KiB";
        // Each picture's KiB, so a store's sum can be told apart by look.
        for (std::size_t index = 0; index < store.pictureBytes.size(); ++index)
            line += (index == 0 ? ": " : " + ") + std::to_string(store.pictureBytes[index] / 1024);
        if (store.unshownPictures > 0)
            line += "; " + std::to_string(store.unshownPictures) + " shown nowhere, " +
                    std::to_string(store.unshownBytes / 1024) + " KiB";
        line += "), ";
        // Summed in bytes, so the remainders of several stores still count. No stores gives "in
        // all 0 KiB".
        total += store.bytes;
    }
    return line + "in all " + std::to_string(total / 1024) + " KiB";
}

} // namespace tessory::app
