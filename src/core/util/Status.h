#pragma once
// The outcome of an operation that can fail: nothing is thrown, the reason travels as a value.
//
// Status says whether an operation succeeded and, when it did not, why (a French, UTF-8
// text for the user). Result<T> is the same for an operation that gives a value: either
// the value or the reason, never both.

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace zib {

class [[nodiscard]] Status {
public:
    Status() = default;  // success
    static Status Ok() { return {}; }
    static Status Fail(std::string message) { return Status(std::move(message)); }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // A French, UTF-8 text for the user; empty on success.
    const std::string& message() const { return message_; }

private:
    explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}
    bool failed_ = false;
    std::string message_;
};

template <typename T>
class [[nodiscard]] Result {
public:
    // A success carrying its value.
    Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
    // A failure; `failure` must be a failed Status.
    Result(Status failure) : status_(std::move(failure)) {  // NOLINT: implicit on purpose
        assert(!status_.ok());
        if (status_.ok()) status_ = Status::Fail("Erreur inconnue.");
    }
    static Result Fail(std::string message) { return Result(Status::Fail(std::move(message))); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    // The French reason of a failure; empty on success.
    const std::string& message() const { return status_.message(); }
    // The outcome without the value.
    const Status& status() const { return status_; }

    // The value; only on success.
    T& value() & {
        assert(ok());
        return *value_;
    }
    const T& value() const& {
        assert(ok());
        return *value_;
    }
    T&& value() && {
        assert(ok());
        return std::move(*value_);
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    // The value, or `fallback` on failure.
    T value_or(T fallback) const& { return ok() ? *value_ : std::move(fallback); }

private:
    Status status_;
    std::optional<T> value_;
};

}  // namespace zib
