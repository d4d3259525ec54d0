/*
 * Carries Socket.IO events to the game core and the core's answers and pushes back to the clients.
 * A join passes through Authorise, which parks the new id in admitted_, then OnConnection, which
 * turns it into a Session and registers the handlers. From there an event runs Enqueue, Pump,
 * Deliver, and the core's reply runs Acknowledge and Send, then calls Pump again for the next
 * event. The session map and the busy and pumping flags have no lock, so they must stay on the
 * logic thread; the Outbox is shared with the decoder pool and has its own mutex.
 */
#include "transport/SocketGateway.h"

#include "transport/Envelopes.h"

#include <base/Log.h>

#include <string_view>

namespace gameserver::transport {
namespace {

constexpr std::string_view kLog = "gameserver.socket";
constexpr const char* ShuttingDown = "The server is shutting down. Please try again soon.";


std::string ConnectionText(ConnectionId id) { return "connection " + std::to_string(static_cast<std::uint64_t>(id)); }

}  // namespace

// The code and text sit under "data", while the outer "message" repeats the text for clients that
// read just the standard error field.
net::sio::Json ConnectRefusal(std::int64_t statusCode, const std::string& message) {
    return net::sio::Json{{"message", message}, {"data", net::sio::Json{{"StatusCode", statusCode}, {"Message", message}}}};
}

SocketGateway::SocketGateway(std::shared_ptr<const base::TextCipher> cipher) : cipher_(std::move(cipher)) {}

// Held weakly, so the gateway does not keep the core alive; each use locks it and copes with it
// being gone.
void SocketGateway::Attach(std::weak_ptr<GameServer> core) {
    core_ = std::move(core);
    // The core's own table, so an event is named in one place only.
    if (auto attached = core_.lock()) eventNames_ = attached->SocketEvents();
}

void SocketGateway::UseDecoder(std::shared_ptr<CpuPool> pool, std::shared_ptr<base::Executor> logic) {
    decoder_ = std::move(pool);
    logic_ = std::move(logic);
}

void SocketGateway::Authorise(const net::SocketIoSocketPtr& socket, const net::SocketIoServer::JoinVerdict& verdict) {
    auto core = core_.lock();
    if (!core) {
        verdict(ConnectRefusal(status::Maintenance, ShuttingDown));
        return;
    }
    const ConnectionId id{nextId_++};
    // The core must know the id before it is asked to authorise it, and a refusal below undoes
    // this with OnDisconnect.
    core->OnConnect(id, socket->Request().remoteAddress);
    std::weak_ptr<SocketGateway> weak = weak_from_this();
    // The answer may come later, so the sid is copied and the gateway is held weakly rather than
    // kept alive by a pending check.
    core->AuthoriseConnection(id, socket->Auth(), [weak, id, sid = socket->Id(), verdict](std::optional<Json> refusal) {
        auto self = weak.lock();
        if (!self) return verdict(ConnectRefusal(status::Maintenance, ShuttingDown));
        if (refusal) {
            // Never joined: the core forgets the connection now, as no close will follow.
            if (auto owner = self->core_.lock()) owner->OnDisconnect(id);
            base::Log::Info(kLog, ConnectionText(id) + " refused at connect");
            // A refusal that lacks either field still reaches the client complete, with
            // Unauthorised and "Not authorized" as fallbacks.
            return verdict(ConnectRefusal(refusal->value("StatusCode", std::int64_t{status::Unauthorised}),
                                          refusal->value("Message", std::string("Not authorized"))));
        }
        // Recorded before the verdict is given, because OnConnection drops a socket whose sid it
        // cannot find here.
        self->admitted_[sid] = id;
        verdict(std::nullopt);
    });
}

void SocketGateway::OnConnection(const net::SocketIoSocketPtr& socket) {
    auto core = core_.lock();
    const auto admitted = admitted_.find(socket->Id());
    if (!core || admitted == admitted_.end()) {
        // The core went away between the verdict and the join: the entry is used up here, since no
        // session will take it over.
        if (admitted != admitted_.end()) admitted_.erase(admitted);
        socket->Disconnect(true);
        return;
    }
    const ConnectionId id = admitted->second;
    admitted_.erase(admitted);
    auto session = std::make_shared<Session>();
    session->id = id;
    session->socket = socket;
    // Stored before the handlers are registered, as they carry just the id and look the session up
    // again for each event. An event that arrives after the close therefore finds nothing and is
    // ignored.
    sessions_.emplace(static_cast<std::uint64_t>(id), session);
    const std::string& address = socket->Request().remoteAddress;
    base::Log::Info(kLog, ConnectionText(id) + " open from " + address);

    std::weak_ptr<SocketGateway> weak = weak_from_this();
    for (const std::string& name : eventNames_) {
        socket->On(name, [weak, id, name](const net::sio::Json& args, const net::SocketIoAck& ack) {
            if (auto self = weak.lock()) self->Enqueue(id, name, args, ack);
        });
    }
    // Any other name (a push name echoed back, or one outside the contract) still gets its
    // answer from the core, 404 "Unknown request", in its turn.
    socket->OnUnknown([weak, id](const std::string& name, const net::sio::Json& args, const net::SocketIoAck& ack) {
        // The name is chosen by the client, so it is cut to 64 characters before it is queued and
        // logged.
        if (auto self = weak.lock()) self->Enqueue(id, name.substr(0, 64), args, ack);
    });
    socket->OnDisconnect([weak, id](const std::string& reason) {
        if (auto self = weak.lock()) self->OnClosed(id, reason);
    });
}

void SocketGateway::Enqueue(ConnectionId id, std::string name, const net::sio::Json& args, const net::SocketIoAck& ack) {
    const auto it = sessions_.find(static_cast<std::uint64_t>(id));
    if (it == sessions_.end()) return;
    // A copy of the pointer, not a reference into the map: a reply handled inside Pump could lead
    // to the entry being erased while the session is still in use.
    const std::shared_ptr<Session> session = it->second;
    // The event in progress has already left the queue, so 256 may wait behind it. The refusal is
    // acknowledged out of turn, ahead of the answers to those waiting.
    if (session->queue.size() >= kMaxQueuedEvents) {
        base::Log::Warning(kLog, ConnectionText(id) + " floods: \"" + name + "\" refused with 429");
        Acknowledge(session.get(), ack, Reply::Failure(status::TooManyRequests, "Too many requests. Please slow down."));
        return;
    }
    session->queue.push_back(Event{std::move(name), args, ack});
    Pump(session);
}

void SocketGateway::Pump(const std::shared_ptr<Session>& session) {
    // A reply the core gives at once arrives while this loop is on the stack; the loop then
    // takes the next event itself instead of recursing.
    if (session->pumping) return;
    session->pumping = true;
    // Ends when the queue is empty or an event is still out with the pool or the core. In the
    // second case the reply callback in Deliver clears busy and calls Pump again.
    while (!session->busy && !session->queue.empty()) {
        if (core_.expired()) break;
        Event event = std::move(session->queue.front());
        session->queue.pop_front();
        // Set before the event is handed on, because the reply may come back within the same call
        // and clear it.
        session->busy = true;

        // Only the "Data" text is taken: the socket layer's value is never copied whole into
        // an ordered object, whose building is quadratic in its keys.
        const net::sio::Json* first = event.args.is_array() && !event.args.empty() ? &event.args[0] : nullptr;
        const net::sio::Json* data = nullptr;
        if (first != nullptr && first->is_object()) {
            const auto it = first->find("Data");
            if (it != first->end() && it->is_string()) data = &*it;
        }
        if (data == nullptr) {
            base::Log::Warning(kLog, ConnectionText(session->id) + " sent \"" + event.name +
                                         (first == nullptr ? "\" without a payload" : "\" without a \"Data\" text"));
            // The core still gets the event, with no payload, so that the client is answered in
            // its turn like any other.
            Deliver(session, std::move(event), std::nullopt);
            continue;
        }
        // Takes its own copies of the text and name: data points into event.args, and the event is
        // moved away before or while this runs.
        auto open = [cipher = cipher_, text = data->get<std::string>(), name = event.name, id = session->id] {
            std::string why;
            std::optional<Json> payload = OpenEnvelopeData(text, *cipher, why);
            if (!payload) {
                base::Log::Warning(kLog, ConnectionText(id) + " sent \"" + name + "\" with an undecodable envelope: " + why);
            }
            return payload;
        };
        if (!decoder_ || !logic_) {
            Deliver(session, std::move(event), open());
            continue;
        }
        std::weak_ptr<SocketGateway> weak = weak_from_this();
        std::weak_ptr<Session> weakSession = session;
        // Shared so that the two posted closures pass a pointer along instead of copying the
        // event's JSON. busy stays true meanwhile, which ends the loop until Deliver has run on
        // the logic thread.
        auto shared = std::make_shared<Event>(std::move(event));
        decoder_->Post([weak, weakSession, shared, open = std::move(open), logic = logic_] {
            auto payload = std::make_shared<std::optional<Json>>(open());
            logic->Post([weak, weakSession, shared, payload] {
                auto self = weak.lock();
                auto current = weakSession.lock();
                if (!self || !current) return;  // closed meanwhile: nobody waits for the answer
                self->Deliver(current, std::move(*shared), std::move(*payload));
            });
        });
    }
    session->pumping = false;
}

void SocketGateway::Deliver(const std::shared_ptr<Session>& session, Event event, std::optional<Json> payload) {
    auto core = core_.lock();
    if (!core) return;
    std::weak_ptr<SocketGateway> weak = weak_from_this();
    std::weak_ptr<Session> weakSession = session;
    try {
        // The callback holds the session weakly. If the client has left by the time the core
        // replies, Acknowledge gets null and there is no queue to move on.
        core->HandleSocket(session->id, event.name, std::move(payload),
                           [weak, weakSession, ack = event.ack](Reply reply) {
                               auto self = weak.lock();
                               if (!self) return;
                               auto current = weakSession.lock();
                               // The answer is queued before Pump starts the next event, so it
                               // goes into the outbox ahead of whatever that event produces.
                               self->Acknowledge(current.get(), ack, std::move(reply));
                               if (current) {
                                   current->busy = false;
                                   self->Pump(current);
                               }
                           });
    } catch (const std::exception& failure) {
        // The core answers its own failures; this only keeps one fault from stalling the
        // connection's queue for ever.
        base::Log::Exception(kLog, "\"" + event.name + "\" failed: " + failure.what());
        Acknowledge(session.get(), event.ack, Reply::Failure(status::Internal, "Something went wrong. Please try again."));
        session->busy = false;
        Pump(session);
    }
}

void SocketGateway::Acknowledge(const Session* session, const net::SocketIoAck& ack, Reply reply) const {
    // Without a wanted acknowledgement nothing is sealed; the callers still clear busy, so the
    // queue moves on all the same.
    if (!ack.IsWanted()) return;
    // The job moves the reply out of itself, so it may run just once.
    Send(session, [ack, cipher = cipher_, reply = std::move(reply)]() mutable {
        ack(net::sio::Json(SealEnvelope(TakeReplyJson(std::move(reply)), *cipher)));
    });
}

void SocketGateway::Send(const Session* session, std::function<void()> job) const {
    // Without a session there is no outbox and no order left to keep, so the job runs on the
    // calling thread.
    if (!decoder_ || session == nullptr) {
        job();
        return;
    }
    const std::shared_ptr<Outbox>& outbox = session->outbox;
    {
        std::lock_guard lock(outbox->mutex);
        outbox->jobs.push_back(std::move(job));
        // One drain at a time is what keeps the order. If three jobs arrive while the first is
        // being sealed, a single Post serves them all.
        if (outbox->draining) return;
        outbox->draining = true;
    }
    // The closure owns the outbox, so jobs queued before a close still run after the session is
    // erased.
    decoder_->Post([outbox] { Drain(outbox); });
}

void SocketGateway::Drain(const std::shared_ptr<Outbox>& outbox) {
    for (;;) {
        std::function<void()> job;
        {
            // The empty check and the reset of draining share one lock. Were they apart, a job
            // added in between would see draining still true, post no drain and be left lying.
            std::lock_guard lock(outbox->mutex);
            if (outbox->jobs.empty()) {
                outbox->draining = false;
                return;
            }
            job = std::move(outbox->jobs.front());
            outbox->jobs.pop_front();
        }
        try {
            // Runs outside the lock, so the logic thread can queue more while this one is sealed.
            job();
        } catch (const std::exception& failure) {
            // One answer that cannot be sealed must not stop the connection's later ones.
            base::Log::Exception(kLog, std::string("an answer could not be sealed: ") + failure.what());
        }
    }
}

void SocketGateway::OnClosed(ConnectionId id, const std::string& reason) {
    const auto it = sessions_.find(static_cast<std::uint64_t>(id));
    if (it == sessions_.end()) return;
    const std::size_t dropped = it->second->queue.size();
    // Erased before the core is told, so pushes it makes for this id while cleaning up are
    // dropped, and a second close report returns early above.
    sessions_.erase(it);
    if (auto core = core_.lock()) core->OnDisconnect(id);
    base::Log::Info(kLog, ConnectionText(id) + " closed (" + reason + ")" +
                              (dropped > 0 ? ", " + std::to_string(dropped) + " queued events dropped" : ""));
}

void SocketGateway::Clear() {
    // A Pump still on the stack holds its own pointer to the session; emptying the queue makes its
    // loop stop.
    for (auto& [id, session] : sessions_) session->queue.clear();
    sessions_.clear();
    admitted_.clear();
}

void SocketGateway::Push(ConnectionId connection, std::string_view event, const Json& data) {
    const auto it = sessions_.find(static_cast<std::uint64_t>(connection));
    if (it == sessions_.end()) return;  // closed meanwhile: a push to a gone client is dropped
    // The job may run on the pool after this call has returned, so it owns copies of the name and
    // data and its own hold on the socket.
    Send(it->second.get(), [socket = it->second->socket, cipher = cipher_, name = std::string(event), data = Json(data)] {
        socket->Emit(name, net::sio::Json(SealEnvelope(data, *cipher)));
    });
}

void SocketGateway::Disconnect(ConnectionId connection) {
    const auto it = sessions_.find(static_cast<std::uint64_t>(connection));
    if (it == sessions_.end()) return;
    // Behind what was queued for the connection before it, so an answer or push the core made
    // first still leaves; the socket layer reports the close back through OnDisconnect.
    Send(it->second.get(), [socket = it->second->socket] { socket->Disconnect(true); });
}

}  // namespace gameserver::transport
