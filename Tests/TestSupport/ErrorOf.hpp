#pragma once
// The error of type E that an operation throws, or nothing when it returns:
// lets a test compare an error's fields instead of only its type.

#include <gtest/gtest.h>

#include <optional>

// Expects `statement` to throw ErrorType whose errorCase() is `expected`; both the
// error type and the case need a toString() for the failure message.
#define EXPECT_ERROR_CASE(ErrorType, statement, expected)                                                              \
    do {                                                                                                               \
        try {                                                                                                          \
            statement;                                                                                                 \
            ADD_FAILURE() << "no error, expected " << toString(expected);                                              \
        } catch (const ErrorType& thrown) {                                                                            \
            EXPECT_EQ(thrown.errorCase(), expected) << toString(thrown.errorCase());                                   \
        }                                                                                                              \
    } while (false)

namespace tessory::testing {

template <class E, class Operation>
std::optional<E> errorOf(Operation&& operation) {
    try {
        operation();
    } catch (const E& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace tessory::testing
