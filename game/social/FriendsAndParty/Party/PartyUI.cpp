#include <game/social/FriendsAndParty/Party/PartyUI.h>

#include <base/Log.h>

#include <string>

namespace game {

namespace {
constexpr std::string_view kLog = "game.social";
}

void PartyUI::OnCreate() {
    if (!instance) instance = engine::Ref<PartyUI>(this);
}

void PartyUI::OnDestroyed() {
    if (instance.Get() == this) instance = {};
}

void PartyUI::OnPlayEmote(std::string_view senderUserId, const base::Json& /*data*/) {
    base::Log::Info(kLog, "emote from " + std::string(senderUserId));
}

}  // namespace game
