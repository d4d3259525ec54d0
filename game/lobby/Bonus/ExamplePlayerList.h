#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>

#include <net/room/RoomClient.h>

#include <string>
#include <vector>

namespace game {

/// One player's kills and deaths in the current room.
struct PlayerListData {
    std::string userId;
    std::string name;
    int kills = 0;
    int deaths = 0;
};

/// A per-room score list kept in step with the room's players through the session core's room
/// reports; games read and bump the counts. Subscribed once, when it starts.
class ExamplePlayerList : public engine::Component {
public:
    std::vector<PlayerListData> data;

    virtual void UpdateList();
    virtual void AutoAddNewPlayers();
    virtual void AutoRemoveLeftPlayers();
    virtual void AddPlayer(const net::room::Player& player);
    virtual void RemovePlayer(const net::room::Player& player);
    virtual void AddKill(const std::string& userId);
    virtual void AddDeath(const std::string& userId);
    [[nodiscard]] virtual const std::vector<PlayerListData>& GetList() const { return data; }
    [[nodiscard]] virtual const PlayerListData* GetPlayerData(const net::room::Player& player) const;
    [[nodiscard]] virtual const PlayerListData* GetPlayerData(const std::string& userId) const;
    /// 0 for a user without a record.
    [[nodiscard]] virtual int GetPlayerDeaths(const std::string& userId) const;
    [[nodiscard]] virtual int GetPlayerKills(const std::string& userId) const;
    [[nodiscard]] virtual int GetPlayerDeaths(const net::room::Player& player) const { return GetPlayerDeaths(player.userId); }
    [[nodiscard]] virtual int GetPlayerKills(const net::room::Player& player) const { return GetPlayerKills(player.userId); }
    virtual void ClearList() { data.clear(); }

    void Serialize(engine::Archive&) {}

protected:
    void OnStart() override;
    void OnDeactivate() override;
    void OnDestroyed() override;

private:
    void Unsubscribe();
    PlayerListData* Find(const std::string& userId);
    bool subscribed_ = false;
    engine::ListenerId entered_{}, left_{}, joined_{}, leftRoom_{};
};

}  // namespace game
