/*
 * Runs one Asio context on one thread of its own. A work guard keeps the loop alive while idle,
 * and destruction stops the context and joins the thread. Executors hold the state weakly and drop
 * jobs once it is stopped or gone.
 */
#include <net/IoThread.h>

#include <base/Log.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <optional>

namespace net {

struct IoThread::State {
    boost::asio::io_context context{1};
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::thread thread;
    std::thread::id id;
};

namespace {

class ContextExecutor final : public base::Executor {
public:
    explicit ContextExecutor(std::weak_ptr<IoThread::State> state) : state_(std::move(state)) {}
    void Post(base::Job job) override {
        // The weak reference keeps a late post from touching a context already destroyed.
        if (const auto state = state_.lock(); state && !state->context.stopped()) {
            boost::asio::post(state->context, std::move(job));
        }
    }

private:
    std::weak_ptr<IoThread::State> state_;
};

}  // namespace

IoThread::IoThread() : state_(std::make_shared<State>()) {
    // Must exist before the thread starts, or run() could find no work and return at once.
    state_->work.emplace(state_->context.get_executor());
    auto sink = base::Log::CurrentSink();
    state_->thread = std::thread([state = state_.get(), sink] {
        base::ScopedLogSink scope(sink);
        // An exception leaves run() without stopping the context, so the loop logs it and enters
        // again.
        for (;;) {
            try {
                state->context.run();
                return;
            } catch (const std::exception& e) {
                base::Log::Exception("net.io", std::string("handler failed: ") + e.what());
            }
        }
    });
    state_->id = state_->thread.get_id();
}

IoThread::~IoThread() {
    state_->work.reset();
    // Handlers still queued are not waited for.
    state_->context.stop();
    if (state_->thread.joinable()) {
        state_->thread.join();
    }
}

boost::asio::io_context& IoThread::Context() noexcept { return state_->context; }

bool IoThread::IsCurrent() const noexcept { return std::this_thread::get_id() == state_->id; }

std::shared_ptr<base::Executor> IoThread::MakeExecutor() {
    return std::make_shared<ContextExecutor>(state_);
}

}  // namespace net
