#include <game/social/FriendsAndParty/Friends/FriendsManager.h>

#include <game/server/QXSocketIOComponent.h>

#include <base/Log.h>

namespace game {

namespace {
constexpr std::string_view kLog = "game.social";
}

void FriendsManager::OnCreate() {
    if (!instance) instance = engine::Ref<FriendsManager>(this);
}

void FriendsManager::OnDestroyed() {
    if (instance.Get() == this) instance = {};
}

void FriendsManager::OnPartyInvitation(SocketEvent& event) {
    base::Log::Info(kLog, "party invitation: " + base::json::Dump(event.data));
}

}  // namespace game
