/*
 * Keeps a clipboard in memory as a map from type to bytes, with a change count that moves on each
 * offer and each successful write. offer() stores the content under mutex_, then calls the content
 * listener on the caller's thread with a PasteboardFixtureOffer over its own copy. Direct reads go
 * through text(), which waits on released_ while blocked_ is set, and both read paths judge the
 * bytes with pasteboardTextOf. listenerMutex_ guards only the listener, so a running listener can
 * still query the fixture.
 */
#include "TessoryPlatform/pasteboard/PasteboardFixture.hpp"

#include "TessoryPlatform/pasteboard/PasteboardText.hpp"

namespace tessory::platform {

namespace {

// One offer's content as the content listener reads it; while reads are
// held, its owner does not answer.
class PasteboardFixtureOffer final : public PasteboardContent {
public:
    // Keeps a reference to the map, so the offer must not outlive the map that offer() passes in.
    // Whether it answers is fixed here: a later release() does not change it.
    PasteboardFixtureOffer(const std::map<std::string, std::string>& content, bool answers, std::int64_t count)
        : content_(content), answers_(answers), count_(count) {}
    std::int64_t answeredChangeCount() override { return count_; }
    std::vector<std::string> types() override {
        std::vector<std::string> names;
        for (const auto& [type, bytes] : content_) names.push_back(type);
        return names;
    }
    PasteboardText text(std::string_view type, std::size_t limitBytes) override {
        // Fails at once instead of waiting, so a listener sees the timeout without any delay;
        // types() still answers.
        if (!answers_) throw PasteboardError(PasteboardError::Case::timedOut, "pasteboard: the owner did not answer");
        const auto found = content_.find(std::string(type));
        if (found == content_.end()) return {};
        return pasteboardTextOf(found->second, limitBytes);
    }

private:
    const std::map<std::string, std::string>& content_;
    bool answers_;
    std::int64_t count_;
};

} // namespace

void PasteboardFixture::offer(std::map<std::string, std::string> content) {
    std::int64_t count = 0;
    bool answers = true;
    {
        std::lock_guard lock(mutex_);
        content_ = content;
        count = ++changeCount_;
        answers = !blocked_;
    }
    // mutex_ is free again by now: a listener that calls changeCount() would otherwise deadlock.
    std::lock_guard lock(listenerMutex_);
    if (contentListener_) {
        PasteboardFixtureOffer offered(content, answers, count);
        contentListener_(count, offered);
    }
}

void PasteboardFixture::setContentListener(ContentListener listener) {
    // Waits for a running listener to return, so a listener must not call this itself.
    std::lock_guard lock(listenerMutex_);
    contentListener_ = std::move(listener);
}

// Braced initialisers run left to right, so the first entry copies the text before the second
// moves it.
void PasteboardFixture::offerText(std::string text) { offer({{"UTF8_STRING", text}, {"text/plain", std::move(text)}}); }

void PasteboardFixture::failWrites(bool fail) {
    std::lock_guard lock(mutex_);
    failWrites_ = fail;
}

void PasteboardFixture::block() {
    std::lock_guard lock(mutex_);
    blocked_ = true;
}

void PasteboardFixture::release() {
    {
        std::lock_guard lock(mutex_);
        blocked_ = false;
    }
    released_.notify_all();
}

std::size_t PasteboardFixture::blockedReads() const {
    std::lock_guard lock(mutex_);
    return blockedReads_;
}

std::size_t PasteboardFixture::textReads() const {
    std::lock_guard lock(mutex_);
    return textReads_;
}

std::int64_t PasteboardFixture::changeCount() {
    std::lock_guard lock(mutex_);
    return changeCount_;
}

std::vector<std::string> PasteboardFixture::types() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& [type, bytes] : content_) names.push_back(type);
    return names;
}

PasteboardText PasteboardFixture::text(std::string_view type, std::size_t limitBytes) {
    std::unique_lock lock(mutex_);
    ++textReads_;
    ++blockedReads_;
    // The wait gives up mutex_, so offer() can go on meanwhile: a read held while the content
    // changes from "a" to "b" returns "b".
    released_.wait(lock, [&] { return !blocked_; });
    --blockedReads_;
    const auto found = content_.find(std::string(type));
    if (found == content_.end()) return {};
    return pasteboardTextOf(found->second, limitBytes);
}

PasteboardWrite PasteboardFixture::writeText(std::string text, const PasteboardWriteOptions& options) {
    std::lock_guard lock(mutex_);
    // Content and count stay as they were, and both counts report the current value.
    if (failWrites_) return {false, changeCount_, changeCount_};
    std::map<std::string, std::string> content{{"UTF8_STRING", text}, {"text/plain;charset=utf-8", text}};
    if (options.concealed) content.emplace("x-kde-passwordManagerHint", "secret");
    content_ = std::move(content);
    ++changeCount_;
    // Equal counts, since the lock lets no other owner in between. The content listener is not
    // called for a write.
    return {true, changeCount_, changeCount_};
}

std::map<std::string, std::string> PasteboardFixture::content() const {
    std::lock_guard lock(mutex_);
    return content_;
}

} // namespace tessory::platform
