/*
 * Registers the component with the network layer as a callback target on creation and removes it
 * again on destruction.
 */
#include <game/multiplayer/Player/Voice/VoiceChat.h>

#include <engine/content/Archive.h>
#include <netplay/Network.h>

namespace game {

void VoiceChat::OnCreate() {
    (void)netplay::Network::AddCallbackTarget(engine::Ref<engine::Component>(this));
}

void VoiceChat::OnDestroyed() {
    netplay::Network::RemoveCallbackTarget(engine::Ref<engine::Component>(this));
}

}  // namespace game
