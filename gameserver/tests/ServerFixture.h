#pragma once

#include <gameserver/GameServer.h>

#include <base/Executor.h>
#include <base/Log.h>

#include <sf_test/TempFolder.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gameserver::test {

/// Records what the core asks the socket transport to send.
class RecordingPushes final : public PushSink {
public:
    struct Sent {
        ConnectionId connection;
        std::string event;
        Json data;
    };
    void Push(ConnectionId connection, std::string_view event, const Json& data) override {
        sent.push_back(Sent{connection, std::string(event), data});
    }
    void Disconnect(ConnectionId connection) override { disconnected.push_back(connection); }
    [[nodiscard]] std::vector<Sent> To(ConnectionId connection, std::string_view event) const {
        std::vector<Sent> out;
        for (const auto& s : sent) {
            if (s.connection == connection && s.event == event) out.push_back(s);
        }
        return out;
    }
    std::vector<Sent> sent;
    std::vector<ConnectionId> disconnected;
};

/// A fresh temp folder, removed afterwards.
class TempDir final {
public:
    [[nodiscard]] const std::string& Path() const { return path_; }

private:
    sf_test::TempFolder folder_{"sf-gameserver"};
    std::string path_ = folder_.Path().string();
};

/// One SQLite query on the server's file, read-only, for checks that look behind the API.
inline std::vector<std::vector<std::string>> Query(const std::string& dataDir, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((dataDir + "/squadfall.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row.emplace_back(text != nullptr ? text : "");
            }
            rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

inline std::string Scalar(const std::string& dataDir, const std::string& sql) {
    auto rows = Query(dataDir, sql);
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

/// The start of every test clock: a Tuesday noon, UTC.
inline TimePoint TestStart() { return std::chrono::sys_days{std::chrono::year{2026} / 3 / 10} + std::chrono::hours{12}; }

inline ServerSettings TestSettings(const std::string& dataDir) {
    ServerSettings settings;
    settings.dataDir = dataDir;
    settings.contentDir = std::string(SF_SOURCE_DIR) + "/gameserver/tests/data/content";
    settings.passwordIterations = 1000;  // fast tests; the default stays slow
    settings.port = 0;
    return settings;
}

/// A real server core on a temp data folder, driven on the test thread as its logic strand.
class ServerFixture : public ::testing::Test {
public:
    static Json GuestLogin(const std::string& device) {
        return Json{{"UserId", "-1"}, {"Email", ""}, {"Password", ""}, {"LoginType", 0}, {"SocialId", device},
                    {"DeviceType", 0}, {"DeviceId", device}, {"NotificationId", "7hq2wkx9m"}, {"AppVersion", "1.4.12"}};
    }

    static Json GuestRegister(const std::string& device, const std::string& name = "Guest123456") {
        return Json{{"Name", name}, {"Email", ""}, {"Password", ""}, {"LoginType", 0}, {"SocialId", device},
                    {"ProfileImageType", 0}, {"ProfileImage", "profileImage0"}, {"ProfileImageFrame", "profileFrame0"},
                    {"DeviceType", 0}, {"DeviceId", device}, {"NotificationId", "7hq2wkx9m"},
                    {"AppVersion", "1.4.12"}, {"PlayerData", Json::object()}};
    }

protected:
    void SetUp() override {
        settings_ = TestSettings(dir_.Path());
        Start();
    }

    void Start() {
        logic_ = std::make_shared<base::QueueExecutor>();
        pushes_ = std::make_shared<RecordingPushes>();
        GameServer::Options options;
        options.settings = settings_;
        options.logic = logic_;
        options.pushes = pushes_;
        options.clock = clock_;
        std::string error;
        server_ = GameServer::Create(options, error);
        ASSERT_TRUE(server_) << error;
    }

    void Restart() {
        server_.reset();
        Start();
    }

    /// Runs storage jobs and strand jobs until `done` holds; bounded so a lost reply fails.
    template <typename Pred>
    void Drive(Pred done) {
        for (int round = 0; round < 1000 && !done(); ++round) {
            server_->WaitForStorage();
            logic_->Drain();
        }
        ASSERT_TRUE(done()) << "no reply after 1000 rounds";
    }

    Reply Web(const std::string& path, const Json& payload, const std::string& address = "127.0.0.1") {
        std::optional<Reply> reply;
        // An account's web requests carry the token of the device's last sign-in, as the client's do.
        Json sent = payload;
        const bool signIn = path == "auth/login" || path == "auth/register";
        if (!signIn && sent.is_object() && !sent.contains("LoginToken") && sent.contains("DeviceId") && sent["DeviceId"].is_string() &&
            tokens_.count(sent["DeviceId"].get<std::string>())) {
            sent["LoginToken"] = tokens_[sent["DeviceId"].get<std::string>()];
        }
        server_->HandleWeb(path, sent, address, [&](Reply r) { reply = std::move(r); });
        Drive([&] { return reply.has_value(); });
        if (reply && reply->content.is_object() && reply->content.contains("LoginToken") && payload.is_object() &&
            payload.contains("DeviceId") && payload["DeviceId"].is_string()) {
            tokens_[payload["DeviceId"].get<std::string>()] = reply->content["LoginToken"].get<std::string>();
        }
        return reply.value_or(Reply::Failure(-1, "no reply"));
    }

    /// A guest sign-in carrying the token the device's last sign-in received.
    Json TokenLogin(const std::string& device) {
        Json p = GuestLogin(device);
        p["LoginToken"] = tokens_.count(device) ? tokens_[device] : std::string();
        return p;
    }

    Reply Socket(ConnectionId connection, const std::string& event, Json payload, const std::string& userId,
                 const std::string& deviceId) {
        if (!payload.contains("UserId")) payload["UserId"] = userId;
        if (!payload.contains("DeviceId")) payload["DeviceId"] = deviceId;
        std::optional<Reply> reply;
        server_->HandleSocket(connection, event, payload, [&](Reply r) { reply = std::move(r); });
        Drive([&] { return reply.has_value(); });
        return reply.value_or(Reply::Failure(-1, "no reply"));
    }

    /// Registers a guest on `device` and returns its user id.
    std::string RegisterGuest(const std::string& device, const std::string& name = "Guest123456") {
        const Reply reply = Web("auth/register", GuestRegister(device, name));
        EXPECT_EQ(reply.statusCode, 200) << reply.message;
        return reply.content.value("UserId", std::string());
    }

    /// Opens a connection that proves its account with `token` at connect, as a client's
    /// CONNECT does; the refusal's data when it is refused.
    std::optional<Json> Connect(ConnectionId connection, const std::string& userId, const std::string& device,
                                const std::string& token) {
        server_->OnConnect(connection, "127.0.0.1");
        bool answered = false;
        std::optional<Json> refusal;
        server_->AuthoriseConnection(connection, Json{{"UserId", userId}, {"DeviceId", device}, {"LoginToken", token}},
                                     [&](std::optional<Json> r) {
                                         answered = true;
                                         refusal = std::move(r);
                                     });
        Drive([&] { return answered; });
        return refusal;
    }
    /// The same with the token the device's last sign-in received.
    std::optional<Json> Connect(ConnectionId connection, const std::string& userId, const std::string& device) {
        return Connect(connection, userId, device, tokens_.count(device) ? tokens_[device] : std::string());
    }

    /// Opens a connection bound with the device's token and sends LOGIN for the user.
    Reply Login(ConnectionId connection, const std::string& userId, const std::string& device) {
        if (const auto refusal = Connect(connection, userId, device)) {
            return Reply::Failure(refusal->value("StatusCode", -1), refusal->value("Message", std::string()));
        }
        return Socket(connection, "LOGIN",
                      Json{{"DeviceType", 0}, {"NotificationId", "tok"}, {"AppVersion", "1.4.12"},
                           {"LastPlayedRoomId", "NONE"}},
                      userId, device);
    }

    /// Gives the user coins through the operator's grant (the only way in outside play).
    void GrantCoins(const std::string& userId, std::int64_t gold, std::int64_t space = 0);

    [[nodiscard]] std::int64_t GoldOf(const std::string& userId) const {
        return std::stoll(Scalar(dir_.Path(), "SELECT gold FROM accounts WHERE user_id = '" + userId + "'"));
    }

    TempDir dir_;
    ServerSettings settings_;
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(TestStart());
    std::shared_ptr<base::QueueExecutor> logic_;
    std::shared_ptr<RecordingPushes> pushes_;
    std::unique_ptr<GameServer> server_;
    std::map<std::string, std::string> tokens_;  ///< last login token per device
};

}  // namespace gameserver::test
