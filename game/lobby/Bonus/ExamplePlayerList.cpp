/*
 * Keeps kill and death counts for the users of the current room, one record for each user id. Once
 * started, it listens to the session core: joining a room brings the list in line with the room's
 * players, later arrivals and departures change single records, and leaving the room empties it.
 * The counts change only through the kill and death calls, which need an existing record.
 * Listening ends when the component is deactivated or destroyed.
 */
#include <game/lobby/Bonus/ExamplePlayerList.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/multiplayer/Core/NetworkManager.h>

#include <algorithm>

namespace game {

void ExamplePlayerList::OnStart() {
    NetworkManager* core = NetworkManager::networkManager ? NetworkManager::networkManager.Get() : nullptr;
    if (!core) return;
    // The listeners hold this reference and test it before use, so a report arriving after the
    // component is gone does nothing.
    const engine::Ref<ExamplePlayerList> self(this);
    entered_ = core->playerEvents._onPlayerEnteredRoom.AddListener([self](const net::room::Player& p) {
        if (self) self->AddPlayer(p);
    });
    left_ = core->playerEvents._onPlayerLeftRoom.AddListener([self](const net::room::Player& p) {
        if (self) self->RemovePlayer(p);
    });
    joined_ = core->roomEvents._onJoinedRoom.AddListener([self] {
        if (self) self->UpdateList();
    });
    leftRoom_ = core->roomEvents._onLeftRoom.AddListener([self] {
        if (self) self->ClearList();
    });
    subscribed_ = true;
}

void ExamplePlayerList::Unsubscribe() {
    if (!subscribed_) return;
    // Deactivation and destruction both come here; the cleared flag makes the second call do
    // nothing.
    subscribed_ = false;
    if (NetworkManager* core = NetworkManager::networkManager ? NetworkManager::networkManager.Get() : nullptr) {
        core->playerEvents._onPlayerEnteredRoom.RemoveListener(entered_);
        core->playerEvents._onPlayerLeftRoom.RemoveListener(left_);
        core->roomEvents._onJoinedRoom.RemoveListener(joined_);
        core->roomEvents._onLeftRoom.RemoveListener(leftRoom_);
    }
}

void ExamplePlayerList::OnDeactivate() { Unsubscribe(); }
void ExamplePlayerList::OnDestroyed() { Unsubscribe(); }

// The pointer leads into the vector, so use it before a record is added or removed.
PlayerListData* ExamplePlayerList::Find(const std::string& userId) {
    const auto it = std::find_if(data.begin(), data.end(), [&](const PlayerListData& d) { return d.userId == userId; });
    return it != data.end() ? &*it : nullptr;
}

// Merges instead of rebuilding: users still in the room keep their counts.
void ExamplePlayerList::UpdateList() {
    AutoAddNewPlayers();
    AutoRemoveLeftPlayers();
}

void ExamplePlayerList::AutoAddNewPlayers() {
    const auto* room = lobby::Room();
    if (!room || !room->InRoom()) return;
    for (const net::room::Player& player : room->Players()) AddPlayer(player);
}

void ExamplePlayerList::AutoRemoveLeftPlayers() {
    const auto* room = lobby::Room();
    // Outside a room this is empty, so every record is erased, whereas adding without a room
    // changes nothing.
    const std::vector<net::room::Player> players = room && room->InRoom() ? room->Players() : std::vector<net::room::Player>{};
    std::erase_if(data, [&](const PlayerListData& d) {
        return std::none_of(players.begin(), players.end(), [&](const net::room::Player& p) { return p.userId == d.userId; });
    });
}

void ExamplePlayerList::AddPlayer(const net::room::Player& player) {
    // A user reported twice keeps the first record, so the counts do not fall back to 0.
    if (Find(player.userId)) return;
    data.push_back({player.userId, player.nickname.substr(0, lobby::kMaxNicknameBytes), 0, 0});
}

void ExamplePlayerList::RemovePlayer(const net::room::Player& player) {
    const auto it = std::find_if(data.begin(), data.end(), [&](const PlayerListData& d) { return d.userId == player.userId; });
    if (it != data.end()) data.erase(it);
}

void ExamplePlayerList::AddKill(const std::string& userId) {
    // A kill for an unknown user is dropped; no record is made for it.
    if (PlayerListData* d = Find(userId)) ++d->kills;
}

void ExamplePlayerList::AddDeath(const std::string& userId) {
    if (PlayerListData* d = Find(userId)) ++d->deaths;
}

const PlayerListData* ExamplePlayerList::GetPlayerData(const net::room::Player& player) const { return GetPlayerData(player.userId); }

const PlayerListData* ExamplePlayerList::GetPlayerData(const std::string& userId) const {
    const auto it = std::find_if(data.begin(), data.end(), [&](const PlayerListData& d) { return d.userId == userId; });
    return it != data.end() ? &*it : nullptr;
}

int ExamplePlayerList::GetPlayerDeaths(const std::string& userId) const {
    const PlayerListData* d = GetPlayerData(userId);
    return d ? d->deaths : 0;
}

int ExamplePlayerList::GetPlayerKills(const std::string& userId) const {
    const PlayerListData* d = GetPlayerData(userId);
    return d ? d->kills : 0;
}

}  // namespace game
