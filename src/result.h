#pragma once
// Success-or-message values: helpers return these, command bodies turn them into answers.

#include <string>
#include <utility>
#include <variant>

namespace korvelin {

struct Failure {
    std::string message;
};

template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Failure failure) : state_(std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<0>(state_); }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const std::string& error() const { return std::get<1>(state_).message; }

private:
    std::variant<T, Failure> state_;
};

/// A result without a value.
struct Done {};
using Status = Result<Done>;

inline Status ok_status() { return Done{}; }
inline Failure fail(std::string message) { return Failure{std::move(message)}; }

}  // namespace korvelin
