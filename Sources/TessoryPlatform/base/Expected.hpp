/*
 * Stores a value at index 0 or an error at index 1 of one variant, and that index alone decides
 * which is held. Errors arrive wrapped in Unexpected, which picks the error constructor even when
 * T and E are the same type. Callers test the state first and then read through the unchecked
 * operators, or call value(), which checks and throws.
 */
#pragma once
// A value or the reason there is none: the subset of std::expected this code
// base uses. Our fuzz build compiles with clang against libstdc++ 12, whose
// <expected> clang cannot use, so every module says tessory::platform::Expected.
// Same meaning as std::expected: construct from a value or from unexpected(e).

#include <type_traits>
#include <utility>
#include <variant>

namespace tessory::platform {

template <class E>
class Unexpected {
public:
    explicit Unexpected(E error) : error_(std::move(error)) {}
    E& error() & noexcept { return error_; }
    E&& error() && noexcept { return std::move(error_); }

private:
    E error_;
};

// Decaying the type makes the wrapper own its error: an lvalue is copied rather than referenced,
// and a string literal is held as const char*.
template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
    return Unexpected<std::decay_t<E>>(std::forward<E>(error));
}

class BadExpectedAccess : public std::exception {
public:
    const char* what() const noexcept override { return "Expected holds an error"; }
};

template <class T, class E>
class Expected {
public:
    Expected() requires std::is_default_constructible_v<T> : storage_(std::in_place_index<0>) {}
    // The two exclusions keep this greedy template from taking copies of an Expected, or errors,
    // as values.
    template <class U = T>
    requires std::is_constructible_v<T, U&&> &&
        (!std::is_same_v<std::decay_t<U>, Expected>)&&(!std::is_same_v<std::decay_t<U>, Unexpected<E>>)
            Expected(U&& value)
        : storage_(std::in_place_index<0>, std::forward<U>(value)) {}
    // G may differ from E as long as E can be built from it, so unexpected("text") fits an
    // Expected<int, std::string>. The error is moved, not copied.
    template <class G>
    Expected(Unexpected<G> error) : storage_(std::in_place_index<1>, std::move(error).error()) {}

    bool has_value() const noexcept { return storage_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & {
        check();
        return std::get<0>(storage_);
    }
    const T& value() const& {
        check();
        return std::get<0>(storage_);
    }
    T&& value() && {
        check();
        return std::get<0>(std::move(storage_));
    }

    // No check here or in operator-> and error(): get_if gives null for the alternative not held,
    // so test has_value() before dereferencing.
    T& operator*() & noexcept { return *std::get_if<0>(&storage_); }
    const T& operator*() const& noexcept { return *std::get_if<0>(&storage_); }
    T&& operator*() && noexcept { return std::move(*std::get_if<0>(&storage_)); }
    T* operator->() noexcept { return std::get_if<0>(&storage_); }
    const T* operator->() const noexcept { return std::get_if<0>(&storage_); }

    E& error() & noexcept { return *std::get_if<1>(&storage_); }
    const E& error() const& noexcept { return *std::get_if<1>(&storage_); }

    template <class U>
    T value_or(U&& fallback) const& {
        // Copies the held value out; the fallback is converted to T only when there is none.
        return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
    }

private:
    void check() const {
        if (!has_value()) throw BadExpectedAccess();
    }
    std::variant<T, E> storage_;
};

} // namespace tessory::platform
