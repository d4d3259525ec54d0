#pragma once

#include <gameserver/ActiveSessions.h>
#include <catalogue/Catalogue.h>
#include <base/Clock.h>
#include <gameserver/MatchRoster.h>
#include <gameserver/Reply.h>
#include <gameserver/Settings.h>

#include <base/Executor.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gameserver {

/// A socket connection as the transport numbers it; never reused within a run.
enum class ConnectionId : std::uint64_t {};

/// Where a user is, for the push rules: friends' status, party status, which pushes go out.
enum class Presence { Offline, Hub, Queued, InMatch, AfterMatch };

/// What the core asks of the socket transport. Called on the logic strand; the transport
/// envelopes `data` (enciphered, pure-ASCII JSON) and queues it on that connection in order.
class PushSink {
public:
    virtual ~PushSink() = default;
    virtual void Push(ConnectionId connection, std::string_view event, const Json& data) = 0;
    /// Closes a connection (its device logged out); the transport then calls OnDisconnect.
    virtual void Disconnect(ConnectionId connection) = 0;
};

/// Called exactly once per request, on the logic strand, with the reply to acknowledge.
using ReplyHandler = std::function<void(Reply)>;

/// The transport-independent game server: the edges of every domain behind one entry per
/// transport. Every member must be called on the logic strand (the executor given to
/// Create); storage runs on a worker thread and its results come back through that executor.
/// Replies are never lost: every Handle* calls its handler once, with 500 on internal errors.
class GameServer final {
public:
    struct Options {
        ServerSettings settings;
        std::shared_ptr<base::Executor> logic;             ///< the logic strand
        std::shared_ptr<PushSink> pushes;                  ///< may be null (no socket transport)
        std::shared_ptr<const catalogue::Catalogue> catalogue;        ///< null: loaded from settings.contentDir
        std::shared_ptr<const base::WallClock> clock;      ///< null: the system clock
    };
    /// Opens and migrates the database under data_dir, seeds the documents from
    /// content_dir on first start. Null with `error` set when that fails.
    [[nodiscard]] static std::unique_ptr<GameServer> Create(Options options, std::string& error);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // ---- web service ----
    /// True for the paths this server answers; other paths get HTTP 404 from the transport.
    [[nodiscard]] bool IsWebPath(std::string_view path) const;
    /// Constant-time comparison of the "APIKEY" header with K (HTTP 401 when false).
    [[nodiscard]] bool ApiKeyMatches(std::string_view header) const;
    /// The same for "X-Api-Key" of bundle downloads and B.
    [[nodiscard]] bool BundleKeyMatches(std::string_view header) const;
    /// One POST: `payload` is the deciphered "Data" (nullopt when the body or envelope did
    /// not decode: answered 400). `address` is the peer's IP for rate limits.
    void HandleWeb(std::string_view path, std::optional<Json> payload, std::string_view address, ReplyHandler done);

    // ---- socket session ----
    void OnConnect(ConnectionId connection, std::string_view address);
    /// Checks the proof a connection sent with its CONNECT ({"UserId", "DeviceId",
    /// "LoginToken"}) and binds the connection to that account before any of its events is
    /// handled. `done` (on the strand) gets nothing when bound, else the refusal for the
    /// connect error: {"StatusCode": 401, "Message"} (another code for a passing server fault).
    void AuthoriseConnection(ConnectionId connection, const Json& auth, std::function<void(std::optional<Json>)> done);
    void OnDisconnect(ConnectionId connection);
    /// The socket events this server serves, each once, in name order. A transport registers
    /// exactly these; any other name it receives still goes to HandleSocket (answered 404).
    /// The table is fixed once Create returns, so this one may be called from any thread.
    [[nodiscard]] std::vector<std::string> SocketEvents() const;
    /// One client event with acknowledgement; `payload` as for HandleWeb. A connection that is
    /// not bound, or an event naming another user or device than the bound ones, is answered 401.
    void HandleSocket(ConnectionId connection, std::string_view event, std::optional<Json> payload,
                      ReplyHandler done);

    // ---- timers and state ----
    /// The 1 s step: presence grace periods, document change broadcasts. Tests call it directly.
    void Tick();
    [[nodiscard]] std::optional<std::string> UserOf(ConnectionId connection) const;
    [[nodiscard]] Presence PresenceOf(std::string_view userId) const;
    /// The bound sessions, readable from any thread (the room relay authenticates against them).
    [[nodiscard]] std::shared_ptr<const ActiveSessions> BoundSessions() const;
    /// Who may enter each running match's realtime room, readable from any thread (the relay
    /// answers its match-membership question with it).
    [[nodiscard]] std::shared_ptr<const MatchRoster> MatchRosters() const;
    [[nodiscard]] const ServerSettings& Settings() const;
    /// Players' cached cards plus party memberships the strand holds now; players gone for good
    /// are dropped within a minute of their grace ending. For operators and tests.
    [[nodiscard]] std::size_t LiveEntries() const;
    /// Blocks until queued background jobs (password hashing, then storage) have run; their
    /// results are then queued on the strand. For tests and benchmarks that drive the strand.
    void WaitForStorage();
    /// Finishes queued storage jobs and stops the worker; later requests answer 503.
    void Shutdown();

    /// Everything the logic strand owns: sessions, storage, the handler tables, live play.
    struct Core;

private:
    explicit GameServer(std::shared_ptr<Core> state);
    std::shared_ptr<Core> core_;
};

}  // namespace gameserver
