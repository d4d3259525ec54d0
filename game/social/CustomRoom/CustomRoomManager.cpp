#include <game/social/CustomRoom/CustomRoomManager.h>

#include <base/Log.h>

namespace game {

namespace {
constexpr std::string_view kLog = "game.social";
}

void CustomRoomManager::OnCreate() {
    if (!instance) instance = engine::Ref<CustomRoomManager>(this);
}

void CustomRoomManager::OnDestroyed() {
    if (instance.Get() == this) instance = {};
}

void CustomRoomManager::UpdateUI(const base::Json& /*details*/) { base::Log::Info(kLog, "custom room details"); }
void CustomRoomManager::OnKickPlayer(const base::Json& /*data*/) { base::Log::Info(kLog, "kicked from custom room"); }
void CustomRoomManager::SetupCreateRoomMaxPlayerOption() {}

}  // namespace game
