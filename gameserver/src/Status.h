#pragma once

#include <string>
#include <utility>

namespace gameserver {

/// The result of a step whose failure the caller must test: success, or why it failed.
class [[nodiscard]] Status final {
public:
    [[nodiscard]] static Status Ok() { return Status(); }
    [[nodiscard]] static Status Failed(std::string why) {
        Status status;
        status.failed_ = true;
        status.error_ = std::move(why);
        return status;
    }

    [[nodiscard]] bool IsOk() const noexcept { return !failed_; }
    /// Empty when IsOk().
    [[nodiscard]] const std::string& Error() const noexcept { return error_; }

private:
    Status() = default;
    bool failed_ = false;
    std::string error_;
};

}  // namespace gameserver
