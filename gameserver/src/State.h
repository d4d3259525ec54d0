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
    std::shared_ptr<const Catalogue> catalogue;
    std::shared_ptr<const Clock> clock;

    /// Unix seconds.
    [[nodiscard]] std::int64_t Now() const;
    /// The server day "yyyy-mm-dd" (UTC shifted by day_start_utc_offset) of a moment.
    [[nodiscard]] std::string DayOf(std::int64_t unixSeconds) const;
    [[nodiscard]] std::string Today() const { return DayOf(Now()); }
};

/// Who a request claims to be: every socket request and account web request carries both.
struct Identity {
    std::string userId;
    std::string deviceId;
};

/// One decoded request on its way through an edge.
struct Request {
    std::optional<ConnectionId> connection;  ///< set for socket requests
    std::string address;
    Identity identity;
    Json payload;
};

/// A request's result: the reply, who was authenticated (the actor) and data the strand
/// needs for its follow-up (pushes, bindings).
struct Outcome {
    Reply reply;
    std::optional<std::string> actor;
    Json effects = Json::object();

    static Outcome Of(Reply reply) { return Outcome{std::move(reply), std::nullopt, Json::object()}; }
    static Outcome Fail(std::int64_t code, std::string message) { return Of(Reply::Failure(code, std::move(message))); }
};

using Done = std::function<void(Outcome)>;
using Handler = std::function<void(GameServer::State&, Request, Done)>;

inline constexpr const char* SessionExpired = "Session expired. Please log in again.";
inline constexpr const char* InternalErrorText = "Something went wrong. Please try again.";

struct GameServer::State : std::enable_shared_from_this<GameServer::State> {
    std::shared_ptr<const Env> env;
    std::shared_ptr<base::Executor> logic;
    std::shared_ptr<PushSink> pushes;
    std::unique_ptr<storage::StorageWorker> storage;
    std::unique_ptr<CpuPool> cpu;
    Sessions sessions;
    RateLimiter signIn{10, 10.0 / 60.0};
    RateLimiter passwordMail{3, 3.0 / 900.0};
    RateLimiter relayPerSecond{1, 1.0};
    RateLimiter relayPerMinute{20, 20.0 / 60.0};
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
                    std::function<void(State&, Outcome)> then);
    /// The common case: the outcome goes straight to `done`.
    void RunStorage(std::function<Outcome(storage::Database&, const Env&)> job, Done done);

    /// Runs slow pure work on the CPU pool, then `then(result)` on the strand; a job that
    /// throws delivers `onError`, so the request is still answered.
    template <typename T>
    void RunCpu(std::function<T()> work, T onError, std::function<void(State&, T)> then) {
        std::weak_ptr<State> weak = weak_from_this();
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
void RegisterAccounts(GameServer::State& state);
void RegisterProfile(GameServer::State& state);
void RegisterEconomy(GameServer::State& state);
void RegisterNews(GameServer::State& state);
void RegisterDocuments(GameServer::State& state);
void RegisterSupport(GameServer::State& state);
void RegisterRelay(GameServer::State& state);
void RegisterParty(GameServer::State& state);
void RegisterFriends(GameServer::State& state);
void RegisterMatchmaking(GameServer::State& state);
void RegisterMatch(GameServer::State& state);
void RegisterCustomRooms(GameServer::State& state);
void RegisterLeaderboards(GameServer::State& state);

}  // namespace gameserver
