#pragma once
// What a fuzz target may let an input earn: a refusal of one of the listed
// error types ends that step quietly; any other exception escapes, so the
// fuzzer reports it.

#include <utility>

namespace tessory::fuzzing {

template <class... Refusals>
struct RefusalsAllowed;

template <>
struct RefusalsAllowed<> {
    template <class Body>
    static void run(Body& body) {
        body();
    }
};

template <class First, class... Rest>
struct RefusalsAllowed<First, Rest...> {
    template <class Body>
    static void run(Body& body) {
        try {
            RefusalsAllowed<Rest...>::run(body);
        } catch (const First&) {}
    }
};

// Runs `body`, swallowing only the listed refusals.
template <class... Refusals, class Body>
void refusalsAllowed(Body&& body) {
    RefusalsAllowed<Refusals...>::run(body);
}

} // namespace tessory::fuzzing
