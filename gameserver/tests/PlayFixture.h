#pragma once

#include "ServerFixture.h"

#include <gameserver/Admin.h>

#include <string>
#include <vector>

namespace gameserver::test {

/// A signed-in player: its connection, account and device.
struct Player {
    ConnectionId connection{0};
    std::string id;
    std::string device;
    std::string name;
};

/// Many real players on one server core: friendships, parties and the 1 s tick on the
/// manual clock.
class PlayFixture : public ServerFixture {
protected:
    Player Join(const std::string& name) {
        Player p;
        p.connection = ConnectionId{static_cast<std::uint64_t>(++nextConnection_)};
        p.device = "dev_" + name;
        p.name = name;
        // Each from its own address: the sign-in paths are rate-limited per address.
        const Reply registered = Web("auth/register", GuestRegister(p.device, name),
                                     "10.0." + std::to_string(nextConnection_ / 250) + "." + std::to_string(nextConnection_ % 250));
        EXPECT_EQ(registered.statusCode, 200) << registered.message;
        p.id = registered.content.value("UserId", std::string());
        EXPECT_EQ(Login(p.connection, p.id, p.device).statusCode, 200);
        return p;
    }

    Reply Ask(const Player& p, const std::string& event, Json payload = Json::object()) {
        // Real players do not send 50 requests in the same instant.
        clock_->Advance(std::chrono::milliseconds(25));
        return Socket(p.connection, event, std::move(payload), p.id, p.device);
    }

    [[nodiscard]] std::vector<Json> Pushes(const Player& p, std::string_view event) const {
        std::vector<Json> out;
        for (const auto& s : pushes_->To(p.connection, event)) out.push_back(s.data);
        return out;
    }
    /// The match status pushes a player received, in order.
    [[nodiscard]] std::vector<int> Statuses(const Player& p) const {
        std::vector<int> out;
        for (const auto& d : Pushes(p, "ON_MATCH_MATCHING_STATUS_CHANGE")) out.push_back(d.value("Status", -9));
        return out;
    }
    [[nodiscard]] Json Last(const Player& p, std::string_view event) const {
        const auto all = Pushes(p, event);
        return all.empty() ? Json() : all.back();
    }

    void Befriend(const Player& a, const Player& b) {
        ASSERT_EQ(Ask(a, "SEND_FRIEND_REQUEST", Json{{"RequesteeUserId", b.id}}).statusCode, 200);
        ASSERT_EQ(Ask(b, "RESPONSE_FRIEND_REQUEST", Json{{"RequesterUserId", a.id}, {"IsRequestAccepted", true}}).statusCode, 200);
    }

    /// The host befriends and invites each member, who joins.
    void FormParty(const Player& host, const std::vector<Player>& members) {
        for (const Player& m : members) {
            Befriend(host, m);
            ASSERT_EQ(Ask(host, "INVITE_FRIEND_TO_PARTY", Json{{"InviteeUserId", m.id}}).statusCode, 200);
            ASSERT_EQ(Ask(m, "JOIN_PARTY", Json{{"PartyHostUserId", host.id}}).statusCode, 200);
        }
    }

    Reply ChooseMode(const Player& host, int mode, int map = 1) {
        return Ask(host, "UPDATE_PARTY_DATA", Json{{"CurrentGameMode", mode}, {"StorymodeHumanLevel", 0},
                                                   {"DeathMatchMapIndex", map}, {"SurvivalModeMapIndex", 0}});
    }

    Reply RequestGame(const Player& host, int level = 1, const std::string& lobby = "free",
                      const std::string& region = "eu") {
        return Ask(host, "REQUEST_GAME", Json{{"LobbyId", lobby}, {"IsUseAssetBundle", false}, {"CurrentLevel", level},
                                              {"LastPlayedRoomId", "NONE"}, {"RoomBestRegion", region},
                                              {"AppVersion", "1"}});
    }

    /// Advances the manual clock by whole seconds, ticking the server once a second.
    void Seconds(int n) {
        for (int i = 0; i < n; ++i) {
            clock_->Advance(std::chrono::seconds(1));
            server_->Tick();
            for (int round = 0; round < 4; ++round) {
                server_->WaitForStorage();
                logic_->Drain();
            }
        }
    }

    /// Lets queued storage results reach the strand without moving the clock.
    void Settle() {
        for (int round = 0; round < 6; ++round) {
            server_->WaitForStorage();
            logic_->Drain();
        }
    }

    /// Replaces settings document values (then one tick loads them).
    void EditSettings(const Json& changes) {
        Json doc = Json::parse(Scalar(dir_.Path(), "SELECT json FROM settings_document"));
        for (const auto& [key, value] : changes.items()) doc[key] = value;
        const auto result = admin::EditSettings(dir_.Path(), doc, 0);
        ASSERT_TRUE(result.ok) << result.output;
        Seconds(1);
    }

    [[nodiscard]] std::string RoomOf(const Player& p) const {
        for (const auto& d : Pushes(p, "ON_MATCH_MATCHING_STATUS_CHANGE")) {
            if (d.value("Status", -1) == 1) return d.value("RoomId", std::string());
        }
        return {};
    }

    [[nodiscard]] std::int64_t Stat(const Player& p, int mode, const char* column) const {
        const std::string v = Scalar(dir_.Path(), std::string("SELECT ") + column + " FROM statistics WHERE user_id = '" +
                                                      p.id + "' AND mode = " + std::to_string(mode));
        return v.empty() ? -1 : std::stoll(v);
    }

    int nextConnection_ = 0;
};

}  // namespace gameserver::test
