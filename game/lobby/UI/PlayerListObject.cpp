/*
 * Fills one player row and keeps its ready mark current. A row that carries a network view fills
 * itself on start from its instantiation data and moves under the parent named there; other rows
 * are filled by calls to SetContents or SetPlayerContents. Both of those store userId, which room
 * events are later matched against, so a row without it reacts to no player's ready event. Room
 * callbacks run from the end of OnStart until OnDestroyed.
 */
#include <game/lobby/UI/PlayerListObject.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/lobby/UI/Core/UICoreLogic.h>
#include <game/multiplayer/Core/NetworkManager.h>
#include <game/multiplayer/Core/RoomEventCodes.h>
#include <game/multiplayer/Core/StaticMethods.h>

#include <base/Log.h>
#include <engine/content/AssetViews.h>
#include <netplay/Network.h>

namespace game {

void PlayerListObject::Serialize(engine::Archive& a) {
    a.Field("userId", userId);
    a.Field("sceneName", sceneName);
    a.Field("playerNameText", playerNameText);
    a.Field("location", location);
    a.Field("ownerText", ownerText);
    a.Field("readyText", readyText);
    a.Field("playerImage", playerImage);
    a.Field("showIfOwner", showIfOwner);
    a.Field("readyImage", readyImage);
    a.Field("notReadyImage", notReadyImage);
    a.Field("hideLocationIfNotSet", hideLocationIfNotSet);
    a.Method("SetReadyState", &PlayerListObject::SetReadyState);
}

void PlayerListObject::OnStart() {
    if (NetworkManager::networkManager) logic = NetworkManager::networkManager->FindInChildren<UICoreLogic>(true);
    if (const engine::Ref<netplay::NetView> view = Get<netplay::NetView>()) {
        // Entry 0 is the owner's user id and entry 1 the child path. The size is tested before
        // either is read, and a missing or mistyped entry leaves the row as it was.
        const auto& data = view->InstantiationData();
        const std::optional<std::string> owner = data.size() >= 2 ? lobby::ReadText(data[0], lobby::kMaxRoomNameBytes) : std::nullopt;
        const net::room::IntArray* path = data.size() >= 2 ? data[1].As<net::room::IntArray>() : nullptr;
        if (owner && path && lobby::Room()) {
            for (const net::room::Player& p : lobby::Room()->Players()) {
                if (p.userId != *owner) continue;
                SetPlayerContents(p, "ROOM OWNER", "");
                // Without a logic object the player counts as not ready. Later changes arrive
                // through RecievedRoomEvent.
                SetReadyState(logic && logic->PlayerIsReady(p.userId));
            }
            // The path comes from another client: a bad one leaves the entry where it is.
            const engine::Ref<engine::SceneObject> parent =
                logic ? StaticMethods::FindTargetChild(std::vector<int>(path->begin(), path->end()), logic->Owner())
                      : engine::Ref<engine::SceneObject>();
            if (parent) {
                Owner()->GetTransform().SetParent(parent, false);
                Owner()->GetTransform().SetLocalScale(glm::vec3(1.0f));
                Owner()->GetTransform().SetPosition(glm::vec3(0.0f));
            } else {
                base::Log::Warning("game.lobby", "a player entry names a place that is not there; it stays where it is");
            }
        }
    }
    // The result is kept so that OnDestroyed removes this target just when it was added.
    subscribed_ = netplay::Network::AddCallbackTarget(engine::Ref<engine::Component>(this));
}

void PlayerListObject::OnDestroyed() {
    if (subscribed_) netplay::Network::RemoveCallbackTarget(engine::Ref<engine::Component>(this));
    subscribed_ = false;
}

void PlayerListObject::SetContents(const PlayerListInfo& info) {
    userId = info.userId;
    // Shows the part before the first colon: "Ann:42" gives "Ann". With no colon, find returns
    // npos and the whole id is shown. userId keeps the full text for matching.
    lobby::ShowPlainText(playerNameText, info.userId.substr(0, info.userId.find(':')));
    if (!location) return;
    sceneName = "Unknown Location";
    // "NaN" marks a location that is not set. It hides the label when hideLocationIfNotSet is on,
    // and otherwise shows "Unknown Location". An empty scene name is shown as "Lobby".
    if (info.sceneName == "NaN" && hideLocationIfNotSet) {
        if (location->Owner()) location->Owner()->SetActive(false);
        return;
    }
    // Brings back a label that an earlier "NaN" update switched off.
    if (location->Owner()) location->Owner()->SetActive(true);
    if (info.sceneName != "NaN") sceneName = info.sceneName.empty() ? std::string("Lobby") : info.sceneName;
    lobby::ShowPlainText(location, sceneName);
}

void PlayerListObject::SetPlayerContents(const net::room::Player& player, const std::string& isOwnerText,
                                         const std::string& nonOwnerText) {
    userId = player.userId;
    lobby::ShowPlainText(playerNameText, player.nickname.substr(0, lobby::kMaxNicknameBytes));
    if (ownerText) ownerText->SetText(player.isMaster ? isOwnerText : nonOwnerText);
    if (showIfOwner && showIfOwner->Owner()) showIfOwner->Owner()->SetActive(player.isMaster);
}

void PlayerListObject::SetPlayerImage(engine::Ref<engine::SpriteAsset> picture) {
    if (playerImage) playerImage->SetSprite(engine::SpriteOf(picture));
}

void PlayerListObject::SetReadyState(bool ready) {
    // Stored before the widgets are touched, so GetReadyState is right even for a row with no
    // images or text.
    isReady = ready;
    if (readyImage) readyImage->SetActive(ready);
    if (notReadyImage) notReadyImage->SetActive(!ready);
    if (readyText) readyText->SetText(ready ? "READY" : "NOT READY");
}

void PlayerListObject::RecievedRoomEvent(const net::room::EventData& event) {
    if (event.code != RoomEventCodes::WK_EVENT_READYUP) return;
    const net::room::ObjectArray* data = event.payload.As<net::room::ObjectArray>();
    // The payload is a pair: the ready flag, then the user id. Anything else is dropped before it
    // is indexed.
    if (!data || data->size() < 2) return;
    const std::optional<bool> ready = lobby::ReadBool((*data)[0]);
    const std::optional<std::string> who = lobby::ReadText((*data)[1]);
    // Only a player's own ready event changes its entry.
    if (ready && who && *who == userId && *who == lobby::UserIdOf(event.sender)) SetReadyState(*ready);
}

}  // namespace game
