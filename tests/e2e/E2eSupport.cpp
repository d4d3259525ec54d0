/*
 * Runs the server binary as a child process and plays one device against it over HTTP and
 * Socket.IO. A server is started first, because a GameClient copies its URL and key when built.
 * Registering over the web then yields the user id and login token that the socket connection
 * sends as proof, and the login goes over that socket. Payloads travel in enciphered envelopes.
 * Replies and pushes are delivered through the shared loop into plain vectors, and the waiting
 * methods run that loop until their condition holds or their time is up.
 */
#include "E2eSupport.h"

#include <base/Envelope.h>

#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

// ---- ServerProcess -------------------------------------------------------------------------

ServerProcess::ServerProcess() : dataDir_(folder_.Path().string()) {}

// Stops the server while its data folder still exists: folder_ is declared first, so it is
// destroyed last.
ServerProcess::~ServerProcess() { process_.Kill(); }

// Shared by Start and Admin, so that an admin command works on the same data folder, content and
// key as the running server.
std::vector<std::string> ServerProcess::BaseArgs(const std::string& apiKey) const {
    const std::string source = SF_SOURCE_DIR;
    return {SF_SERVER_BIN,
            "--data-dir", dataDir_,
            "--content-dir", source + "/content",
            "--bundles-dir", dataDir_ + "/bundles",
            "--api-key", apiKey,
            "--bundle-api-key", kBundleKey,
            "--password-iterations", "1000"};
}

// The key is kept for Admin and for clients built later. Calling it again restarts on the same
// data folder, but on a new port.
bool ServerProcess::Start(const std::vector<std::string>& extra, const std::string& apiKey) {
    apiKey_ = apiKey;
    std::vector<std::string> args = BaseArgs(apiKey);
    args.insert(args.end(), {"--port", "0"});
    args.insert(args.end(), extra.begin(), extra.end());
    return Launch(args);
}

// The key is not passed to the process. It is only recorded, so it has to equal the server's own
// default or the clients' envelopes will not match.
bool ServerProcess::StartWithDefaults(const std::string& apiKey, const std::vector<std::string>& extra) {
    apiKey_ = apiKey;
    std::vector<std::string> args{SF_SERVER_BIN, "--port", "0", "--data-dir", dataDir_};
    args.insert(args.end(), extra.begin(), extra.end());
    return Launch(args);
}

bool ServerProcess::Launch(const std::vector<std::string>& args) {
    // Counted before the start, so that a restart waits for its own line and does not read the
    // port of the previous run.
    const std::size_t from = process_.LineCount();
    if (!process_.Start(args)) return false;
    const auto line = process_.WaitForLine("listening on ", 20s, from);
    if (!line) return false;
    const auto colon = line->rfind(':');
    port_ = colon == std::string::npos ? 0 : std::atoi(line->c_str() + colon + 1);
    return port_ > 0;
}

// Runs a second, short-lived process beside the server. A status of -1 means that it could not
// start or had not ended after 20 seconds.
std::pair<int, std::string> ServerProcess::Admin(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = BaseArgs(apiKey_);
    argv.push_back("admin");
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess admin;
    if (!admin.Start(argv)) return {-1, "cannot start"};
    const std::optional<int> status = admin.WaitExit(20s);
    return {status.value_or(-1), admin.Output()};
}

// Opens its own read-only connection for each call, so it also works after the server was killed.
// An open error, an SQL error, no row and a NULL value all give an empty string.
std::string ServerProcess::Scalar(const std::string& sql) const {
    std::string value;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((dataDir_ + "/squadfall.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The running server may hold a lock; wait up to five seconds for it instead of failing at
        // once.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
            // SQLite owns this text and frees it with the statement, so it is copied before the
            // finalize.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            value = text != nullptr ? text : "";
        }
        sqlite3_finalize(stmt);
    }
    // Closed after a failed open too, since SQLite usually hands out a handle even then.
    sqlite3_close(db);
    return value;
}

// ---- GameClient ----------------------------------------------------------------------------

std::int64_t WebReply::StatusCode() const { return base::json::GetInt64(response, "StatusCode", -1); }

Json GuestRegistration(const std::string& deviceId, const std::string& name) {
    return Json{{"Name", name},           {"Email", ""},
                {"Password", ""},         {"LoginType", 0},
                {"SocialId", deviceId},   {"ProfileImageType", 0},
                {"ProfileImage", "profileImage0"}, {"ProfileImageFrame", "profileFrame0"},
                {"DeviceType", 0},        {"DeviceId", deviceId},
                {"NotificationId", "7hq2wkx9m"}, {"AppVersion", "1.4.12"},
                {"PlayerData", Json::object()}};
}

// URL and key are copies: after a server restart this client still points to the old port.
GameClient::GameClient(net::IoThread& io, net::HttpClient& http, std::shared_ptr<WaitingExecutor> loop,
                       const ServerProcess& server, std::string device)
    : deviceId(std::move(device)),
      http_(http),
      loop_(std::move(loop)),
      url_(server.Url()),
      cipher_(server.ApiKey()),
      apiKey_(server.ApiKey()) {
    net::SocketIoClient::Options options;
    // A lost connection stays lost, so a test sees the disconnect and decides itself when to
    // connect again.
    options.reconnection = false;
    options.rttProbeInterval = 0ms;
    socket_ = std::make_unique<net::SocketIoClient>(io, url_, options, loop_);
    // Only these events are recorded; WaitForPush on another name runs into its limit. The names
    // are literals, so the handlers may keep the bare pointer.
    for (const char* event : {"ON_UNAUTHORISED_LOGIN", "ON_UPDATE_PROFILE", "ON_RECEIVE_MESSAGE", "ON_UPDATE_SETTING",
                              "ON_PARTY_INVITATION", "ON_PARTY_UPDATE_DATA", "ON_MATCH_MATCHING_STATUS_CHANGE",
                              "ON_PLAYER_HEALTH_UPDATE", "ON_UPDATE_GAME_REQUEST_GROUP", "CUSTOM_ROOM_ON_UPDATE_DETAILS",
                              "CUSTOM_ROOM_ON_KICK_PLAYER"}) {
        socket_->On(event, [this, event](const net::sio::Json& args, const net::SocketIoAck&) {
            pushes.push_back(Push{event, args.is_array() && !args.empty() ? Open(Json(args[0])) : Json(), false});
        });
    }
    socket_->On("disconnect", [this](const net::sio::Json& args, const net::SocketIoAck&) {
        disconnects.push_back(args.is_array() && !args.empty() ? args[0].dump() : "");
    });
}

// The socket goes first, because its handlers hold this object and write into its vectors.
GameClient::~GameClient() { socket_.reset(); }

// Gives null when the envelope does not decipher, so callers see a missing answer and not an
// exception from here.
Json GameClient::Open(const Json& envelope) const {
    base::EnvelopeContent opened = base::Envelope::UnwrapChecked(envelope, &cipher_);
    return opened.Ok() ? opened.content : Json();
}

WebReply GameClient::Web(const std::string& path, const Json& payload) {
    // Requests acting on the account prove it as the client's do; sign-ins carry their own.
    Json sent = payload;
    // A payload that brings its own LoginToken keeps it, which lets a test send a wrong one.
    if (sent.is_object() && !sent.contains("LoginToken") && path != "auth/login" && path != "auth/register" &&
        !loginToken.empty()) {
        sent["LoginToken"] = loginToken;
    }
    const Json envelope = base::Envelope::Wrap(sent, base::EnvelopeForm::Web, &cipher_);
    WebReply reply = WebData(path, envelope["Data"].get<std::string>(), apiKey_);
    // A reply without a token leaves the last one in place.
    const std::string token = base::json::GetText(base::json::GetObject(reply.response, "Content"), "LoginToken", "");
    if (!token.empty()) loginToken = token;
    return reply;
}

WebReply GameClient::WebData(const std::string& path, const std::string& data, const std::string& apiKey) {
    // Shared with the callback, which may outlive a wait that timed out.
    auto answer = std::make_shared<std::optional<net::HttpResult>>();
    http_.PostForm(url_ + "/api/" + path, {{"Data", data}}, {{"APIKEY", apiKey}}, loop_,
                   [answer](net::HttpResult r) { *answer = std::move(r); });
    // As long as the request itself may take: a sanitized server busy with a body of several
    // MiB on a loaded machine answers late, not never.
    loop_->RunUntil([&] { return answer->has_value(); }, 60s);
    const std::optional<net::HttpResult>& result = *answer;
    WebReply reply;
    // On a timeout the reply keeps its defaults: HTTP status 0, empty body, null response.
    if (!result) return reply;
    reply.httpStatus = result->status;
    reply.body = result->body;
    if (auto parsed = base::json::TryParse(result->body); parsed && parsed->is_object()) reply.response = Open(*parsed);
    return reply;
}

// Gives "-1" when the reply holds no user id. Web stores the login token on the way, which Connect
// needs.
std::string GameClient::RegisterGuest(const std::string& name) {
    const WebReply reply = Web("auth/register", GuestRegistration(deviceId, name));
    userId = base::json::GetText(base::json::GetObject(reply.response, "Content"), "UserId", "-1");
    return userId;
}

// Both handlers are in place before the connection starts, so neither outcome can be missed, and
// are removed afterwards so that repeated calls do not pile them up.
bool GameClient::Connect() {
    auto connected = std::make_shared<bool>(false);
    auto refused = std::make_shared<std::optional<Json>>();
    const auto id =
        socket_->On("connect", [connected](const net::sio::Json&, const net::SocketIoAck&) { *connected = true; });
    const auto refusedId = socket_->On("connect_error", [refused](const net::sio::Json& args, const net::SocketIoAck&) {
        *refused = args.is_array() && !args.empty() ? Json(args[0]) : Json();
    });
    socket_->SetAuth(net::sio::Json{{"UserId", userId}, {"DeviceId", deviceId}, {"LoginToken", loginToken}});
    socket_->Connect();
    loop_->RunUntil([&] { return *connected || refused->has_value(); }, 10s);
    socket_->Off("connect", id);
    socket_->Off("connect_error", refusedId);
    // Assigned on success too, which clears the refusal of an earlier attempt.
    refusal = *refused;
    return *connected;
}

void GameClient::EmitAsync(const std::string& event, Json payload) {
    // Ids already in the payload stay, so a test can speak in another player's name.
    if (!payload.contains("UserId")) payload["UserId"] = userId;
    if (!payload.contains("DeviceId")) payload["DeviceId"] = deviceId;
    const Json envelope = base::Envelope::Wrap(payload, base::EnvelopeForm::Socket, &cipher_);
    const std::size_t sequence = emitted_++;
    socket_->Emit(event, net::sio::Json(envelope), [this, sequence](const net::SocketIoAckReply& reply) {
        // Both vectors grow together, so equal indexes belong to the same emit. If emits 0, 1 and
        // 2 are answered with 1 first, ackOrder reads 1, 0, 2.
        ackOrder.push_back(sequence);
        // A failed acknowledgement is stored as well, with code -1, so that waits which count
        // entries still end.
        acks.push_back(reply.ok && reply.args.is_array() && !reply.args.empty()
                           ? Open(Json(reply.args[0]))
                           : Json{{"StatusCode", -1}, {"Message", reply.error}});
    });
}

// Takes the next acknowledgement to arrive, whichever emit it answers, so no earlier EmitAsync may
// still be pending.
Json GameClient::Emit(const std::string& event, Json payload) {
    const std::size_t before = acks.size();
    EmitAsync(event, std::move(payload));
    loop_->RunUntil([&] { return acks.size() > before; }, 20s);
    return acks.size() > before ? acks[before] : Json{{"StatusCode", -1}, {"Message", "no acknowledgement"}};
}

// Adds no ids and no envelope, and leaves acks and ackOrder untouched. Null stands for a timeout,
// a failure or an answer that does not decipher.
Json GameClient::EmitRaw(const std::string& event, const Json& argument) {
    auto answer = std::make_shared<std::optional<Json>>();
    socket_->Emit(event, net::sio::Json(argument), [this, answer](const net::SocketIoAckReply& reply) {
        *answer = reply.ok && reply.args.is_array() && !reply.args.empty() ? Open(Json(reply.args[0])) : Json();
    });
    loop_->RunUntil([&] { return answer->has_value(); }, 20s);
    return answer->value_or(Json());
}

Json GameClient::Login() {
    Json reply = Emit("LOGIN", Json{{"DeviceType", 0}, {"NotificationId", "7hq2wkx9m"}, {"AppVersion", "1.4.12"},
                                    {"LastPlayedRoomId", "NONE"}});
    const std::string ticket = base::json::GetText(base::json::GetObject(reply, "Content"), "RelayTicket", "");
    if (!ticket.empty()) relayTicket = ticket;
    return reply;
}

std::optional<Json> GameClient::WaitForPush(const std::string& event, std::chrono::milliseconds limit) {
    std::optional<Json> found;
    loop_->RunUntil(
        [&] {
            // Searches from the oldest push, so one that came before the call is found at once.
            // Taken pushes are marked and not erased, because the fixture inspects them all at the
            // end.
            for (Push& push : pushes) {
                if (push.event == event && !push.taken) {
                    push.taken = true;
                    found = push.data;
                    return true;
                }
            }
            return false;
        },
        limit);
    return found;
}

}  // namespace e2e
