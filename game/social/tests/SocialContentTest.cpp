// The shipped social screens: the hub's template wires every field its components read, and its
// buttons reach them.
#include <game/core/AnimPopup/AnimPopup.h>
#include <game/social/ChatUI/ChatPopup.h>
#include <game/social/ChatUI/ChatViewManager.h>
#include <game/social/CustomRoom/CustomRoomCreatePopup.h>
#include <game/social/CustomRoom/CustomRoomLobbyPopup.h>
#include <game/social/CustomRoom/CustomRoomManager.h>
#include <game/social/CustomRoom/CustomRoomScoreboardPopup.h>
#include <game/social/FriendsAndParty/Friends/FriendsListUIManager.h>

#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

#include "../../tests/TestClient.h"

namespace game {
namespace {

// Loads the shipped template, clones it and lets a few frames pass, then reads the screens through
// their static instances. Pointers that later lines dereference are asserted, so a missing one
// ends the test there instead of crashing it; the others are only expected, so the run goes on.
TEST(SocialScreens, TheHubTemplateWiresEveryScreenAndItsButtonsOpenThem) {
    test::RunGameClient([](engine::Client& client) {
        const auto prototype = engine::Builtin::Load<engine::SceneObject>("UI/SocialScreens");
        ASSERT_TRUE(prototype);
        const auto screens = engine::Clone(prototype);
        for (int i = 0; i < 3; ++i) client.Advance(0.02);
        const auto rooms = CustomRoomManager::instance;
        ASSERT_TRUE(rooms);
        EXPECT_TRUE(rooms->listingPopup && rooms->JoinRoomPopup && rooms->LP_scroll && rooms->roomItemTemplate);
        ASSERT_TRUE(rooms->customRoomCreatePopup && rooms->customRoomLobbyPopup && rooms->customRoomScoreboardPopup);
        // The seat counts are fixed in the template: five for the first team, two for spectators.
        EXPECT_EQ(rooms->customRoomLobbyPopup->team1Seats.size(), 5U);
        EXPECT_EQ(rooms->customRoomLobbyPopup->spectatorSeats.size(), 2U);
        EXPECT_TRUE(rooms->customRoomScoreboardPopup->team1ItemPrefab);
        const auto friends = FriendsListUIManager::instance;
        ASSERT_TRUE(friends);
        EXPECT_TRUE(friends->friendListPrefab && friends->friendRequestPrefab && friends->inviteItemPrefab && friends->findFriendPrefab);
        const auto chat = ChatPopup::intance;
        ASSERT_TRUE(chat);
        ASSERT_TRUE(chat->globalChatView && chat->partyChatView && chat->sendMessageInput);
        EXPECT_TRUE(chat->globalChatView->cellTemplate && chat->globalChatView->scroller);

        // The hub's button opens the listing.
        const auto opener = screens->GetTransform().FindChild("CustomRooms/CustomRoomsButton");
        // The path is looked up from the clone's own transform, so renaming or moving either
        // object in the template breaks this lookup.
        ASSERT_TRUE(opener);
        opener->Get<ui::Button>()->Press();
        // Thirty steps of 0.02 s give the popup 0.6 s to open before its flag is read.
        for (int i = 0; i < 30; ++i) client.Advance(0.02);
        EXPECT_TRUE(rooms->listingPopup->isOpen);
    });
}

}  // namespace
}  // namespace game
