#pragma once
// A pasteboard in memory, for tests: another "client" sets its content with
// offer() (which hands it to the content listener on the offering thread,
// standing for a backend's own), a test can hold reads (block()/release()) to stand for an owner
// that does not answer, and counts what was read.
// Thread-safe.

#include "TessoryPlatform/pasteboard/Pasteboard.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

namespace tessory::platform {

class PasteboardFixture final : public Pasteboard {
public:
    // The content another client offers: its types with their bytes (which
    // need not be UTF-8). Moves the change count.
    void offer(std::map<std::string, std::string> content);
    void offerText(std::string text);
    // Makes the next writes fail (written false), or succeed again.
    void failWrites(bool fail);
    // Reads of text() wait until release() (types() and changeCount() do not).
    void block();
    void release();
    // How many text() calls are waiting, and how many were made in all.
    std::size_t blockedReads() const;
    std::size_t textReads() const;

    std::int64_t changeCount() override;
    void setContentListener(ContentListener listener) override;
    std::vector<std::string> types() override;
    PasteboardText text(std::string_view type, std::size_t limitBytes) override;
    PasteboardWrite writeText(std::string text, const PasteboardWriteOptions& options) override;

    // What the last successful write left, with its options.
    std::map<std::string, std::string> content() const;

private:
    mutable std::mutex mutex_;
    std::mutex listenerMutex_; // held while the content listener runs
    ContentListener contentListener_;
    std::condition_variable released_;
    std::map<std::string, std::string> content_;
    std::int64_t changeCount_ = 0;
    bool blocked_ = false;
    bool failWrites_ = false;
    std::size_t blockedReads_ = 0;
    std::size_t textReads_ = 0;
};

} // namespace tessory::platform
