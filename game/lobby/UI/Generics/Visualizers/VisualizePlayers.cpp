/*
 * Keeps a list of player entries in step with the room. A changed player count, seen by polling
 * each frame, or a team or voice view event from the lobby logic starts a routine that clears the
 * parent and then clones one template per player. Entries are not updated in place: every change
 * goes through that full rebuild. Voice view ids take two passes, one to reserve an id and a later
 * one to apply it.
 */
#include <game/lobby/UI/Generics/Visualizers/VisualizePlayers.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/lobby/UI/Core/UICoreLogic.h>
#include <game/lobby/UI/Generics/Enablers/LobbyTargets.h>
#include <game/lobby/UI/PlayerListObject.h>
#include <game/multiplayer/Core/NetworkManager.h>

#include <base/Log.h>
#include <engine/content/AssetViews.h>
#include <engine/core/Random.h>
#include <netplay/Network.h>

namespace game {

// The logic reference is not registered here, so it comes from FindLogic in OnStart or OnActivate.
void VisualizePlayers::Serialize(engine::Archive& a) {
    a.Field("parentObj", parentObj);
    a.Field("ownerPlayer", ownerPlayer);
    a.Field("otherPlayer", otherPlayer);
    a.Field("teamName", teamName);
    a.Field("allocateViewIds", allocateViewIds);
    a.Field("joinedSound", joinedSound);
    a.Field("leftSound", leftSound);
    a.Field("soundSource", soundSource);
    a.Field("autoSetTeamIfNotSet", autoSetTeamIfNotSet);
    a.Field("debugging", debugging);
    a.Method("WaitRefresh", &VisualizePlayers::WaitRefresh);
}

void VisualizePlayers::OnStart() {
    if (!logic) logic = lobby::FindLogic();
}

void VisualizePlayers::OnActivate() {
    // Zero makes the first frame in a room look like a join, which rebuilds the list and plays the
    // joined sound.
    _prevPlayerCount = 0;
    if (!logic) logic = lobby::FindLogic();
    // The subscribed_ flag prevents a second pair of listeners, which would start two rebuilds per
    // event.
    if (!logic || subscribed_) return;
    const engine::Ref<VisualizePlayers> self(this);
    teams_ = logic->teamsUpdated.AddListener([self] {
        if (self) self->WaitRefresh();
    });
    views_ = logic->voiceViewUpdated.AddListener([self] {
        if (self) self->WaitRefresh();
    });
    subscribed_ = true;
}

void VisualizePlayers::OnDeactivate() {
    if (!subscribed_) return;
    subscribed_ = false;
    if (logic) {
        logic->teamsUpdated.RemoveListener(teams_);
        logic->voiceViewUpdated.RemoveListener(views_);
    }
}

void VisualizePlayers::OnFrame() {
    if (!lobby::IsConnected() || !lobby::InRoom()) return;
    const int count = lobby::PlayerCount();
    // Team and voice view changes leave the count alone, so they reach WaitRefresh through the
    // listeners instead.
    if (count == _prevPlayerCount) return;
    const bool joined = count > _prevPlayerCount;
    _prevPlayerCount = count;
    if (autoSetTeamIfNotSet) (void)AutoSelectTeam();
    WaitRefresh();
    if (joined) {
        PlayJoinedSound();
    } else {
        PlayLeftSound();
    }
}

namespace {

// Plays one clip picked at random, or nothing if the list is empty or there is no source. The
// empty check must come before the pick, which needs at least one index to choose from.
void PlayRandom(const std::vector<engine::Ref<engine::AudioClipAsset>>& clips, const engine::Ref<engine::SoundSource>& source) {
    if (clips.empty() || !source) return;
    const auto pick = static_cast<std::size_t>(engine::Random::Shared().Range(0, static_cast<int>(clips.size())));
    source->SetClip(engine::ClipOf(clips[pick]));
    source->Play();
}

}  // namespace

void VisualizePlayers::PlayJoinedSound() { PlayRandom(joinedSound, soundSource); }
void VisualizePlayers::PlayLeftSound() { PlayRandom(leftSound, soundSource); }

std::string VisualizePlayers::AutoSelectTeam() {
    const net::room::RoomClient* room = lobby::Room();
    if (!logic || !room || !room->InRoom()) return {};
    const std::string me = room->LocalPlayer().userId;
    // A player who is in the ready list or already has a team gets no suggestion.
    if (logic->PlayerInReadyDict(me) || !logic->GetUserTeamName(me).empty()) return {};
    std::vector<std::pair<std::string, int>> counts;
    const auto add = [&counts](const std::string& team, int n) {
        for (auto& [name, count] : counts) {
            if (name == team) {
                count += n;
                return;
            }
        }
        counts.emplace_back(team, n);
    };
    if (NetworkManager::networkManager) {
        // Teams with spawn points are entered with 0 members, so a team nobody has joined can
        // still be picked. With teamName empty, Red at 2 and Blue at 0, Red is taken first and
        // Blue then replaces it.
        for (const auto& [team, point] : NetworkManager::networkManager->initalTeamSpawnPointNames) add(team, 0);
    }
    for (const auto& [user, team] : logic->GetTeamData()) add(team, 1);
    std::string pick = teamName;
    int best = 0;
    for (const auto& [name, count] : counts) {
        // A tie goes to the team met later.
        if (pick == teamName || count <= best) {
            pick = name;
            best = count;
        }
    }
    if (debugging) base::Log::Info("game.lobby", "VisualizePlayers: the local player's team would be " + pick);
    return pick;
}

void VisualizePlayers::WaitRefresh() { StartRoutine(WaitToRefresh()); }

// Clears at one frame end and fills after waiting for another. The spawn reads players and teams
// as they are at that point, not as they were when the refresh was requested.
engine::Routine VisualizePlayers::WaitToRefresh() {
    co_await engine::EndOfFrame{};
    DestroyChildObjects();
    co_await engine::EndOfFrame{};
    SpawnChildObjects();
}

void VisualizePlayers::DestroyChildObjects() {
    const engine::Ref<engine::SceneObject> parent = Parent();
    if (!parent) return;
    // All children go, not just entries made here, so the two entry templates must not be kept
    // under this parent.
    for (const engine::Ref<engine::SceneObject>& child : parent->GetTransform().Children()) engine::DestroyNow(child);
}

void VisualizePlayers::SpawnChildObjects() {
    const net::room::RoomClient* room = lobby::Room();
    if (!room || !room->InRoom()) return;
    for (const net::room::Player& player : room->Players()) SpawnChild(player);
}

void VisualizePlayers::SpawnChild(const net::room::Player& player) {
    // With a team filter set and no logic, nobody can be matched, so no entry is made.
    if (!teamName.empty() && (!logic || logic->GetUserTeamName(player.userId) != teamName)) return;
    const engine::Ref<engine::SceneObject> entryTemplate = player.isMaster ? ownerPlayer : otherPlayer;
    const engine::Ref<engine::SceneObject> parent = Parent();
    if (!entryTemplate || !parent) return;
    const engine::Ref<engine::SceneObject> entry = engine::Clone(entryTemplate, parent);
    if (!entry) return;
    entry->SetActive(true);
    entry->GetTransform().SetLocalScale(glm::vec3(1.0f));
    entry->GetTransform().SetPosition(glm::vec3(0.0f));
    if (const engine::Ref<PlayerListObject> object = entry->Get<PlayerListObject>()) {
        object->SetPlayerContents(player, "ROOM OWNER", "");
        object->SetReadyState(logic && logic->PlayerIsReady(player.userId));
    }
    const engine::Ref<netplay::NetView> view = entry->Get<netplay::NetView>();
    if (!allocateViewIds || !view || !logic) return;
    const int known = logic->GetPlayerVoiceView(player.userId);
    // With no id known yet, the master reserves one and sends it, while other clients just wait.
    // This entry stays without an id; a later rebuild that finds the id known applies it.
    if (known == lobby::kNoVoiceView) {
        if (lobby::IsMaster()) {
            const net::room::ViewId id = lobby::Room()->AllocateViewId(player.actorNumber);
            // A default id is not sent, so the player stays unknown and the next rebuild tries
            // again.
            if (id != net::room::ViewId{}) logic->SendUpdateVoiceView(player.userId, static_cast<int>(id));
        }
        return;
    }
    view->ownership = netplay::OwnershipOption::Takeover;
    // An id from the player's range makes the view the player's own on every client.
    (void)view->SetViewId(static_cast<net::room::ViewId>(known));
}

}  // namespace game
