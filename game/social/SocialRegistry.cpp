/*
 * Ties component classes of the friends list, chat and custom rooms to text names in the engine's
 * ComponentRegistry. Each call pairs a C++ type given as template argument with a string, so
 * content can ask for a component by name without knowing the class. The function keeps no state
 * of its own, and content that uses one of these names depends on it having run first.
 */
#include <game/social/SocialRegistry.h>

#include <game/social/ChatUI/ChatButton.h>
#include <game/social/ChatUI/ChatMessageItem.h>
#include <game/social/ChatUI/ChatPopup.h>
#include <game/social/ChatUI/ChatViewManager.h>
#include <game/social/ChatUI/LastChatMessageDisplay.h>
#include <game/social/CustomRoom/CustomRoomCreatePopup.h>
#include <game/social/CustomRoom/CustomRoomItem.h>
#include <game/social/CustomRoom/CustomRoomLobbyPopup.h>
#include <game/social/CustomRoom/CustomRoomManager.h>
#include <game/social/CustomRoom/CustomRoomPlayerSeat.h>
#include <game/social/CustomRoom/CustomRoomScoreboardPopup.h>
#include <game/social/FriendsAndParty/Friends/FindFriendItem.h>
#include <game/social/FriendsAndParty/Friends/FriendInviteItem.h>
#include <game/social/FriendsAndParty/Friends/FriendListItem.h>
#include <game/social/FriendsAndParty/Friends/FriendRequestItem.h>
#include <game/social/FriendsAndParty/Friends/FriendsListUIManager.h>
#include <game/social/FriendsAndParty/Friends/FriendsManager.h>

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/hud/ScoreBoardItem.h>
#include <game/server/UI/ProfileImagePanel.h>

#include <engine/content/ComponentRegistry.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/ListView.h>

namespace game {

void RegisterSocialTypes() {
    using engine::ComponentRegistry;
    // The string is separate from the C++ identifier: renaming the class does not change it, and
    // changing the string breaks the content that still uses the old name. A new component needs
    // its own line and the include of its header, since the template argument names the type.
    ComponentRegistry::Register<FriendsManager>("FriendsManager");
    ComponentRegistry::Register<FriendsListUIManager>("FriendsListUIManager");
    ComponentRegistry::Register<FriendListItem>("FriendListItem");
    ComponentRegistry::Register<FriendRequestItem>("FriendRequestItem");
    ComponentRegistry::Register<FriendInviteItem>("FriendInviteItem");
    ComponentRegistry::Register<FindFriendItem>("FindFriendItem");
    ComponentRegistry::Register<ChatPopup>("ChatPopup");
    ComponentRegistry::Register<ChatViewManager>("ChatViewManager");
    ComponentRegistry::Register<ChatMessageItem>("ChatMessageItem");
    ComponentRegistry::Register<ChatButton>("ChatButton");
    ComponentRegistry::Register<LastChatMessageDisplay>("LastChatMessageDisplay");
    // The rooms' manager, list item, popups and seat are registered singly, so content can place
    // each of them on an object of its own.
    ComponentRegistry::Register<CustomRoomManager>("CustomRoomManager");
    ComponentRegistry::Register<CustomRoomItem>("CustomRoomItem");
    ComponentRegistry::Register<CustomRoomCreatePopup>("CustomRoomCreatePopup");
    ComponentRegistry::Register<CustomRoomLobbyPopup>("CustomRoomLobbyPopup");
    ComponentRegistry::Register<CustomRoomPlayerSeat>("CustomRoomPlayerSeat");
    ComponentRegistry::Register<CustomRoomScoreboardPopup>("CustomRoomScoreboardPopup");
}

}  // namespace game
