// The hub against the real server process: its start-up with the three ways an arrival ends,
// the party panel of a party of three formed over the server, the host's start from the online
// screen, and a story mission chosen on the level map and started.
#include "LinkPlayer.h"

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>
#include <game/core/LevelScript/GameData.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/home/HomeScene/LevelMenu/LevelMapItem.h>
#include <game/home/HomeScene/LevelMenu/LevelSelectionPopup.h>
#include <game/home/HomeScene/MultiplayerModePopup.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/QXSocketIOComponent.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>
#include <game/social/FriendsAndParty/Party/PartyPlayerUI.h>
#include <game/social/FriendsAndParty/Party/PartyUI.h>
#include <game/social/GameRequestPopup.h>

#include <base/Log.h>
#include <base/Text.h>
#include <engine/content/Scenes.h>
#include <engine/platform/Device.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <net/room/RoomClient.h>
#include <net/room/WebSocketTransport.h>
#include <netplay/Network.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

using engine::Ref;
using engine::SceneObject;
using game::GameManager;
using game::GeneralFunction;
using game::GameMode;
using game::HomeScene;
using game::MatchMatchingStatus;
using game::PartyUI;
using link_test::Await;
using link_test::Device;
using HubPlayer = link_test::Player;
using namespace std::chrono_literals;

/// Sends a socket request through the session and waits for its answer.
game::ServiceResponse Ask(Device& d, std::string_view event, const base::Json& payload) {
    // Filled by the callback while Pump runs frames. The optional tells "no answer yet" apart from
    // any answer, whatever its status code.
    std::optional<game::ServiceResponse> reply;
    GeneralFunction::intance->EmitSocketEvent(event, payload, [&reply](const game::ServiceResponse& r) { reply = r; });
    EXPECT_TRUE(d.Pump([&] { return reply.has_value(); }, 30s)) << event;
    // On a timeout the expectation above has already failed, and the caller gets a default
    // response instead of reading an empty optional.
    return reply.value_or(game::ServiceResponse());
}

/// Stores the mode in the party on the server, as the mode screens do before a start.
bool StoreMode(Device& d, GameMode mode) {
    // Set before the emit, because EmitUpdatePartyData is handed nothing but a callback and has to
    // find the mode in the game's own state.
    GameManager::currentGameMode(mode);
    bool stored = false;
    game::PartyManager::instance->EmitUpdatePartyData([&stored] { stored = true; });
    // False means the server's confirmation did not come in time. Callers assert on it, since a
    // start that follows would use a mode the party may not have.
    return d.Pump([&] { return stored; });
}

/// Presses a button of the hub (a path under its canvas) as a person would.
void Press(const std::string& name) {
    // The ASSERT macros return from this function alone, not from the caller. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so that a missing or disabled button also ends their own body.
    const Ref<SceneObject> canvas = engine::FindObject("HomeSceneCanvas");
    ASSERT_TRUE(canvas);
    const Ref<SceneObject> object = canvas->GetTransform().FindChild(name);
    ASSERT_TRUE(object) << name;
    const auto button = object->Get<ui::Button>();
    // Checked here because the press goes straight to the button object. A person could not press
    // one that is not interactable, so a test must not either.
    ASSERT_TRUE(button && button->Interactable()) << name << " is not a usable button";
    button->Press();
}

std::string Toast() { return link_test::ToastText(); }

// One server process and one network thread serve all the players of a test. GoogleTest makes a
// new fixture for each test, so parties, friends and queued requests don't carry over to the next
// one.
class HubProcess : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string overrides =
            R"({"DeathMatchTargetKill": 3, "DeathMatchTimeInSeconds": 90, "DeathMatchMaximumMembers": 5,)"
            R"( "DeathMatchBot": {"Status": false, "ArriveTimeInSeconds": 20, "TotalMembersInTeam": 2}})";
        // The request limits are raised because the party test repeats its invitations until they
        // are accepted, and several players sign in one after the other. With bots off and a late
        // partial match, a request for a five-member match can stay queued while the tests look at
        // it.
        ASSERT_TRUE(server_.Start({"--config", std::string(SF_SOURCE_DIR) + "/content/server/test-settings.json",
                                   "--partial-match-after", "600", "--settings-overrides", overrides,
                                   "--socket-requests-per-second", "1000", "--sign-in-requests-per-minute", "1000"}))
            << server_.Process().Output();
    }

    net::IoThread io_;
    e2e::ServerProcess server_;
};

TEST_F(HubProcess, AnArrivalRefreshesTheHeaderAndEndsInTheHubAQueuedActionOrTheNextMatch) {
    // The player is local to the test and its body captures by reference, so Join has to come
    // before the test returns. The other tests follow the same pattern.
    HubPlayer ann("Ann", server_, io_, link_test::ShippedScenes());
    ann.Run([&](Device& d) {
        const Ref<HomeScene> hub = HomeScene::instance;
        const auto session = GeneralFunction::intance;
        // A plain arrival: the header from the profile, the main panel open, the overlay gone.
        ASSERT_TRUE(d.Pump([&] { return hub->mainPopup->isOpen; }));
        EXPECT_EQ(hub->playerNameTxt->Text(), "Ann");
        // The expected texts come from the level table and not from fixed numbers. For a new
        // profile with a row that needs 500 XP, the header would read "0/500".
        const game::PlayerLevelXPInfo row = GameManager::currentXPLevelInfo();
        EXPECT_EQ(hub->xpNameTxt->Text(), row.levelName);
        EXPECT_EQ(hub->xpValueTxt->Text(), "0/" + std::to_string(row.totalRequiredXP));
        EXPECT_FLOAT_EQ(hub->xpSlider->model.MaxValue(), static_cast<float>(row.totalRequiredXP));
        EXPECT_EQ(hub->playerMineralTxt->Text(), "00");
        // Both conditions are needed: a popup can already count as closed while its closing
        // animation is still playing.
        EXPECT_TRUE(d.Pump([&] { return !session->loadingViewFull->isOpen && !session->loadingViewFull->isPlaying(); }));
        EXPECT_TRUE(session->lastLoginData.is_null()) << "the arrival drops the held login reply";
        EXPECT_EQ(PartyUI::instance->myPlayerObject->userId, GameManager::UserId());
        EXPECT_EQ(PartyUI::instance->myPlayerObject->nameLbl->ReadableText(), "Ann");

        // A queued action runs once instead of the chain, and closes nothing.
        hub->JoinUsPopup->Open();
        ASSERT_TRUE(d.Pump([&] { return hub->JoinUsPopup->isOpen; }));
        // Counts the runs instead of setting a flag, so that an action run twice on one arrival
        // shows up as 2.
        int ran = 0;
        HomeScene::homeSceneStartUpAction = [&ran] { ++ran; };
        // Each later arrival is what a profile reply ends in.
        session->RedirectToHomeScene();
        ASSERT_TRUE(d.Pump([&] { return ran == 1; }));
        // The extra half second gives a second run of the action time to happen before the count
        // is checked again.
        d.Frames(0.5);
        EXPECT_EQ(ran, 1);
        EXPECT_FALSE(HomeScene::homeSceneStartUpAction);
        EXPECT_TRUE(hub->JoinUsPopup->isOpen) << "no close-all on an arrival with a queued action";
        // Exactly one although the hub has now seen two arrivals: the first had no queued action
        // and so must not have logged this line.
        EXPECT_EQ(ann.Count("InvokeHomeSceneStartUpAction"), 1);

        // Without one the arrival closes every hub screen again.
        session->RedirectToHomeScene();
        // The popup left open by the previous step makes this visible. It closes now just because
        // no action is queued any more.
        ASSERT_TRUE(d.Pump([&] { return !hub->JoinUsPopup->isOpen; }));

        // The automatic start: no screen closes and the next match is asked for at once, in
        // the first lobby of the settings.
        hub->JoinUsPopup->Open();
        ASSERT_TRUE(d.Pump([&] { return hub->JoinUsPopup->isOpen; }));
        // The mode is stored on the server before the flag is set, so that the automatic request
        // below is made for a party already in death match.
        ASSERT_TRUE(StoreMode(d, GameMode::DeathMatch));
        GameManager::isAutoStartLevel = true;
        session->RedirectToHomeScene();
        ASSERT_TRUE(d.Pump([&] { return ann.Logged("Server Emit ON_MATCH_MATCHING_STATUS_CHANGE"); }, 30s));
        EXPECT_EQ(GameManager::currentMatchMatchingStatus, MatchMatchingStatus::Request);
        // The flag is used up by one arrival. If it stayed set, each return to the hub would ask
        // for another match.
        EXPECT_FALSE(GameManager::isAutoStartLevel);
        EXPECT_TRUE(hub->JoinUsPopup->isOpen);
        EXPECT_TRUE(ann.Logged("Client Emit REQUEST_GAME")) << "asked for a match";
        EXPECT_TRUE(ann.Logged("\"LobbyId\"")) << "with the first lobby of the settings";
        // Takes the request back so that the player does not leave the test while still queued.
        game::PartyManager::instance->EmitCancelRequestGame();
        // Either status ends the wait, because Canceled may already have given way to None by the
        // time a frame checks it.
        ASSERT_TRUE(d.Pump([] { return GameManager::currentMatchMatchingStatus == MatchMatchingStatus::Canceled ||
                                       GameManager::currentMatchMatchingStatus == MatchMatchingStatus::None; }, 30s));
    });
    ann.Join();
    // Read after Join, when the body has ended. It makes the test fail for a player that did not
    // sign in, even if its body had nothing to report.
    EXPECT_TRUE(ann.signedIn);
}

// Three players run at the same time, and each of their bodies checks its own hub. The atomics put
// their steps in order: friend requests, acceptances, invitations, joins one by one, panel checks,
// the host's start, and then the release of the members.
TEST_F(HubProcess, APartyOfThreeStandsOnEveryPanelAndOnlyTheHostStartsItsMatch) {
    HubPlayer ann("Ann", server_, io_, link_test::ShippedScenes());
    HubPlayer ben("Ben", server_, io_, link_test::ShippedScenes());
    HubPlayer cat("Cat", server_, io_, link_test::ShippedScenes());
    // A phase and not a count: 1 once both friend requests are sent, 2 once both invitations have
    // been accepted by the server with status 200.
    std::atomic<int> invited{0};
    // Number of members whose own game has taken over the joined party. Cat waits for it to reach
    // 1.
    std::atomic<int> joined{0};
    // Number of members that have checked their panel. The host waits for 2, because its start
    // changes what the members' screens show.
    std::atomic<int> checked{0};
    // Set when the host has finished its checks. It holds the members in their bodies until then,
    // so that none leaves during the start.
    std::atomic<bool> started{false};
    std::mutex mutex;
    // Written by Ann's body and read by the others, hence the mutex. Ann sets it before invited
    // becomes 1, so a member that has passed its first wait does not read it empty.
    std::string annId;

    // Three slots, the own one first, the others in the party's order; who sees which menu.
    const auto checkPanel = [&](const std::vector<std::string>& order, bool host) {
        const Ref<PartyUI> panel = PartyUI::instance;
        // Covers all five slots, not just the filled ones. With an order of three ids, slots 3 and
        // 4 must hold "-1", which marks an empty slot.
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(panel->playerObjectList[i]->userId, i < order.size() ? order[i] : "-1") << "slot " << i;
        }
        const auto shown = [](const Ref<ui::Button>& b) { return b->Owner()->IsActiveSelf(); };
        // Leaving is offered to a member and not to the host, while kicking and handing over the
        // host role are the reverse.
        EXPECT_EQ(shown(panel->myPlayerObject->leaveBtn), !host);
        // Starts at 1 because slot 0 is the player itself, and ends before 3 because the party has
        // three members.
        for (std::size_t i = 1; i < 3; ++i) {
            EXPECT_EQ(shown(panel->playerObjectList[i]->kickBtn), host) << "slot " << i;
            EXPECT_EQ(shown(panel->playerObjectList[i]->hostBtn), host) << "slot " << i;
        }
        // The play button stays on screen for everyone, so whether it can be pressed is what tells
        // host and member apart.
        EXPECT_EQ(engine::FindObject("HomeSceneCanvas")->GetTransform().FindChild("MainPanel/PlayButton")->Get<ui::Button>()->Interactable(), host);
    };

    // Builds the body that Ben and Cat share. friendName is copied because the returned lambda
    // outlives this call. The rest is held by reference to objects of the test, which last until
    // the Joins.
    const auto member = [&](HubPlayer& self, const std::string& friendName) {
        return [&, friendName](Device& d) {
            ASSERT_TRUE(Await([&] { return invited.load() >= 1; }));
            std::string host;
            {
                // The lock is held just long enough to copy the id, and not across the waits that
                // follow.
                std::lock_guard lock(mutex);
                host = annId;
            }
            // The host's friend request, accepted; then its invitation, accepted.
            ASSERT_TRUE(d.Pump([&] { return self.Logged("FriendRequests\":[{"); }, 30s)) << friendName;
            // Friendship has to be accepted first: the host's invitations are refused until then,
            // and it keeps repeating them.
            EXPECT_EQ(Ask(d, "RESPONSE_FRIEND_REQUEST", base::Json{{"RequesterUserId", host}, {"IsRequestAccepted", true}}).StatusCode(), 200);
            ASSERT_TRUE(Await([&] { return invited.load() >= 2; }));
            // One at a time, so the party's order is the join order.
            ASSERT_TRUE(Await([&] { return joined.load() >= (friendName == "Ben" ? 0 : 1); }));
            const game::ServiceResponse reply = Ask(d, "JOIN_PARTY", base::Json{{"PartyHostUserId", host}});
            ASSERT_EQ(reply.StatusCode(), 200) << reply.Message();
            // The friends screen hands the joined party to the party manager.
            game::SocketEvent party{"JOIN_PARTY", reply.Content()};
            // The reply came to a request of the test, so the party manager has not seen it.
            // Passing it on by hand puts the party into this player's game state.
            game::PartyManager::instance->OnPartyUpdateData(party);
            // Counted after the party was taken over. Ben's threshold is 0, so he joins at once.
            // Cat's is 1, so she comes after this line has run for Ben, which gives the order Ann,
            // Ben, Cat.
            ++joined;
            // Ben joins a party of two and gets past this when the server's update about Cat
            // arrives. For Cat the party can be complete at once.
            ASSERT_TRUE(d.Pump([] { return GameManager::PartyPlayersJson().size() == 3; }, 30s));
            d.Frames(0.2);
            // The own slot comes first on every panel, so the expected orders differ: Ben sees
            // Ben, Ann, Cat, and Cat sees Cat, Ann, Ben.
            const std::string other = friendName == "Ben" ? cat.userId : ben.userId;
            checkPanel({GameManager::UserId(), host, other}, false);
            ++checked;
            // The host's start takes the whole party into the queue.
            ASSERT_TRUE(d.Pump([&] { return self.Logged("Server Emit ON_MATCH_MATCHING_STATUS_CHANGE"); }, 60s));
            // The member pressed nothing. Its status changed because of the server's message about
            // the host's start.
            EXPECT_EQ(GameManager::currentMatchMatchingStatus, MatchMatchingStatus::Request);
            ASSERT_TRUE(d.Pump([] { return game::GameRequestPopup::instance->gameRequestPopup->isOpen; }));
            ASSERT_TRUE(Await([&] { return started.load(); }));
        };
    };

    ann.Run([&](Device& d) {
        {
            std::lock_guard lock(mutex);
            annId = GameManager::UserId();
        }
        // The ids of the other two are read right after this, so both sign-ins must be finished.
        // The long limit allows for two more players starting up.
        ASSERT_TRUE(Await([&] { return ben.signedIn && cat.signedIn; }, 120s));
        for (const std::string& id : {ben.userId, cat.userId}) {
            EXPECT_EQ(Ask(d, "SEND_FRIEND_REQUEST", base::Json{{"RequesteeUserId", id}}).StatusCode(), 200);
        }
        // Set after both requests were sent, so that neither member starts looking for a request
        // before it is there.
        invited = 1;
        // Invitations go to accepted friends only: wait for both acceptances.
        for (const std::string& id : {ben.userId, cat.userId}) {
            // Declared outside the predicate so that the last refusal's message can be printed if
            // the wait times out.
            game::ServiceResponse reply;
            ASSERT_TRUE(d.Pump([&] {
                // Each check sends the invitation again and then runs half a second of frames
                // itself. That spaces the attempts and keeps the game responsive in between.
                reply = Ask(d, "INVITE_FRIEND_TO_PARTY", base::Json{{"InviteeUserId", id}});
                if (reply.StatusCode() == 200) return true;
                d.Frames(0.5);
                return false;
            }, 60s)) << reply.Message();
        }
        // Releases the members to join. Set any earlier, a member could ask to join a party that
        // it has not been invited to.
        invited = 2;
        ASSERT_TRUE(d.Pump([] { return GameManager::PartyPlayersJson().size() == 3; }, 60s));
        d.Frames(0.2);
        // The host's own slot comes first here too, and the other two follow in the order in which
        // they joined.
        checkPanel({GameManager::UserId(), ben.userId, cat.userId}, true);
        ASSERT_TRUE(Await([&] { return checked.load() >= 2; }));

        // The host starts from the online screen: the choice goes to the party, then the request.
        GameManager::currentXPLevelNo = 2;  // the online modes open from level 2 on
        // The level was changed directly in the game state, so the panel has to be refreshed
        // before the online button follows it.
        PartyUI::instance->UpdateUI();
        ASSERT_NO_FATAL_FAILURE(Press("MainPanel/OnlineButton"));
        const auto online = game::MultiplayerModePopup::intance;
        ASSERT_TRUE(d.Pump([&] { return online->mapSelectionPopup->isOpen; }));
        EXPECT_EQ(online->mapItems.size(), game::GameData::intance().deathMatchMaps.size());
        // The second map and not the first, so that an index left at 0 would fail the check on
        // DeathMatchMapIndex below.
        online->mapItems[1]->toggle->SetIsOn(true);
        ASSERT_NO_FATAL_FAILURE(Press("OnlineScreen/MapSelectionPopup/StartButton"));
        ASSERT_TRUE(d.Pump([&] { return ann.Logged("Server Emit ON_MATCH_MATCHING_STATUS_CHANGE"); }, 60s));
        EXPECT_EQ(GameManager::currentMatchMatchingStatus, MatchMatchingStatus::Request);
        EXPECT_EQ(GameManager::DeathMatchMapIndex, 1);
        EXPECT_TRUE(ann.Logged("Client Emit UPDATE_PARTY_DATA"));
        EXPECT_TRUE(ann.Logged("Client Emit REQUEST_GAME"));
        // Gives both members time to receive the start and check their status and popup before the
        // cancel changes them.
        d.Frames(2);
        started = true;
        game::PartyManager::instance->EmitCancelRequestGame();
        d.Frames(1);
    });
    // Ben and Cat start after Ann's body is already running. Their order does not matter, since
    // each body waits for the step it depends on.
    ben.Run(member(ben, "Ben"));
    cat.Run(member(cat, "Cat"));
    // All three have to be joined before the test returns, because their bodies use the atomics,
    // the mutex and each other's player objects by reference.
    ann.Join();
    ben.Join();
    cat.Join();
    EXPECT_TRUE(ann.signedIn && ben.signedIn && cat.signedIn);
}

TEST_F(HubProcess, AStoryMissionChosenOnTheMapIsTheOneThatStarts) {
    HubPlayer ann("Ann", server_, io_, link_test::ShippedScenes());
    ann.Run([&](Device& d) {
        const auto map = game::LevelSelectionPopup::instance;
        ASSERT_TRUE(map);
        // One map item per story level. The test relies on this below, where a single index is
        // used for both lists.
        ASSERT_EQ(map->levelItems.size(), game::GameData::intance().humanLevels.size());
        ASSERT_NO_FATAL_FAILURE(Press("MainPanel/MissionsButton"));
        ASSERT_TRUE(d.Pump([&] { return map->popup->isOpen && !HomeScene::instance->mainPopup->isOpen; }));
        EXPECT_TRUE(ann.Logged("DashBoard_MissonButton_Clicked"));
        // The first story level after the tutorial, unlocked by the server's profile.
        const int unlocked = GameManager::StoryModeHumanUnlockLevelIndex;
        // The unlocked index comes from the profile and is not fixed here, so the test still picks
        // an open level if the server's starting profile changes.
        const auto item = map->levelItems[static_cast<std::size_t>(unlocked)];
        ASSERT_TRUE(item->button->Interactable());
        item->button->Press();
        // Checked without running frames: the press itself must set the chosen index.
        EXPECT_EQ(GameManager::StoryModeHumanLevelIndex, unlocked);
        EXPECT_FALSE(ann.Logged("Client Emit UPDATE_PARTY_DATA")) << "choosing sends nothing";
        ASSERT_NO_FATAL_FAILURE(Press("MissionScreen/LevelSelectionPopup/StartButton"));
        // Two statuses are accepted because the match may move from Setup to Starting between two
        // checks.
        ASSERT_TRUE(d.Pump([] { return GameManager::currentMatchMatchingStatus == MatchMatchingStatus::Setup ||
                                       GameManager::currentMatchMatchingStatus == MatchMatchingStatus::Starting; }, 60s));
        EXPECT_TRUE(ann.Logged("\"CurrentGameMode\":0"));
        EXPECT_EQ(GameManager::currentGameMode(), GameMode::StoryMode);
        // Checked again after the server's set-up, which could have replaced the index chosen on
        // the map.
        EXPECT_EQ(GameManager::StoryModeHumanLevelIndex, unlocked) << "the server set up the chosen level";
        const std::string scene = game::GameData::intance().humanLevels[static_cast<std::size_t>(unlocked)]->levelScene;
        // Active is tested first because there may be no active scene while one is being replaced
        // by another.
        EXPECT_TRUE(d.Pump([&] { return engine::Scenes::Active() && engine::Scenes::Active()->Name() == scene; }, 60s))
            << "the chosen level's scene loads";
    });
    ann.Join();
    EXPECT_TRUE(ann.signedIn);
}

TEST_F(HubProcess, StartsThePartyRulesRefuseSendNothingAndSayWhy) {
    HubPlayer ann("Ann", server_, io_, link_test::ShippedScenes());
    ann.Run([&](Device& d) {
        const Ref<PartyUI> panel = PartyUI::instance;
        // Tries a start and expects a refusal. It compares the number of requests before and
        // after, so a request sent in spite of the toast is noticed. The 0.3 seconds of frames
        // give such a request time to appear in the log.
        const auto refused = [&](const std::string& toast) {
            const int before = ann.Count("Client Emit REQUEST_GAME");
            panel->OnStartGame();
            d.Frames(0.3);
            EXPECT_EQ(Toast(), toast);
            EXPECT_EQ(ann.Count("Client Emit REQUEST_GAME"), before) << toast;
        };
        // This party exists only in the game's local state. That is enough, because a refused
        // start must be decided before anything goes to the server.
        const base::Json own{{"UserId", GameManager::UserId()}, {"Name", "Ann"}, {"PartyStatus", 0}};
        const base::Json playing{{"UserId", "X"}, {"Name", "Zed"}, {"PartyStatus", 1}};
        GameManager::PartyPlayersJson(base::Json::array({own, playing}));
        // With Zed's PartyStatus at 1 and a mode that allows parties, the member who is still in a
        // match is the reason for the refusal.
        GameManager::currentGameMode(GameMode::DeathMatch);
        refused("Please wait for Zed is in game");
        // In story mode the member's match does not matter; the party's size does.
        GameManager::currentGameMode(GameMode::StoryMode);
        refused("you can't play story mode with party friends.");
        // Party and mode are the same as before, so the new text shows that the tutorial rule is
        // applied ahead of the one about story mode.
        GameManager::isTutorialOn = true;
        refused("Level 1 is Tutorial, you can't play with party friends.");
        // Has to be cleared, or the tutorial flag would still be set for the controller part
        // below.
        GameManager::isTutorialOn = false;

        // A game controller: the first press shows the notice, the second stores its toggle and starts.
        GameManager::PartyPlayersJson(base::Json::array({own}));
        // With just the own player left in the list, none of the party rules above applies, and
        // the controller notice is all that can hold the start back.
        ASSERT_TRUE(StoreMode(d, GameMode::DeathMatch));
        // A joystick name in the list is how the game sees a connected controller, so no hardware
        // is needed.
        engine::Device::SetJoystickNames({"Pad"});
        panel->OnStartGame();
        ASSERT_TRUE(d.Pump([&] { return panel->controllerPopup->isOpen; }));
        // The log covers the whole test, so this also confirms that none of the three refused
        // starts sent a request.
        EXPECT_FALSE(ann.Logged("Client Emit REQUEST_GAME"));
        // The toggle is set while the notice is open. The second start then has to store the
        // choice, close the notice and send the request, which the next checks follow.
        panel->controllerToggle->SetIsOn(true);
        panel->OnStartGame();
        ASSERT_TRUE(d.Pump([&] { return ann.Logged("Server Emit ON_MATCH_MATCHING_STATUS_CHANGE"); }, 30s));
        EXPECT_TRUE(GameManager::notShowControllerInfoNextTime());
        EXPECT_TRUE(d.Pump([&] { return !panel->controllerPopup->isOpen; }));
        // Takes the request back, and the second of frames lets the cancel go out before the
        // player's body ends.
        game::PartyManager::instance->EmitCancelRequestGame();
        d.Frames(1);
    });
    ann.Join();
    EXPECT_TRUE(ann.signedIn);
}

}  // namespace
