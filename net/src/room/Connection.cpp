/*
 * Queues transport reports from any thread and releases each once its simulated delay has passed.
 * Open gives the transport a listener stamped with a fresh generation, whose reports go through
 * Push and wait for Take. Open with a transport and Close both advance the generation, which tells
 * late reports apart.
 */
#include "room/Connection.h"

#include <net/room/Protocol.h>

#include <algorithm>

namespace net::room {

void Inbox::Push(Incoming item) {
    std::function<void()> w;
    {
        std::lock_guard lock(mutex);
        Time due = clock->Now() + simulated.lag;
        if (simulated.jitter.count() > 0) {
            due += std::chrono::milliseconds(std::uniform_int_distribution<long>(0, simulated.jitter.count())(random));
        }
        // jitter delays, never reorders
        item.due = std::max(due, lastDue);
        // Carrying the latest due time forward keeps the queue sorted: after a report due at 70
        // ms, one worked out at 55 ms also waits until 70, so Take need only look at the front.
        lastDue = item.due;
        items.push_back(std::move(item));
        w = wake;
    }
    // Called on a copy after the lock is released, since a wake that called Take directly would
    // deadlock on the mutex.
    if (w) w();
}

std::optional<Incoming> Inbox::Take(Time now) {
    std::lock_guard lock(mutex);
    if (items.empty() || items.front().due > now) return std::nullopt;
    Incoming item = std::move(items.front());
    items.pop_front();
    return item;
}

void InboxListener::OnOpened() { inbox_->Push({Incoming::Kind::Opened, generation_, {}, {}, {}, {}}); }

void InboxListener::OnFrame(base::Bytes frame) {
    inbox_->Push({Incoming::Kind::Frame, generation_, std::move(frame), {}, {}, {}});
}

void InboxListener::OnClosed(DisconnectCause cause, std::string detail) {
    inbox_->Push({Incoming::Kind::Closed, generation_, {}, cause, std::move(detail), {}});
}

Connection::Connection(std::shared_ptr<const base::MonotonicClock> clock, std::string_view log)
    : clock_(std::move(clock)), log_(log) {
    inbox_->clock = clock_;
}

bool Connection::Open(std::shared_ptr<Transport> transport) {
    if (!transport) return false;
    ++generation_;
    transport_ = std::move(transport);
    transport_->Open(std::make_shared<InboxListener>(inbox_, generation_));
    return true;
}

void Connection::Close() {
    if (transport_) transport_->Close();
    transport_.reset();
    ++generation_;
}

std::optional<Frame> Connection::ReadFrame(base::ByteView bytes, const DecodeLimits& limits, std::string& error) const {
    std::optional<Frame> frame = room::ReadFrame(bytes, limits, &error);
    if (!frame) base::Log::Error(log_, "dropped a bad frame from the relay: " + error);
    return frame;
}

bool Connection::PingDue(Time now, Time interval) {
    if (now < nextPing_) return false;
    // Counted from now, not from the missed deadline: due at 10 s but checked at 12 s with a 5 s
    // interval, the next falls at 17 s.
    nextPing_ = now + interval;
    return true;
}

}  // namespace net::room
