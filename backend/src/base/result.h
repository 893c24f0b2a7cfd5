/*
 * Carries either a value or a failure text as a return value. Functions return the value or
 * fail(...) directly through the implicit constructors, and callers test the result before reading
 * either side.
 */
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vantrel {

// An expected failure carried as a value: the text is meant for the user.
struct Failure {
    std::string message;
};

template<typename T>
class Result {
public:
    Result(T value) : m_value(std::in_place_index<0>, std::move(value)) { }
    Result(Failure failure) : m_value(std::in_place_index<1>, std::move(failure)) { }

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Throws std::bad_variant_access when the result is a failure, as error() does on a success.
    T& value() { return std::get<0>(m_value); }
    T const& value() const { return std::get<0>(m_value); }
    // Moves the value out; ok() stays true afterwards, so take it only once.
    T take() { return std::move(std::get<0>(m_value)); }
    std::string const& error() const { return std::get<1>(m_value).message; }

private:
    std::variant<T, Failure> m_value;
};

// The value type for operations that succeed with nothing to return.
struct Unit { };

inline Failure fail(std::string message) { return Failure { std::move(message) }; }

}
