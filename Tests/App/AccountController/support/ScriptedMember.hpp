#pragma once
// One member of a fake, scripted by the test: what it returns or throws (or a
// function that decides, seeing the arguments), and how often it was called.
//
//     bridge.hasRecovery.returns(true);
//     bridge.ensureExclusiveHostMutation.throws(DesktopSwitchError(...));
//     bridge.forgetSavedAccount.calls([&](auto&&... args) { ... });
//
// A member with a result and nothing scripted fails the test when called and
// throws std::logic_error. A void member does nothing by default.
// Thread-safe.

#include <gtest/gtest.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace tessory::testing {

template <class Signature>
class ScriptedMember;

template <class R, class... Arguments>
class ScriptedMember<R(Arguments...)> {
public:
    using Behaviour = std::function<R(Arguments...)>;

    ScriptedMember(std::string name, Behaviour initial = nullptr)
        : name_(std::move(name)), behaviour_(std::move(initial)) {}

    template <class V = R>
    requires(!std::is_void_v<V>) void returns(V value) {
        set([value = std::move(value)](Arguments...) -> R { return value; });
    }
    template <class E>
    void throws(E error) {
        set([error = std::make_exception_ptr(std::move(error))](Arguments...) -> R { std::rethrow_exception(error); });
    }
    void calls(Behaviour behaviour) { set(std::move(behaviour)); }

    R operator()(Arguments... arguments) {
        Behaviour behaviour;
        {
            std::lock_guard lock(mutex_);
            ++callCount_;
            behaviour = behaviour_;
        }
        if (behaviour) return behaviour(std::forward<Arguments>(arguments)...);
        if constexpr (std::is_void_v<R>) {
            return;
        } else {
            ADD_FAILURE() << "the fake's " << name_ << " was called with no scripted answer";
            throw std::logic_error("no scripted answer for " + name_);
        }
    }

    std::size_t callCount() const {
        std::lock_guard lock(mutex_);
        return callCount_;
    }
    const std::string& name() const noexcept { return name_; }

private:
    void set(Behaviour behaviour) {
        std::lock_guard lock(mutex_);
        behaviour_ = std::move(behaviour);
    }

    std::string name_;
    mutable std::mutex mutex_;
    Behaviour behaviour_;
    std::size_t callCount_ = 0;
};

} // namespace tessory::testing
