#include <game/social/FriendsAndParty/Friends/FriendsListUIManager.h>

#include <base/Log.h>

#include <string>

namespace game {

namespace {
constexpr std::string_view kLog = "game.social";
}

void FriendsListUIManager::OnCreate() {
    if (!instance) instance = engine::Ref<FriendsListUIManager>(this);
}

void FriendsListUIManager::OnDestroyed() {
    if (instance.Get() == this) instance = {};
}

void FriendsListUIManager::AddFriendRequest(const base::Json& requests, bool /*fromOnUpdateProfile*/) {
    base::Log::Info(kLog, "friend requests: " + std::to_string(requests.is_array() ? requests.size() : 0));
}

}  // namespace game
