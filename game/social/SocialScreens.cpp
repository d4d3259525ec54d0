/*
 * Provides the social screens that the socket session reaches through one static reference per
 * class. A screen enters itself into that reference when it is created and leaves it when
 * destroyed, so callers must expect it to be empty. The message handlers write a line to the log
 * under a shared tag.
 */
#include <game/social/SocialScreens.h>

#include <game/server/QXSocketIOComponent.h>

#include <base/Log.h>

namespace game {

namespace {
constexpr std::string_view kLog = "game.social";
}

// The first object created keeps the reference; a later one finds it set and leaves it alone. The
// check on destruction matters for the same reason: if A holds the field and a second copy B is
// destroyed, A stays registered. The field is a parameter because ChatPopup spells it differently.
#define SF_SCREEN_INSTANCE(Type, field)                            \
    void Type::OnCreate() {                                       \
        if (!field) field = engine::Ref<Type>(this);              \
    }                                                             \
    void Type::OnDestroyed() {                                    \
        if (field.Get() == this) field = {};                      \
    }
SF_SCREEN_INSTANCE(FriendsManager, instance)
SF_SCREEN_INSTANCE(FriendsListUIManager, instance)
SF_SCREEN_INSTANCE(PartyUI, instance)
SF_SCREEN_INSTANCE(ChatPopup, intance)
SF_SCREEN_INSTANCE(CustomRoomManager, instance)
#undef SF_SCREEN_INSTANCE

void FriendsManager::OnPartyInvitation(SocketEvent& event) {
    base::Log::Info(kLog, "party invitation: " + base::json::Dump(event.data));
}

void FriendsListUIManager::AddFriendRequest(const base::Json& requests, bool /*fromOnUpdateProfile*/) {
    // Calling size() on a JSON object would count its keys, so anything but an array is logged as
    // 0 requests.
    base::Log::Info(kLog, "friend requests: " + std::to_string(requests.is_array() ? requests.size() : 0));
}

void PartyUI::OnPlayEmote(std::string_view senderUserId, const base::Json& /*data*/) {
    base::Log::Info(kLog, "emote from " + std::string(senderUserId));
}

void ChatPopup::OnReceivePartyMessage(const base::Json& /*data*/) { base::Log::Info(kLog, "party chat line"); }
void ChatPopup::OnReceiveGlobalMessage(const base::Json& /*data*/) { base::Log::Info(kLog, "global chat line"); }
void ChatPopup::OnReceiveCustomRoomGlobalMessage(const base::Json& /*data*/) {
    base::Log::Info(kLog, "custom room code shared");
}

void CustomRoomManager::UpdateUI(const base::Json& /*details*/) { base::Log::Info(kLog, "custom room details"); }
void CustomRoomManager::OnKickPlayer(const base::Json& /*data*/) { base::Log::Info(kLog, "kicked from custom room"); }
void CustomRoomManager::SetupCreateRoomMaxPlayerOption() {}

}  // namespace game
