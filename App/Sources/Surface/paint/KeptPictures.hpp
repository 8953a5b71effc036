#pragma once
// Pictures painted once for each look and kept while the panel's content is
// kept: many items of one size and look (a grid's empty plates, a card's
// painted ground) copy one picture rather than each painting its own. The
// last `limit` looks are kept, the last used last. Every store of pictures
// registers itself, so that what the stores hold can be measured and let go
// of together once the panel's content is released (a later opening makes
// its content anew, and paints the pictures with it). A picture only its
// store holds is shown by no item (an item's painting holds a copy while it
// shows it): a look the views passed through while they settled, or a page
// left before. Those go sooner, while the content is kept (a later opening
// shows the kept items, which hold theirs). Any thread (an item's painting
// may run on the render thread).

#include <QImage>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tessory::app {

// What one store of pictures holds.
struct KeptPictureBytes {
    std::string store;
    std::size_t pictures = 0;
    std::size_t bytes = 0;
    // Each picture's bytes, in the store's order.
    std::vector<std::size_t> pictureBytes;
    // Of them, the pictures no item shows (only the store holds them).
    std::size_t unshownPictures = 0;
    std::size_t unshownBytes = 0;
};

// Whether anything but its store holds `picture` (an item showing it).
inline bool keptPictureShown(QImage& picture) { return !picture.isDetached(); }

// Adds `picture` to `held`.
inline void countKeptPicture(KeptPictureBytes& held, QImage& picture) {
    const auto bytes = static_cast<std::size_t>(picture.sizeInBytes());
    ++held.pictures;
    held.bytes += bytes;
    held.pictureBytes.push_back(bytes);
    if (!keptPictureShown(picture)) {
        ++held.unshownPictures;
        held.unshownBytes += bytes;
    }
}

// Registers a store by name: `measure` says what it holds, `letGo` empties it,
// `letGoOfUnshown` lets go of the pictures no item shows and says what they
// held. All may be called from any thread once registered; stores live for
// the process.
void registerKeptPictureStore(std::string name, std::function<KeptPictureBytes()> measure,
                              std::function<void()> letGo, std::function<KeptPictureBytes()> letGoOfUnshown);
// What every registered store holds, in the order they registered.
std::vector<KeptPictureBytes> keptPictureBytes();
// Empties every registered store (the items that show a picture keep their
// own copy while they live).
void letGoOfKeptPictures();
// Lets go of the pictures no item shows in every store; what each let go of.
std::vector<KeptPictureBytes> letGoOfUnshownKeptPictures();
// One line for the log: each store with its pictures and KiB (each picture's
// KiB, and those no item shows), and the sum.
std::string describeKeptPictures(const std::vector<KeptPictureBytes>& stores);

// Registers a map of pictures under `guard` as the store `name`: a painter that
// keeps one picture for each look in a map of its own.
template <typename Map>
void registerKeptPictureMap(std::string name, std::mutex& guard, Map& made) {
    registerKeptPictureStore(
        std::move(name),
        [&guard, &made] {
            const std::lock_guard held(guard);
            KeptPictureBytes bytes;
            for (auto& [key, picture] : made) countKeptPicture(bytes, picture);
            return bytes;
        },
        [&guard, &made] {
            const std::lock_guard held(guard);
            made.clear();
        },
        [&guard, &made] {
            const std::lock_guard held(guard);
            KeptPictureBytes gone;
            for (auto each = made.begin(); each != made.end();) {
                if (keptPictureShown(each->second)) {
                    ++each;
                    continue;
                }
                countKeptPicture(gone, each->second);
                each = made.erase(each);
            }
            return gone;
        });
}

template <typename Look>
class KeptPictures {
public:
    explicit KeptPictures(std::size_t limit) : limit_(limit) {}
    // Kept pictures that register as the store `name`.
    KeptPictures(std::size_t limit, std::string name) : limit_(limit) {
        registerKeptPictureStore(
            std::move(name), [this] { return bytes(); }, [this] { clear(); },
            [this] { return letGoOfUnshown(); });
    }

    KeptPictureBytes bytes() {
        const std::lock_guard lock(mutex_);
        KeptPictureBytes held;
        for (auto& each : kept_) countKeptPicture(held, each.second);
        return held;
    }

    // Lets go of the pictures no item shows; what they held.
    KeptPictureBytes letGoOfUnshown() {
        const std::lock_guard lock(mutex_);
        KeptPictureBytes gone;
        std::erase_if(kept_, [&gone](auto& each) {
            if (keptPictureShown(each.second)) return false;
            countKeptPicture(gone, each.second);
            return true;
        });
        return gone;
    }

    void clear() {
        const std::lock_guard lock(mutex_);
        kept_.clear();
    }

    // The picture of `look`, painted by `paint(look)` when none is kept.
    template <typename Paint>
    QImage pictureFor(const Look& look, const Paint& paint) {
        const std::lock_guard lock(mutex_);
        const auto found =
            std::find_if(kept_.begin(), kept_.end(), [&](const auto& each) { return each.first == look; });
        if (found != kept_.end()) {
            std::rotate(found, found + 1, kept_.end());
            return kept_.back().second;
        }
        ++painted_;
        QImage picture = paint(look);
        if (kept_.size() >= limit_) kept_.erase(kept_.begin());
        kept_.emplace_back(look, picture);
        return picture;
    }

    // How many pictures were painted (a copy is not a painting).
    int painted() const noexcept { return painted_.load(); }

private:
    const std::size_t limit_;
    std::mutex mutex_;
    std::vector<std::pair<Look, QImage>> kept_;
    std::atomic<int> painted_{0};
};

} // namespace tessory::app
