#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace base {

/// The result of a step: success, or why it failed. Functions whose failure the caller must
/// handle are declared [[nodiscard]]; a command whose result nobody needs may be ignored.
class Status final {
public:
    [[nodiscard]] static Status Ok() { return Status(); }
    [[nodiscard]] static Status Failed(std::string why) {
        Status status;
        status.failed_ = true;
        status.error_ = std::move(why);
        return status;
    }

    [[nodiscard]] bool IsOk() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return IsOk(); }
    /// Empty when IsOk().
    [[nodiscard]] const std::string& Error() const noexcept { return error_; }

private:
    Status() = default;
    bool failed_ = false;
    std::string error_;
};

/// A value, or why there is none.
template <class T>
class Result final {
public:
    Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts, as a return
    /// A failed status; an Ok one here is a programming error.
    Result(Status failure) : error_(failure.Error()) { assert(!failure.IsOk()); }  // NOLINT
    [[nodiscard]] static Result Failed(std::string why) { return Result(Status::Failed(std::move(why))); }

    [[nodiscard]] bool IsOk() const noexcept { return value_.has_value(); }
    explicit operator bool() const noexcept { return IsOk(); }
    /// Empty when IsOk().
    [[nodiscard]] const std::string& Error() const noexcept { return error_; }
    [[nodiscard]] Status ToStatus() const { return IsOk() ? Status::Ok() : Status::Failed(error_); }

    /// The value; only when IsOk().
    [[nodiscard]] T& Value() & { return *value_; }
    [[nodiscard]] const T& Value() const& { return *value_; }
    [[nodiscard]] T&& Value() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }

private:
    std::optional<T> value_;
    std::string error_;
};

}  // namespace base
