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
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::in_place_index<0>, std::move(value)) { }
    Result(Failure failure) : m_value(std::in_place_index<1>, std::move(failure)) { }

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(m_value); }
    T const& value() const { return std::get<0>(m_value); }
    T take() { return std::move(std::get<0>(m_value)); }
    std::string const& error() const { return std::get<1>(m_value).message; }

private:
    std::variant<T, Failure> m_value;
};

struct Unit { };

inline Failure fail(std::string message) { return Failure { std::move(message) }; }

}

// Early return of a failure. In a function giving `Result<U>`, `TRY(auto value, work())`
// declares `value` from a successful `work()` and returns the failure of any other; `TRY_OK(work())`
// only checks. `CO_TRY` and `CO_TRY_OK` are the same for coroutines, and `work()` may be a
// co_await expression there.
#define VANTREL_TRY_CONCAT_INNER(a, b) a##b
#define VANTREL_TRY_CONCAT(a, b) VANTREL_TRY_CONCAT_INNER(a, b)
#define VANTREL_TRY_NAME VANTREL_TRY_CONCAT(try_result_, __LINE__)

#define VANTREL_TRY_WITH(exit, target, name, ...) \
    auto name = (__VA_ARGS__);                     \
    if (!name)                                     \
        exit ::vantrel::fail(name.error());        \
    target = name.take()
#define VANTREL_TRY_OK_WITH(exit, name, ...) \
    if (auto name = (__VA_ARGS__); !name)    \
    exit ::vantrel::fail(name.error())

#define TRY(target, ...) VANTREL_TRY_WITH(return, target, VANTREL_TRY_NAME, __VA_ARGS__)
#define CO_TRY(target, ...) VANTREL_TRY_WITH(co_return, target, VANTREL_TRY_NAME, __VA_ARGS__)
#define TRY_OK(...) VANTREL_TRY_OK_WITH(return, VANTREL_TRY_NAME, __VA_ARGS__)
#define CO_TRY_OK(...) VANTREL_TRY_OK_WITH(co_return, VANTREL_TRY_NAME, __VA_ARGS__)
