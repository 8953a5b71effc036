// The Codex command line's account reader on arbitrary output, in random
// chunks. The input is the first byte (a seed for the chunk sizes) and then the
// output, whose NUL bytes mark where the driver acts on the events it has
// (the peer waits for our next request there). Properties: nothing but CodexCLIAccountReadError
// escapes; feeding each phase whole or in random chunks gives the same events
// and the same failure.

#include "TessoryAppBoundary/accounts/CodexCLIAccountProtocol.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using tessory::boundary::CodexCLIAccountProtocol;
using tessory::boundary::CodexCLIAccountReadError;
using tessory::boundary::CodexCLIAccountReadFailure;
using Event = CodexCLIAccountProtocol::Event;

struct Outcome {
    std::vector<Event> events;
    std::optional<CodexCLIAccountReadFailure> failure;
};

// A small generator of its own, so that a seed always gives the same chunks.
class ChunkSizes {
public:
    explicit ChunkSizes(std::uint8_t seed) : state_(seed * 2654435761u + 1) {}
    std::size_t next() {
        state_ = state_ * 1103515245u + 12345u;
        return (state_ >> 16) % 64;
    }

private:
    std::uint32_t state_;
};

Outcome run(const std::vector<std::string_view>& phases, bool includeUsage, std::optional<std::uint8_t> seed) {
    CodexCLIAccountProtocol reader(tessory::platform::Uuid(), includeUsage);
    std::optional<ChunkSizes> sizes;
    if (seed) sizes.emplace(*seed);
    Outcome outcome;
    const tessory::platform::SwiftDate at{1};
    const auto take = [&](std::string_view chunk) {
        for (auto& event : reader.receive(tessory::platform::asBytes(chunk), at)) outcome.events.push_back(std::move(event));
    };
    try {
        std::size_t answered = 0;
        for (const auto phase : phases) {
            if (!sizes) {
                take(phase);
            } else {
                for (std::size_t offset = 0; offset < phase.size();) {
                    const std::size_t size = std::min(sizes->next(), phase.size() - offset);
                    take(phase.substr(offset, size));
                    offset += size;
                }
            }
            // The driver answers once it has read what the phase holds.
            for (; answered < outcome.events.size(); ++answered) {
                const auto kind = outcome.events[answered].kind;
                if (kind == Event::Kind::initialized || kind == Event::Kind::resampleAccount) reader.beginAccountRead();
            }
        }
        reader.finish();
    } catch (const CodexCLIAccountReadError& error) {
        outcome.failure = error.errorCase();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Below the reader's lifetime limit, which a whole phase meets sooner than its pieces.
    if (size == 0 || size > 512 * 1024) return 0;
    const std::uint8_t seed = data[0];
    const std::string_view output(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string_view> phases;
    for (std::size_t start = 0;;) {
        const auto end = output.find('\0', start);
        phases.push_back(output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    const bool includeUsage = (seed & 1) == 0;
    const auto whole = run(phases, includeUsage, std::nullopt);
    const auto chunked = run(phases, includeUsage, seed);
    if (whole.failure != chunked.failure || (!whole.failure && whole.events != chunked.events)) {
        std::fprintf(stderr, "whole: %s after %zu events; chunked: %s after %zu events\n",
                     whole.failure ? std::string(toString(*whole.failure)).c_str() : "none", whole.events.size(),
                     chunked.failure ? std::string(toString(*chunked.failure)).c_str() : "none", chunked.events.size());
        std::abort();
    }
    return 0;
}
