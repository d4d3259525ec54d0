#pragma once

// What the room and chat clients share about their link to the relay: the inbox that moves
// transport reports to the owner thread, the transport and its generation, reading frames, the
// connect, idle and ping deadlines, and the fan-out of reports to listeners. Each client holds
// one Connection and one Fanout; everything but Inbox::Push runs on the owner thread.
#include <base/MonotonicClock.h>
#include <net/room/Codec.h>
#include <net/room/Ops.h>
#include <net/room/RoomClient.h>
#include <net/room/Transport.h>

#include <base/Log.h>

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace net::room {

using Time = std::chrono::nanoseconds;

/// What transports report, queued for the owner thread.
struct Incoming {
    enum class Kind { Opened, Frame, Closed } kind = Kind::Frame;
    std::uint64_t generation = 0;
    base::Bytes bytes;
    DisconnectCause cause = DisconnectCause::None;
    std::string detail;
    Time due{};
};

/// Reports in arrival order; pushed from any thread, taken on the owner thread.
struct Inbox {
    std::mutex mutex;
    std::deque<Incoming> items;
    std::shared_ptr<const base::MonotonicClock> clock;
    // the simulated incoming link (disabled: none), read under the lock
    SimulatedLink simulated;
    Time lastDue{};
    std::mt19937 random{7};
    std::function<void()> wake;  // posts a drain job when the client has an executor

    void Push(Incoming item);
    /// The oldest report if it is due by `now`.
    std::optional<Incoming> Take(Time now);
};

/// A transport's listener: stamps each report with the connection (or probe) it belongs to.
class InboxListener final : public TransportListener {
public:
    InboxListener(std::shared_ptr<Inbox> inbox, std::uint64_t generation)
        : inbox_(std::move(inbox)), generation_(generation) {}
    void OnOpened() override;
    void OnFrame(base::Bytes frame) override;
    void OnClosed(DisconnectCause cause, std::string detail) override;

private:
    std::shared_ptr<Inbox> inbox_;
    std::uint64_t generation_;
};

/// One link to the relay at a time, and its deadlines. Reports of a link already closed are
/// recognised by their generation and dropped by the caller.
class Connection final {
public:
    Connection(std::shared_ptr<const base::MonotonicClock> clock, std::string_view log);

    [[nodiscard]] Time Now() const { return clock_->Now(); }
    [[nodiscard]] const std::shared_ptr<Inbox>& Reports() const noexcept { return inbox_; }

    /// Opens `transport` as a new generation; false (and nothing opened) for none.
    bool Open(std::shared_ptr<Transport> transport);
    /// Closes the link, if any; whatever it still reports belongs to an old generation.
    void Close();
    [[nodiscard]] bool IsOpen() const noexcept { return transport_ != nullptr; }
    [[nodiscard]] std::uint64_t Generation() const noexcept { return generation_; }
    /// Sends at once; dropped when no link is open.
    void Send(base::Bytes bytes) {
        if (transport_) transport_->Send(std::move(bytes));
    }
    template <class R>
    void Send(const R& op) {
        Send(ops::Write(op));
    }

    /// Decodes and checks a frame from the relay; a bad one is logged, sets `error` and gives nothing.
    std::optional<Frame> ReadFrame(base::ByteView bytes, const DecodeLimits& limits, std::string& error) const;
    /// The record `frame` holds; a frame that does not fit is logged, sets `error` and gives nothing.
    template <class R>
    std::optional<R> Read(const Frame& frame, std::string& error) const {
        std::optional<R> record = ops::Decode<R>(frame, &error);
        if (!record) base::Log::Error(log_, "dropped a bad frame from the relay: " + error);
        return record;
    }

    // ---- deadlines ----

    /// Something arrived from the relay (or the link opened) now.
    void Heard() { lastHeard_ = Now(); }
    /// Whether the relay has been silent for longer than `limit` at `now`.
    [[nodiscard]] bool SilentLongerThan(Time now, Time limit) const { return now - lastHeard_ > limit; }

    void SetConnectDeadline(Time at) { connectDeadline_ = at; }
    void ClearConnectDeadline() { connectDeadline_.reset(); }
    [[nodiscard]] bool ConnectDeadlinePassed(Time now) const { return connectDeadline_ && now >= *connectDeadline_; }

    /// The first ping goes out at the next check.
    void PingNow() { nextPing_ = Now(); }
    /// Whether a ping is due at `now`; when it is, the next one falls due `interval` later.
    bool PingDue(Time now, Time interval);

private:
    std::shared_ptr<const base::MonotonicClock> clock_;
    std::string log_;
    std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
    std::shared_ptr<Transport> transport_;
    std::uint64_t generation_ = 0;
    Time lastHeard_{}, nextPing_{};
    std::optional<Time> connectDeadline_;
};

/// Reports to listeners held weakly, in the order they were added; a listener that throws is
/// logged and the others still hear the report.
template <class Target>
class Fanout final {
public:
    Fanout(std::string_view log, std::string_view what) : log_(log), what_(what) {}

    /// Adds `target` once; adding it again changes nothing.
    void Add(const std::shared_ptr<Target>& target) {
        std::erase_if(targets_, [](const auto& w) { return w.expired(); });
        for (const auto& w : targets_) {
            if (w.lock() == target) return;
        }
        targets_.push_back(target);
    }
    void Remove(const std::shared_ptr<Target>& target) {
        std::erase_if(targets_, [&target](const auto& w) {
            auto t = w.lock();
            return !t || t == target;
        });
    }
    /// Calls `f` on every live target; targets added or removed by a call take effect next time.
    template <class F>
    void Fire(F&& f) const {
        std::vector<std::shared_ptr<Target>> live;
        for (const auto& weak : targets_) {
            if (auto t = weak.lock()) live.push_back(std::move(t));
        }
        for (const auto& t : live) {
            try {
                f(*t);
            } catch (const std::exception& e) {
                // one target's failure must not keep the report from the others
                base::Log::Exception(log_, what_ + e.what());
            }
        }
    }

private:
    std::string log_, what_;
    std::vector<std::weak_ptr<Target>> targets_;
};

}  // namespace net::room
