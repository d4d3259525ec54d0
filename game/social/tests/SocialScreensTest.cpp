// The friends panel, the chat lists and the custom room screens on one client with the shipped
// content: the rules each screen applies to what the server sent, without a server.
#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/WorldRecords.h>
#include <game/hud/ScoreBoardItem.h>
#include <game/social/ChatUI/ChatButton.h>
#include <game/social/ChatUI/ChatMessageData.h>
#include <game/social/ChatUI/ChatMessageItem.h>
#include <game/social/ChatUI/ChatPopup.h>
#include <game/social/ChatUI/ChatViewManager.h>
#include <game/social/ChatUI/LastChatMessageDisplay.h>
#include <game/social/CustomRoom/CustomRoomCreatePopup.h>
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
#include <game/social/FriendsAndParty/Party/PartyManager.h>
#include <game/social/SocialUi.h>

#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

#include "../../tests/TestClient.h"

namespace game {
namespace {

using engine::Ref;
using engine::SceneObject;

// Puts a new component on a new scene object of its own and returns the component; the object
// stays reachable through Owner(). The tests build screens from such loose parts and wire only the
// fields the rule under test needs, so a screen that starts reading another field may need it
// wired here too.
template <typename T>
Ref<T> Make(const std::string& name) {
    return SceneObject::Create(name)->AddComponent<T>();
}

/// Every line logged while it lives.
struct Logged {
    // Must stay declared above the tap: members are built in this order and destroyed in reverse,
    // so the callback has a live vector for as long as the tap exists. The callback holds this
    // object's address, so the object must not be copied or moved.
    std::vector<std::string> lines;
    base::ScopedLogTap tap{[this](const base::LogLine& line) { lines.push_back(line.text); }};
    // Matches a part of a line, and only lines logged since construction. Tests therefore create
    // the object right before the action they check, so that setup lines cannot satisfy or spoil a
    // check.
    [[nodiscard]] bool Has(const std::string& text) const {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
};

// Each frame is 0.02 s of game time, so 10 frames make 0.2 s and 300 frames make 6 s.
void Frames(engine::Client& client, int count) {
    for (int i = 0; i < count; ++i) client.Advance(0.02);
}

// The inviter's id doubles as the name. The host is given separately because the party an
// invitation leads to need not be hosted by the inviter.
base::Json Invitation(const std::string& inviter, const std::string& host) {
    return base::Json{{"InviterUser", {{"UserId", inviter}, {"Name", inviter}}}, {"PartyHostUserId", host}};
}

// Follows the badge number through its two sources. Four invitations from three inviters leave 3
// rows, four friend requests add 4, which reads "07"; entering the party of one inviter removes
// that row and leaves "06".
TEST(FriendsPanel, InvitationsKeepOneRowPerInviterVanishInTheOwnPartyAndCountInTheBadge) {
    test::RunGameClient([](engine::Client& client) {
        GameManager::UserId("me");
        GameManager::PartyHostUserId("me");
        (void)Make<FriendsManager>("Friends");
        const auto panel = Make<FriendsListUIManager>("Panel");
        panel->messageCountObject = SceneObject::Create("Badge");
        panel->messageCountLbl = Make<ui::Label>("BadgeText");
        panel->messageCountIcon = SceneObject::Create("BadgeIcon");
        // Inviter "a" comes twice, the second time with host "a2". The row at index 0 must take
        // the new host in place, so the list ends with three rows and keeps its order.
        for (const auto& [inviter, host] : std::vector<std::pair<std::string, std::string>>{
                 {"a", "a"}, {"b", "b"}, {"c", "c"}, {"a", "a2"}}) {
            panel->AddInvitaion(Invitation(inviter, host));
        }
        ASSERT_EQ(panel->invitaionItemList.size(), 3U);
        EXPECT_EQ(panel->invitaionItemList[0]->partyHostUserId, "a2") << "the later invitation's party";
        base::Json requests = base::Json::array();
        for (const char* id : {"r1", "r2", "r3", "r4"}) requests.push_back({{"UserId", id}, {"Name", id}});
        panel->AddFriendRequest(requests, true);
        // The second call names only "r2". The count of four afterwards shows both that "r2" got
        // no second row and that the three requests it leaves out were not dropped.
        panel->AddFriendRequest(base::Json::array({{{"UserId", "r2"}, {"Name", "Renamed"}}}), false);
        EXPECT_EQ(panel->friendRequestList.size(), 4U) << "a request missing from the profile keeps its row";
        EXPECT_EQ(panel->messageCountLbl->Text(), "07");
        EXPECT_TRUE(panel->messageCountObject->IsActiveSelf());
        Frames(client, 10);
        // Samples one moment, 0.2 s into the pulse. A change of the pulse's timing that brings the
        // scale back to exactly one at that moment would fail here.
        EXPECT_NE(panel->messageCountIcon->GetTransform().LocalScale(), glm::vec3(1.0f)) << "the badge pulses";

        // Joined "b"'s party: its invitation goes at the next refresh.
        GameManager::PartyHostUserId("b");
        // Changing the host id is followed by an explicit refresh, which compares the rows with
        // the new host. Only the invitation to host "b" matches; "a2" and "c" stay, so the badge
        // shows 2 + 4.
        panel->UpdateInvitaionList();
        EXPECT_EQ(panel->invitaionItemList.size(), 2U);
        EXPECT_EQ(panel->messageCountLbl->Text(), "06");
    });
}

// No room lobby is set up here, so accepting has to end in the try-again message. The log shows
// what would go to the server: a join would appear as JOIN_PARTY.
TEST(FriendsPanel, OutsideTheRoomLobbyAnAcceptedInvitationIsKeptAndNothingIsSent) {
    test::RunGameClient([](engine::Client&) {
        GameManager::PartyHostUserId("me");
        (void)Make<FriendsManager>("Friends");
        const auto panel = Make<FriendsListUIManager>("Panel");
        panel->AddInvitaion(Invitation("a", "a"));
        Logged log;
        // Calls the row's handler directly, so no button has to be wired. The row must survive the
        // refusal, since it is the only way to accept later.
        panel->invitaionItemList[0]->OnAcceptBtn();
        EXPECT_TRUE(log.Has("Please Try again Later!"));
        EXPECT_FALSE(log.Has("JOIN_PARTY"));
        EXPECT_EQ(panel->invitaionItemList.size(), 1U) << "the invitation can be accepted again";
    });
}

// The first case meets every condition for inviting; each later case breaks one of them and must
// hide the button. The status line is checked along with it, because it depends on the status
// fields and the row type but not on the party.
TEST(FriendsPanel, TheInviteButtonFollowsStatusPartyAndRoom) {
    test::RunGameClient([](engine::Client&) {
        GameManager::PartyHostUserId("me");
        // Status, party and host go into the friend's record, members sets the size of the
        // client's own party, and full tells a full-list row from a short-list one.
        struct Case {
            const char* what;
            int status, party;
            const char* host;
            int members;
            bool full;
            bool expected;
            const char* line;
        };
        for (const Case& c : std::vector<Case>{
                 {"online in the lobby", 1, 0, "f", 1, true, true, "In Lobby"},
                 {"in a match", 1, 1, "f", 1, true, false, "In Game"},
                 {"offline", 0, 0, "f", 1, true, false, "(Offline)"},
                 {"already in the party", 1, 0, "me", 2, true, false, "In Lobby"},
                 {"the party is full", 1, 0, "f", 5, true, false, "In Lobby"},
                 {"a short-list row", 1, 0, "f", 1, false, false, ""},
             }) {
            SCOPED_TRACE(c.what);
            base::Json party = base::Json::array();
            // Only the number of entries matters to these cases: five members count as a full
            // party, one or two still leave room. The list is set before SetData because the row
            // decides while it takes its data.
            for (int i = 0; i < c.members; ++i) party.push_back({{"UserId", std::to_string(i)}});
            GameManager::PartyPlayersJson(party);
            // A fresh row for each case keeps the visibility and text of one case from leaking
            // into the next. The short-list row is expected to leave its new label blank.
            const auto row = Make<FriendListItem>("Row");
            row->isFullListItem = c.full;
            row->inviteBtn = Make<ui::Button>("Invite");
            row->playerLevelLbl = Make<ui::Label>("Line");
            row->SetData({{"UserId", "f"}, {"Name", "F"}, {"Status", c.status}, {"PartyStatus", c.party}, {"PartyHostUserId", c.host}});
            EXPECT_EQ(row->inviteBtn->Owner()->IsActiveSelf(), c.expected);
            EXPECT_EQ(row->playerLevelLbl->Text(), c.line);
        }
    });
}

// Drives the manager with server records only and checks what each change of status causes. The
// same record can mean different things: status 1 leads to matchmaking when the client was
// Waiting, but to a rejoin when it had no status yet. The room code and status are static, so each
// phase sets the starting point it needs.
TEST(CustomRoomManager, TheRoomStateMachineFollowsTheServersStatusForTheCurrentRoomOnly) {
    test::RunGameClient([](engine::Client&) {
        const auto party = Make<PartyManager>("Party");
        const auto manager = Make<CustomRoomManager>("Rooms");
        const auto lobby = Make<CustomRoomLobbyPopup>("Lobby");
        lobby->popup = Make<AnimPopup>("LobbyWindow");
        const auto board = Make<CustomRoomScoreboardPopup>("Board");
        board->popup = Make<AnimPopup>("BoardWindow");
        board->roomStatusLbl = Make<ui::Label>("Status");
        manager->customRoomLobbyPopup = lobby;
        manager->customRoomScoreboardPopup = board;
        // Only the code and status vary. The fixed mode 3 must arrive as MineralHuntMode and the
        // room id "R1" must reach GameManager, which the rejoin phase checks.
        const auto record = [](const std::string& code, int status) {
            return base::Json{{"RoomCode", code}, {"Status", status}, {"GameMode", 3}, {"RoomId", "R1"}, {"MaxTeamPlayers", 1},
                              {"Players", base::Json::array()}};
        };
        CustomRoomManager::currentRoomCode = "A";
        CustomRoomManager::currentStatus = CustomRoomStatus::Waiting;
        {
            Logged log;
            // The record carries status 1, so if it were applied to the current room the status
            // would leave Waiting. That it does not proves the code is compared first.
            manager->UpdateUI(record("B", 1));
            EXPECT_TRUE(log.Has("Error currentRoomCode = A is not match with data code B"));
            EXPECT_EQ(CustomRoomManager::currentStatus, CustomRoomStatus::Waiting);
        }
        // The status stays Waiting, so no transition runs; the record just reaches the lobby's
        // data.
        manager->UpdateUI(record("A", 0));
        EXPECT_EQ(base::json::GetValueText(lobby->data, "RoomCode"), "A") << "a waiting room fills the lobby";
        // The creator started: matchmaking takes over and the client leaves the room.
        {
            Logged log;
            // Going from Waiting to status 1 requests a match and leaves the room. Leaving clears
            // the room code, which is why the next phase has to set "A" again before it sends a
            // record; otherwise the record would be refused as another room's.
            manager->UpdateUI(record("A", 1));
            EXPECT_EQ(GameManager::currentMatchMatchingStatus, MatchMatchingStatus::Request);
            EXPECT_TRUE(log.Has("CUSTOM_ROOM_LEAVE"));
            EXPECT_TRUE(CustomRoomManager::currentRoomCode.empty()) << "any leave reply forgets the room";
            EXPECT_EQ(board->roomStatusLbl->Text(), "Match in Progress");
        }
        // Joined late while the match runs: the running match is rejoined.
        CustomRoomManager::currentRoomCode = "A";
        // None stands for a client that has not seen this room waiting. That alone turns the same
        // record as before into a rejoin.
        CustomRoomManager::currentStatus = CustomRoomStatus::None;
        {
            Logged log;
            manager->UpdateUI(record("A", 1));
            EXPECT_EQ(GameManager::currentGameMode(), GameMode::MineralHuntMode);
            EXPECT_EQ(GameManager::RoomId(), "R1");
            EXPECT_TRUE(log.Has("REJOIN_GAME"));
        }
        // Back to Waiting after the match: the lobby and board close.
        CustomRoomManager::currentRoomCode = "A";
        CustomRoomManager::currentStatus = CustomRoomStatus::InProgress;
        // The flags are set by hand to skip the opening animation; the record must find both
        // windows open.
        lobby->popup->isOpen = board->popup->isOpen = true;
        manager->UpdateUI(record("A", 0));
        // Closing may take time: either a tween is already running on the lobby window's object,
        // or the window is closed at once. Both count as the close having begun.
        EXPECT_TRUE(engine::Tweens::IsTweening(lobby->popup->Owner()) || !lobby->popup->isOpen);
        EXPECT_EQ(CustomRoomManager::currentStatus, CustomRoomStatus::Waiting);
        // A kick forgets the room.
        Logged log;
        // The room code is still "A" from the previous phase, so the empty code afterwards comes
        // from the kick. The server's message has to reach the player as sent.
        manager->OnKickPlayer({{"Message", "You have been removed from the room."}});
        EXPECT_TRUE(CustomRoomManager::currentRoomCode.empty());
        EXPECT_EQ(CustomRoomManager::currentStatus, CustomRoomStatus::None);
        EXPECT_TRUE(log.Has("You have been removed from the room."));
        (void)party;
    });
}

// Uses one poll through both phases: 6 s with the lobby window open must log no request, and 6 s
// with it closed must log one. The player's own room list follows another rule: it is asked for
// again only when forced.
TEST(CustomRoomManager, ThePublicPollIsSilentWhileARoomPopupIsOpenAndTheOwnListIsAskedOnce) {
    test::RunGameClient([](engine::Client& client) {
        const auto manager = Make<CustomRoomManager>("Rooms");
        const auto lobby = Make<CustomRoomLobbyPopup>("Lobby");
        lobby->popup = Make<AnimPopup>("LobbyWindow");
        manager->customRoomLobbyPopup = lobby;
        lobby->popup->isOpen = true;
        {
            Logged log;
            // The poll is started once only. The second phase does not start it again, so a poll
            // that ended itself while the window was open would fail there.
            manager->StartUpdatePublicRoomList();
            Frames(client, 300);
            EXPECT_FALSE(log.Has("CUSTOM_ROOM_PUBLIC_LIST"));
        }
        lobby->popup->isOpen = false;
        {
            Logged log;
            Frames(client, 300);
            EXPECT_TRUE(log.Has("CUSTOM_ROOM_PUBLIC_LIST")) << "the poll goes on by itself";
        }
        // Stops the poll before the own list is checked, so the lines that follow come from the
        // explicit calls.
        manager->StopUpdatePublicRoomList();
        // One cached room is enough for the unforced update to send nothing; passing true sends
        // the request even though the list is filled.
        manager->myRoomList = base::Json::array({{{"RoomCode", "A"}}});
        Logged log;
        manager->UpdateMyRoomList(false);
        EXPECT_FALSE(log.Has("CUSTOM_ROOM_LIST"));
        manager->UpdateMyRoomList(true);
        EXPECT_TRUE(log.Has("CUSTOM_ROOM_LIST"));
    });
}

// Checks the pace and the trimming of a large burst. 151 lines at two frame ends each need about
// 302 frames, and the test runs 402. Afterwards the 101 newest remain.
TEST(ChatViewManager, ABurstIsAddedOneLinePerTwoFrameEndsAndTrimmedOnceDone) {
    test::RunGameClient([](engine::Client& client) {
        const auto view = Make<ChatViewManager>("View");
        std::vector<std::shared_ptr<ChatMessageData>> burst;
        for (int i = 0; i < 151; ++i) {
            auto line = std::make_shared<ChatMessageData>();
            // The text is the line's index, so the first surviving line tells how many were
            // dropped.
            line->messageText = std::to_string(i);
            burst.push_back(line);
        }
        view->AddChatItem(burst);
        Frames(client, 2);
        // An upper bound rather than an exact count, since where in its two-frame rhythm the view
        // starts is not fixed here. It still fails if the whole burst is added at once.
        EXPECT_LE(view->chatList.size(), 2U);
        EXPECT_TRUE(view->isAdding);
        Frames(client, 400);
        EXPECT_FALSE(view->isAdding);
        // 151 - 101 = 50 lines are dropped from the front, "0" to "49", so the list now begins
        // with "50" and ends with "150".
        ASSERT_EQ(view->chatList.size(), 101U);
        EXPECT_EQ(view->chatList.front()->messageText, "50");
    });
}

// One chat window, its button and the ticker react to the same messages. A global line only
// reaches the ticker; a party line also sets the static unread flag, which makes the button pulse
// until the chat is opened. The last part uses a message cell to check the join button of a room
// invitation.
TEST(ChatPopup, OnlyAPartyLineWithTheWindowClosedIsUnreadAndTheButtonPulsesUntilOpened) {
    test::RunGameClient([](engine::Client& client) {
        GameManager::UserId("me");
        const auto chat = Make<ChatPopup>("Chat");
        chat->popup = Make<AnimPopup>("Window");
        chat->globalChatView = Make<ChatViewManager>("Global");
        chat->partyChatView = Make<ChatViewManager>("Party");
        const auto button = Make<ChatButton>("Button");
        const auto ticker = Make<LastChatMessageDisplay>("Ticker");
        ticker->uiObject = SceneObject::Create("Line");
        ticker->chatTypeLbl = Make<ui::Label>("Type");
        ticker->chatMessageLbl = Make<ui::Label>("Text");
        // One frame lets the components start before messages arrive. The unread flag is static,
        // so it is then reset instead of relying on what an earlier test left.
        Frames(client, 1);
        ChatPopup::hasUnreadMessage = false;
        // The name holds markup and the text a line break. The ticker must show the tags as plain
        // characters and turn the break into a space, so the message stays on one line.
        const base::Json line{{"playerId", "them"}, {"playerName", "<b>Them</b>"}, {"messageText", "two\nlines"}};
        chat->OnReceiveGlobalMessage(line, "them");
        EXPECT_FALSE(ChatPopup::hasUnreadMessage.Value());
        EXPECT_EQ(ticker->chatTypeLbl->Text(), "Global : ");
        EXPECT_EQ(ticker->chatMessageLbl->ReadableText(), "[<b>Them</b>] : two lines") << "shown as typed, on one line";
        // The payload claims to come from "me", while the separate sender argument says "them".
        // The stored line has to carry the sender, which also puts it on the left side of the chat
        // as somebody else's message.
        chat->OnReceivePartyMessage({{"playerId", "me"}, {"playerName", "Me"}, {"messageText", "hi"}}, "them");
        EXPECT_TRUE(ChatPopup::hasUnreadMessage.Value());
        EXPECT_TRUE(button->IsPulsing());
        EXPECT_EQ(ticker->chatTypeLbl->Text(), "Party : ");
        // The view adds lines at frame ends and not inside the call, so the list is only read
        // after some frames.
        Frames(client, 10);
        ASSERT_EQ(chat->partyChatView->chatList.size(), 1U);
        EXPECT_EQ(chat->partyChatView->chatList[0]->playerId, "them") << "the relay's sender, not the claimed one";
        ChatMessageItem& cell = *chat->partyChatView->sizeCalculateItem;
        (void)cell.SetData(*chat->partyChatView->chatList[0]);
        EXPECT_FALSE(cell.isRightSideView);
        // Opening the global chat clears the flag as well, although the unread line came from the
        // party.
        button->OpenGlobalChatPopup();
        EXPECT_FALSE(ChatPopup::hasUnreadMessage.Value());
        EXPECT_FALSE(button->IsPulsing());
        // A room invitation shows its join buttons; pressing one inside a room's lobby only refuses.
        const auto manager = Make<CustomRoomManager>("Rooms");
        manager->customRoomLobbyPopup = Make<CustomRoomLobbyPopup>("Lobby");
        manager->customRoomLobbyPopup->popup = Make<AnimPopup>("LobbyWindow");
        // An open lobby window is what counts as being in a room here; the current room code is
        // not set by this test.
        manager->customRoomLobbyPopup->popup->isOpen = true;
        ChatMessageDataCustomRoom invitation;
        invitation.playerId = "them";
        invitation.roomCode = "ROOM42";
        const auto item = Make<ChatMessageItem>("Cell");
        // Only the left button is wired: the invitation comes from "them", so it is laid out on
        // the left side.
        item->leftJoinBtn = Make<ui::Button>("Join");
        (void)item->SetData(invitation);
        EXPECT_TRUE(item->leftJoinBtn->Owner()->IsActiveSelf());
        Logged log;
        // The button stays visible inside a lobby; the refusal happens on the press, with a
        // message and without CUSTOM_ROOM_JOIN being sent.
        item->OnJoinRoom();
        EXPECT_TRUE(log.Has("Please exit the current room before joining another one."));
        EXPECT_FALSE(log.Has("CUSTOM_ROOM_JOIN"));
    });
}

// Covers the popup's map choice, its size options and the price labels, which depend on both the
// settings and the public or private choice. The shared map list is replaced for the test and put
// back at the end.
TEST(CustomRoomCreatePopup, MapsCycleOverTheAllowedOnesAndTheLabelsFollowTheSettings) {
    test::RunGameClient([](engine::Client& client) {
        auto& maps = GameData::intance().deathMatchMaps;
        // A copy to restore from. An assertion that returned early between here and the last line
        // would leave the short list behind for later tests.
        const auto kept = maps;
        maps.assign(3, DeathMatchMap{});
        maps[0].mapName = "A";
        maps[1].mapName = "B";
        maps[1].allowCustomRoom = false;
        maps[2].mapName = "C";
        // The two room types differ on purpose: a public room costs 50 coins, a private one costs
        // no coins but has two ads to watch, so each label shows which type it was built for.
        GameManager::settingJson({{"CustomRoom",
                                   {{"DeathMatchMaximumMemberInTeam", 4}, {"PublicCreatePriceInGoldCoins", 50},
                                    {"PrivateCreatePriceInGoldCoins", 0}, {"PrivateCreateAdsToWatch", 2}}}});
        const auto popup = Make<CustomRoomCreatePopup>("Create");
        popup->mapName = Make<ui::Label>("Map");
        popup->maxPlayerContent = SceneObject::Create("Sizes");
        (void)popup->maxPlayerContent->AddComponent<ui::ToggleGroup>();
        popup->maxPlayerOption = SceneObject::Create("SizeOption");
        (void)popup->maxPlayerOption->AddComponent<ui::Toggle>();
        popup->publicRoomToggle = Make<ui::Toggle>("Public");
        popup->createRoomButtonNormal_Lbl = Make<ui::Label>("CreateText");
        popup->createRoomButtonWithAds = Make<ui::Button>("Ads");
        popup->createRoomButtonWithAds_Lbl = Make<ui::Label>("AdsText");
        popup->createRoomButtonWithAdsTimer_Lbl = Make<ui::Label>("AdsTimer");
        Frames(client, 1);  // started: the options are built and the type toggle is watched
        // A maximum of 4 per team gives four options. The option object itself is not placed under
        // the content, so the count covers only what the popup built.
        EXPECT_EQ(popup->maxPlayerContent->GetTransform().Children().size(), 4U);
        EXPECT_EQ(popup->CRP_maxPlayer, 1);
        popup->OpenCreateRoomPopup();
        EXPECT_EQ(popup->mapName->Text(), "A");
        popup->OnNextBtn();
        EXPECT_EQ(popup->mapName->Text(), "A") << "B is skipped back to A";
        // Going back from the first map wraps around to the last one, index 2, which is allowed.
        popup->OnPreBtn();
        EXPECT_EQ(popup->mapName->Text(), "C");
        EXPECT_EQ(popup->createRoomButtonNormal_Lbl->Text(), "50" + std::string(GameManager::GoldCoinIcon));
        EXPECT_FALSE(popup->createRoomButtonWithAds->Owner()->IsActiveSelf());
        // Set while the public type is still chosen, so the following switch has a count to leave
        // out.
        CustomRoomCreatePopup::currentAdsWatched = 1;
        // The switch itself must refresh the labels, as the popup is not opened again. With a
        // private price of 0 the plain word "Create" replaces the amount.
        popup->publicRoomToggle->SetIsOn(false);
        EXPECT_EQ(popup->createRoomButtonNormal_Lbl->Text(), "Create");
        EXPECT_EQ(popup->createRoomButtonWithAds_Lbl->Text(), "0/2") << "ads watched toward the public price do not count";
        maps = kept;
    });
}

// Feeds the same lobby two records. In the first the client is the creator and the second team is
// empty; in the second another player has joined and owns the room. Reusing the lobby proves that
// an update also hides what the previous one had shown.
TEST(CustomRoomLobbyPopup, SeatsLockBeyondTheTeamSizeAndOnlyTheCreatorStartsAndRemoves) {
    test::RunGameClient([](engine::Client&) {
        GameManager::UserId("me");
        GameManager::settingJson({{"CustomRoom", {{"MaximumSpectators", 1}}}});
        const auto lobby = Make<CustomRoomLobbyPopup>("Lobby");
        lobby->startBtn = Make<ui::Button>("Start");
        lobby->team1JoinBtn = Make<ui::Button>("Join1");
        lobby->team1CountLbl = Make<ui::Label>("Count1");
        // Four seats per list are more than the team size of 2 and the spectator limit of 1, so
        // each list has seats that must be locked.
        for (auto* seats : {&lobby->team1Seats, &lobby->team2Seats, &lobby->spectatorSeats}) {
            for (int i = 0; i < 4; ++i) {
                const auto seat = Make<CustomRoomPlayerSeat>("Seat");
                seat->lockObject = SceneObject::Create("Lock");
                seat->playerObject = SceneObject::Create("Player");
                seat->removeBtn = Make<ui::Button>("Remove");
                seats->push_back(seat);
            }
        }
        // Team 0 fills the first list, team 1 the second, and -1 marks a spectator.
        const auto player = [](const std::string& id, int team) { return base::Json{{"UserId", id}, {"Name", id}, {"TeamId", team}}; };
        // Two spectators against a limit of 1: the second one sits beyond the limit and stays
        // unlocked, while the free third seat is locked.
        base::Json room{{"RoomCode", "A"}, {"MaxTeamPlayers", 2}, {"CreatorUserId", "me"},
                        {"Players", base::Json::array({player("me", 0), player("s1", -1), player("s2", -1)})}};
        lobby->UpdateData(room);
        // With a team size of 2, indices 0 and 1 are open and 2 and 3 are locked. Seat 1 is empty,
        // so being free does not lock it.
        EXPECT_FALSE(lobby->team1Seats[1]->lockObject->IsActiveSelf());
        EXPECT_TRUE(lobby->team1Seats[2]->lockObject->IsActiveSelf());
        EXPECT_TRUE(lobby->team1Seats[3]->lockObject->IsActiveSelf());
        EXPECT_TRUE(lobby->startBtn->Owner()->IsActiveSelf());
        // Visible and usable are separate rules: the creator sees the button, but it only reacts
        // once both teams have players.
        EXPECT_FALSE(lobby->startBtn->IsInteractable()) << "the second team is empty";
        EXPECT_FALSE(lobby->team1Seats[0]->removeBtn->Owner()->IsActiveSelf()) << "never on the own seat";
        EXPECT_TRUE(lobby->spectatorSeats[1]->removeBtn->Owner()->IsActiveSelf());
        EXPECT_FALSE(lobby->spectatorSeats[1]->lockObject->IsActiveSelf()) << "a seated spectator beyond the limit keeps its seat";
        EXPECT_TRUE(lobby->spectatorSeats[2]->lockObject->IsActiveSelf());
        EXPECT_FALSE(lobby->team1JoinBtn->Owner()->IsActiveSelf()) << "already in that team";
        EXPECT_EQ(lobby->team1CountLbl->Text(), "( 1/2 )");
        // Adding a player to the second team removes the earlier obstacle to starting, so the
        // hidden start button can only come from the change of creator.
        room["Players"].push_back(player("o", 1));
        room["CreatorUserId"] = "o";
        lobby->UpdateData(room);
        EXPECT_FALSE(lobby->startBtn->Owner()->IsActiveSelf()) << "only the creator starts";
        EXPECT_FALSE(lobby->spectatorSeats[1]->removeBtn->Owner()->IsActiveSelf()) << "only the creator removes";
    });
}

// Runs finished rooms through one board and checks the status text, the best player and the team
// scores, then sends a running room to see the result marks withdrawn.
TEST(CustomRoomScoreboardPopup, AFinishedBoardPicksItsBestPlayerAndTeamScores) {
    test::RunGameClient([](engine::Client&) {
        const auto board = Make<CustomRoomScoreboardPopup>("Board");
        board->roomStatusLbl = Make<ui::Label>("Status");
        board->team1ScoreLbl = Make<ui::Label>("Score1");
        board->team2ScoreLbl = Make<ui::Label>("Score2");
        board->team1WinObject = SceneObject::Create("Win1");
        board->team2WinObject = SceneObject::Create("Win2");
        const auto player = [](const std::string& id, int team, int kills, int deaths) {
            return base::Json{{"UserId", id}, {"Name", id}, {"TeamId", team}, {"EnemyKill", kills}, {"DeathCount", deaths}};
        };
        // The extra field is passed on as the record's Extra object; the two win fields become
        // WinType and WinTeamId, and the strings are the expected labels.
        struct Case {
            const char* what;
            base::Json extra;
            int winType, winTeam;
            const char* status;
            const char* mvp;
            const char* score1;
            const char* score2;
        };
        // "a1" and "b1" are level with 2 kills and 1 death. The draw is expected to pick "b1",
        // while a decided match picks the one from the winning team. Without server scores each
        // team's kills are summed: 2 + 0 and 2, both "02". With TeamScores the sent 3 and 1
        // replace those sums.
        for (const Case& c : std::vector<Case>{
                 {"a draw of equal best players", base::Json::object(), 1, 0, "Completed", "b1", "02", "02"},
                 {"a technical win of the second team", base::Json::object(), 2, 1, "Technical Win", "b1", "02", "02"},
                 {"the server's team scores", {{"TeamScores", {{"0", 3}, {"1", 1}}}}, 0, 0, "Completed", "a1", "03", "01"},
             }) {
            SCOPED_TRACE(c.what);
            const base::Json room{{"RoomCode", "A"}, {"GameMode", 1}, {"Status", 2}, {"WinType", c.winType}, {"WinTeamId", c.winTeam},
                                  {"Extra", c.extra},
                                  {"Players", base::Json::array({player("a1", 0, 2, 1), player("a2", 0, 0, 3), player("b1", 1, 2, 1),
                                                                 player("s", -1, 0, 0)})}};
            board->SetupData(room);
            // Four players, one of them with team -1, give three rows. The board is reused for
            // each case, so a steady count also shows that old rows do not pile up.
            EXPECT_EQ(board->teamScoreItems.size(), 3U) << "spectators get no row";
            EXPECT_EQ(board->roomStatusLbl->Text(), c.status);
            EXPECT_EQ(board->MvpUserId(), c.mvp);
            EXPECT_EQ(board->team1ScoreLbl->Text(), c.score1);
            EXPECT_EQ(board->team2ScoreLbl->Text(), c.score2);
        }
        // The last finished case had team 0 as winner, so the first team's mark must be taken back
        // when a running record follows.
        board->UpdateData({{"RoomCode", "A"}, {"Status", 1}, {"Players", base::Json::array()}});
        EXPECT_EQ(board->roomStatusLbl->Text(), "Match in Progress");
        EXPECT_FALSE(board->team1WinObject->IsActiveSelf());
    });
}

}  // namespace
}  // namespace game
