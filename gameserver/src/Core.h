#pragma once

#include "CpuPool.h"
#include "Sessions.h"
#include "storage/StorageWorker.h"

#include <gameserver/GameServer.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace gameserver {

namespace play {
struct Live;
}

/// What storage jobs may read: immutable after start, shared with the worker thread.
struct Env {
    ServerSettings settings;
    std::shared_ptr<const catalogue::Catalogue> catalogue;
    std::shared_ptr<const Clock> clock;

    /// Unix seconds.
    [[nodiscard]] std::int64_t Now() const;
    /// The server day "yyyy-mm-dd" (UTC shifted by day_start_utc_offset) of a moment.
    [[nodiscard]] std::string DayOf(std::int64_t unixSeconds) const;
    [[nodiscard]] std::string Today() const { return DayOf(Now()); }
};

/// Who a request claims to be, and its proof: every socket request and account web request
/// carries the ids; the login token comes with a web request, or from the socket connection's
/// binding at connect.
struct Identity {
    std::string userId;
    std::string deviceId;
    std::string loginToken;
};

/// One decoded request on its way through an edge.
struct Request {
    std::optional<ConnectionId> connection;  ///< set for socket requests
    std::string address;
    Identity identity;
    Json payload;
};

/// A request's result: the reply and who was authenticated (the actor, whom a socket
/// connection is then bound to). Data for a follow-up on the strand travels in With<Data>.
struct Outcome {
    Reply reply;
    std::optional<std::string> actor;

    static Outcome Of(Reply reply) { return Outcome{std::move(reply), std::nullopt}; }
    static Outcome Fail(std::int64_t code, std::string message) { return Of(Reply::Failure(code, std::move(message))); }
};

/// An outcome with the typed data one operation hands the strand for its follow-up (the
/// device that signed in, the session that ended, a stored hash to check off the worker).
template <typename Data>
struct With {
    // Implicit: a refusal carries no data, so `return Outcome::Fail(...)` reads as it should.
    With(Outcome result) : outcome(std::move(result)) {}  // NOLINT(google-explicit-constructor)
    With(Outcome result, Data extra) : outcome(std::move(result)), data(std::move(extra)) {}
    Outcome outcome;
    Data data{};
};

using Done = std::function<void(Outcome)>;
using Handler = std::function<void(GameServer::Core&, Request, Done)>;

inline constexpr const char* SessionExpired = "Session expired. Please log in again.";
inline constexpr const char* InternalErrorText = "Something went wrong. Please try again.";
inline constexpr const char* ShuttingDownText = "The server is shutting down. Please try again soon.";

struct GameServer::Core : std::enable_shared_from_this<GameServer::Core> {
    std::shared_ptr<const Env> env;
    std::shared_ptr<base::Executor> logic;
    std::shared_ptr<PushSink> pushes;
    std::unique_ptr<storage::StorageWorker> storage;
    std::unique_ptr<CpuPool> cpu;
    Sessions sessions;
    RateLimiter signIn{10, 10.0 / 60.0};
    RateLimiter passwordMail{3, 3.0 / 900.0};
    RateLimiter messagesPerSecond{1, 1.0};
    RateLimiter messagesPerMinute{20, 20.0 / 60.0};
    /// Custom-room code look-ups that found nothing, by account and by address.
    RateLimiter roomCodeMissesByUser{10, 10.0 / 60.0};
    RateLimiter roomCodeMissesByAddress{30, 30.0 / 60.0};
    std::map<std::string, Handler, std::less<>> web;
    std::map<std::string, Handler, std::less<>> socket;
    /// Parties, the queue, matches and room subscriptions (see play/Live.h).
    std::shared_ptr<play::Live> live;
    bool shutDown = false;
    std::int64_t documentsVersion = -1;

    [[nodiscard]] TimePoint Now() const { return env->clock->Now(); }
    void Push(ConnectionId connection, std::string_view event, const Json& data);

    /// Runs `job` on the storage worker, then `then` on the logic strand. A job that throws
    /// is rolled back and answered 500; after shutdown the answer is 503 without a job.
    void RunStorage(std::function<Outcome(storage::Database&, const Env&)> job,
                    std::function<void(Core&, Outcome)> then);
    /// The common case: the outcome goes straight to `done`.
    void RunStorage(std::function<Outcome(storage::Database&, const Env&)> job, Done done);

    /// RunStorage for an operation with typed follow-up data; the same 500 and 503 answers.
    template <typename Data>
    void RunStorageWith(std::function<With<Data>(storage::Database&, const Env&)> job,
                        std::function<void(Core&, With<Data>)> then) {
        if (shutDown || !storage) {
            then(*this, With<Data>(Outcome::Fail(status::Maintenance, ShuttingDownText)));
            return;
        }
        std::weak_ptr<Core> weak = weak_from_this();
        std::shared_ptr<const Env> environment = env;
        storage->Run<With<Data>>(
            [job = std::move(job), environment](storage::Database& db) { return job(db, *environment); },
            With<Data>(Outcome::Fail(status::Internal, InternalErrorText)), logic,
            [weak, then = std::move(then)](With<Data> result) {
                if (auto self = weak.lock()) then(*self, std::move(result));
            });
    }

    /// Runs slow pure work on the CPU pool, then `then(result)` on the strand; a job that
    /// throws delivers `onError`, so the request is still answered.
    template <typename T>
    void RunCpu(std::function<T()> work, T onError, std::function<void(Core&, T)> then) {
        std::weak_ptr<Core> weak = weak_from_this();
        auto back = logic;
        cpu->Post([work = std::move(work), onError = std::move(onError), then = std::move(then), weak, back]() mutable {
            T result = onError;
            try {
                result = work();
            } catch (const std::exception&) {
            }
            back->Post([weak, then = std::move(then), result = std::move(result)]() mutable {
                if (auto self = weak.lock()) then(*self, std::move(result));
            });
        });
    }
};

// Each domain adds its web paths and socket events.
void RegisterAccounts(GameServer::Core& state);
void RegisterProfile(GameServer::Core& state);
void RegisterEconomy(GameServer::Core& state);
void RegisterNews(GameServer::Core& state);
void RegisterDocuments(GameServer::Core& state);
void RegisterSupport(GameServer::Core& state);
void RegisterMessaging(GameServer::Core& state);
void RegisterParty(GameServer::Core& state);
void RegisterFriends(GameServer::Core& state);
void RegisterMatchmaking(GameServer::Core& state);
void RegisterMatch(GameServer::Core& state);
void RegisterCustomRooms(GameServer::Core& state);
void RegisterLeaderboards(GameServer::Core& state);

}  // namespace gameserver
