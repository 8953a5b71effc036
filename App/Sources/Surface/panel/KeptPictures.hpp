#pragma once
// Pictures painted once for each look and kept for the process: many items of
// one size and look (a grid's empty plates, a card's painted ground) copy one
// picture rather than each painting its own. The last `limit` looks are kept,
// the last used last. Any thread (an item's painting may run on the render
// thread).

#include <QImage>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace tessory::app {

template <typename Look>
class KeptPictures {
public:
    explicit KeptPictures(std::size_t limit) : limit_(limit) {}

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
