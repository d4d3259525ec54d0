#pragma once

#include <base/Executor.h>

#include <memory>
#include <thread>

namespace boost::asio {
class io_context;
}

namespace net {

/// One Asio I/O thread and its context. Sockets, listeners and timers made on it run their
/// handlers on this thread only. It must outlive every object created on it; destruction stops
/// the context, joins the thread and drops handlers still queued.
class IoThread final {
public:
    IoThread();
    ~IoThread();
    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

    [[nodiscard]] boost::asio::io_context& Context() noexcept;
    /// True on the I/O thread itself.
    [[nodiscard]] bool IsCurrent() const noexcept;
    /// An executor that runs jobs on the I/O thread in the order posted: a strand for owners
    /// who want their handlers there (a server's logic, tests). Jobs posted after the thread
    /// stopped are dropped.
    [[nodiscard]] std::shared_ptr<base::Executor> MakeExecutor();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace net
