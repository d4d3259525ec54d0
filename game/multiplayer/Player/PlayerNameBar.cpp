/*
 * Connects the name label to the network once, at start: without a network view or a room client
 * both the label and the bar stay as they were, and a nickname that changes later is not picked up
 * by OnStart.
 */
#include <game/multiplayer/Player/PlayerNameBar.h>

#include <engine/content/Archive.h>
#include <netplay/Network.h>

namespace game {

void PlayerNameBar::Serialize(engine::Archive& a) {
    a.Field("playerName", playerName);
    a.Field("playerBar", playerBar);
}

void PlayerNameBar::OnStart() {
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    if (!view) return;
    if (view->OwnedHere()) {
        if (playerBar) engine::Destroy(playerBar);
        return;
    }
    const net::room::RoomClient* room = netplay::Network::Room();
    if (room == nullptr) return;
    if (const auto player = room->FindPlayer(view->OwnerActor())) SetPlayerName(player->nickname);
}

void PlayerNameBar::SetPlayerName(const std::string& text) {
    if (playerName) playerName->SetText(text);
}

}  // namespace game
