#include <game/social/ChatUI/ChatPopup.h>

#include <base/Log.h>

namespace game {

namespace {
constexpr std::string_view kLog = "game.social";
}

void ChatPopup::OnCreate() {
    if (!intance) intance = engine::Ref<ChatPopup>(this);
}

void ChatPopup::OnDestroyed() {
    if (intance.Get() == this) intance = {};
}

void ChatPopup::OnReceivePartyMessage(const base::Json& /*data*/) { base::Log::Info(kLog, "party chat line"); }
void ChatPopup::OnReceiveGlobalMessage(const base::Json& /*data*/) { base::Log::Info(kLog, "global chat line"); }
void ChatPopup::OnReceiveCustomRoomGlobalMessage(const base::Json& /*data*/) {
    base::Log::Info(kLog, "custom room code shared");
}

}  // namespace game
