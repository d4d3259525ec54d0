#include <game/social/GameRequestPopup.h>

#include <game/server/QXSocketIOComponent.h>

#include <base/Log.h>

namespace game {

namespace {
constexpr std::string_view kLog = "game.social";
}

void GameRequestPopup::OnCreate() {
    if (!instance) instance = engine::Ref<GameRequestPopup>(this);
}

void GameRequestPopup::OnDestroyed() {
    if (instance.Get() == this) instance = {};
}

void GameRequestPopup::SetRequestGamePopup(bool show, std::string_view /*text*/, bool /*showCancel*/,
                                           bool /*cancelEnabled*/) {
    if (!show) base::Log::Info(kLog, "matchmaking wait popup closed");
}
void GameRequestPopup::OnUpdateGameRequestGroup(SocketEvent& event) {
    base::Log::Info(kLog, "waiting players: " + base::json::GetValueText(event.data, "UserCount"));
}

}  // namespace game
