/*
 * Watches the chat connection every frame but acts only when it changes, with _isenabled
 * remembering the last state acted on.
 */
#include <game/lobby/UI/Generics/Enablers/EnableIfChatConnected.h>

#include <game/lobby/UI/Generics/Enablers/LobbyTargets.h>
#include <game/multiplayer/Core/NetworkManager.h>

namespace game {

void EnableIfChatConnected::Serialize(engine::Archive& a) {
    a.Field("buttons", buttons);
    a.Field("gameObjects", gameObjects);
    a.Field("invertActions", invertActions);
}

void EnableIfChatConnected::OnFrame() {
    const auto& core = NetworkManager::networkManager;
    const engine::Ref<ChatBox> box = core ? core->GetChabox() : engine::Ref<ChatBox>();
    // A missing manager or chat box counts as not connected.
    const bool connected = box && box->IsConnectedToDataChannel();
    if (_isenabled) {
        if (connected) return;
        _isenabled = false;
        // On loss the targets get the value of invertActions itself: off normally, on when
        // inverted. On connection they get the opposite.
        EnableTargets(invertActions);
    } else if (connected) {
        _isenabled = true;
        EnableTargets(!invertActions);
    }
}

void EnableIfChatConnected::EnableTargets(bool on) {
    for (const engine::Ref<ui::Button>& button : buttons) {
        if (button) button->SetInteractable(on);
    }
    lobby::SetTargets(gameObjects, on);
}

}  // namespace game
