/*
 * Runs several clients in one process, each on its own thread, against one shared time source. A
 * job is handed over through the worker's single slot and its busy flag; the worker runs it
 * unlocked, clears the flag and wakes the waiting caller. Since there is one slot, jobs must come
 * from one thread at a time, and a job must not post to its own client, as it would wait for
 * itself.
 */
#include <engine/core/LockstepClients.h>

#include <base/Log.h>

#include <exception>
#include <string>

namespace engine {

// The mutex guards job, busy and quit. One condition variable serves both directions: work for the
// thread, and completion for the caller.
struct LockstepClients::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void(Client&)> job;
    bool busy = false;
    bool quit = false;
    std::thread thread;
};

LockstepClients::LockstepClients(std::size_t count) {
    workers_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto worker = std::make_unique<Worker>();
        Worker* w = worker.get();
        std::shared_ptr<base::MonotonicClock> source = time_;
        w->thread = std::thread([w, source, i] {
            // Lives on the thread's stack, so the client is built, used and destroyed on the same
            // thread.
            Client client(Client::Options{source, "client" + std::to_string(i)});
            std::unique_lock lock(w->mutex);
            for (;;) {
                // The predicate also catches a job posted before the thread got this far.
                w->wake.wait(lock, [w] { return w->busy || w->quit; });
                if (w->busy) {
                    std::function<void(Client&)> job = std::move(w->job);
                    lock.unlock();
                    // An exception leaving the thread function would terminate the process. Logged
                    // here, it still lets busy be cleared, so the caller wakes but is not told of
                    // the failure.
                    try {
                        job(client);
                    } catch (const std::exception& e) {
                        base::Log::Exception("engine.lockstep", std::string("a client job failed: ") + e.what());
                    } catch (...) {
                        base::Log::Exception("engine.lockstep", "a client job failed with an unknown exception");
                    }
                    lock.lock();
                    w->busy = false;
                    w->wake.notify_all();
                    continue;
                }
                if (w->quit) break;
            }
        });
        workers_.push_back(std::move(worker));
    }
}

LockstepClients::~LockstepClients() {
    for (auto& w : workers_) {
        {
            std::lock_guard lock(w->mutex);
            w->quit = true;
        }
        w->wake.notify_all();
    }
    // Joined only after all were told to quit, so they shut down side by side.
    for (auto& w : workers_) w->thread.join();
}

void LockstepClients::Wait(Worker& w) {
    std::unique_lock lock(w.mutex);
    w.wake.wait(lock, [&w] { return !w.busy; });
}

void LockstepClients::RunOn(std::size_t index, const std::function<void(Client&)>& job) {
    if (index >= workers_.size()) {
        base::Log::Error("engine.lockstep", "no client " + std::to_string(index) + "; job dropped");
        return;
    }
    Worker& w = *workers_[index];
    {
        std::lock_guard lock(w.mutex);
        w.job = job;
        w.busy = true;
    }
    w.wake.notify_all();
    Wait(w);
}

// Posts to every worker before waiting for one, so the jobs overlap and must guard whatever they
// share.
void LockstepClients::RunOnEach(const std::function<void(Client&, std::size_t)>& job) {
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        Worker& w = *workers_[i];
        {
            std::lock_guard lock(w.mutex);
            w.job = [job, i](Client& c) { job(c, i); };
            w.busy = true;
        }
        w.wake.notify_all();
    }
    for (auto& w : workers_) Wait(*w);
}

void LockstepClients::Step(double seconds) {
    // Time moves while the workers are idle, so every client's frame reads the same instant.
    time_->AdvanceSeconds(seconds);
    RunOnEach([](Client& client, std::size_t) { client.RunFrame(); });
}

}  // namespace engine
