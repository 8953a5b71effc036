#pragma once
// A buffer each thread reuses from call to call, safe to ask for while the
// thread's own objects are being destroyed: a store released during the
// program's exit runs after the main thread's thread-local objects are gone,
// and then gets a fresh buffer of its own instead of a destroyed one.

namespace tessory::platform {

template <typename Value, typename Tag>
class ThreadScratch {
public:
    // This thread's buffer, as its last use left it; `fresh` once the
    // thread's own objects are gone. An empty string or vector costs nothing
    // to hand in.
    static Value& orFresh(Value& fresh) noexcept { return gone_ ? fresh : holder_.value; }

private:
    struct Holder {
        Value value{};
        ~Holder() { gone_ = true; }
    };
    // Trivially destructible, so it stays readable until the thread ends.
    static inline thread_local bool gone_ = false;
    static inline thread_local Holder holder_;
};

} // namespace tessory::platform
