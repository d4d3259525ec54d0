// Friends, chat and custom rooms between several game clients on the real server process: a
// friend found, requested, accepted and invited into the party; global, party and room chat
// with the stamped sender and the unread pulse; a custom room created, listed, joined by code,
// seats switched, a player kicked, its match played to the end and its score board shown.
#include "LinkPlayer.h"

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/hud/LevelUI.h>
#include <game/hud/ScoreBoardItem.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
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
#include <game/social/CustomRoom/CustomRoomTexts.h>
#include <game/social/FriendsAndParty/Friends/FindFriendItem.h>
#include <game/social/FriendsAndParty/Friends/FriendInviteItem.h>
#include <game/social/FriendsAndParty/Friends/FriendListItem.h>
#include <game/social/FriendsAndParty/Friends/FriendRequestItem.h>
#include <game/social/FriendsAndParty/Friends/FriendsListUIManager.h>
#include <game/social/FriendsAndParty/Friends/FriendsManager.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>
#include <game/server/ServerManager/WebSeviceData.h>
#include <game/social/SocialUi.h>

#include <engine/content/Scenes.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <future>
#include <queue>

namespace {

using engine::Ref;
using engine::SceneObject;
using game::GameManager;
using link_test::Device;
using link_test::Player;
using namespace std::chrono_literals;

/// The hub's social screens as this test drives them: the friends panel, the chat window with
/// its button and ticker, and the custom room manager with its popups, made from data alone.
struct Screens {
    // Filled by MakeScreens on the player's device thread. Read or change what these point to from
    // there as well, inside Do or Until.
    Ref<game::FriendsListUIManager> friends;
    Ref<game::ChatPopup> chat;
    Ref<game::ChatButton> chatButton;
    Ref<game::LastChatMessageDisplay> ticker;
    Ref<game::CustomRoomManager> rooms;
};

// Gives each popup a scene object of its own, so opening or closing one leaves the others as they
// are.
Ref<game::AnimPopup> PopupOn(const std::string& name) { return SceneObject::Create(name)->AddComponent<game::AnimPopup>(); }

// Makes a new object for each component, even where names repeat, as with the seats of the lobby.
template <typename T>
Ref<T> Make(const std::string& name) {
    return SceneObject::Create(name)->AddComponent<T>();
}

Ref<ui::TextField> Field(const std::string& name) { return Make<ui::TextField>(name); }

// Builds the widgets and links them by hand, in the fields where the game code looks for them. It
// must run on a device thread, after the scene that is to hold them has loaded. A scene change
// takes the objects away, so the custom room test calls it again once the match is over.
Screens MakeScreens() {
    Screens s;
    s.friends = Make<game::FriendsListUIManager>("Friends");
    s.friends->fullListPopup = PopupOn("FullList");
    s.friends->findFriendInput = Field("FindFriendInput");
    s.friends->messageCountLbl = Make<ui::Label>("Badge");
    // Four kinds of rows have parents of their own, and the friends appear twice, in a full and in
    // a short list.
    s.friends->friendListContent = SceneObject::Create("FullRows");
    s.friends->friendListSmallContent = SceneObject::Create("ShortRows");
    s.friends->invitaionListContent = SceneObject::Create("Invitations");
    s.friends->friendRequestContent = SceneObject::Create("Requests");
    s.friends->findFriendContent = SceneObject::Create("Found");

    s.chat = Make<game::ChatPopup>("Chat");
    s.chat->popup = PopupOn("ChatWindow");
    // Two views keep the global and the party lines apart, so a test can tell by the list where a
    // line has arrived.
    s.chat->globalChatView = Make<game::ChatViewManager>("GlobalView");
    s.chat->partyChatView = Make<game::ChatViewManager>("PartyView");
    s.chat->globalChatToggle = Make<ui::Toggle>("GlobalTab");
    s.chat->partyChatToggle = Make<ui::Toggle>("PartyTab");
    s.chat->sendMessageInput = Field("ChatInput");
    s.chatButton = Make<game::ChatButton>("ChatButton");
    s.ticker = Make<game::LastChatMessageDisplay>("Ticker");
    s.ticker->uiObject = SceneObject::Create("TickerLine");
    s.ticker->chatTypeLbl = Make<ui::Label>("TickerType");
    s.ticker->chatMessageLbl = Make<ui::Label>("TickerText");

    s.rooms = Make<game::CustomRoomManager>("CustomRooms");
    s.rooms->listingPopup = PopupOn("Listing");
    s.rooms->JoinRoomPopup = PopupOn("JoinByCode");
    s.rooms->LP_roomCode_popup = Field("RoomCode");
    const auto create = Make<game::CustomRoomCreatePopup>("Create");
    create->createRoomPopup = PopupOn("CreateWindow");
    create->roomName = Field("RoomName");
    s.rooms->customRoomCreatePopup = create;
    const auto lobby = Make<game::CustomRoomLobbyPopup>("Lobby");
    lobby->popup = PopupOn("LobbyWindow");
    lobby->startBtn = Make<ui::Button>("Start");
    // Loops over pointers to the lobby's own lists, so push_back fills those and not copies. Two
    // seats in each of three lists make six, enough for the two spectators and one team member the
    // lobby starts with.
    for (auto* seats : {&lobby->team1Seats, &lobby->team2Seats, &lobby->spectatorSeats}) {
        for (int i = 0; i < 2; ++i) {
            const auto seat = Make<game::CustomRoomPlayerSeat>("Seat");
            seat->playerObject = SceneObject::Create("Player");
            seat->lockObject = SceneObject::Create("Lock");
            seat->removeBtn = Make<ui::Button>("Remove");
            seats->push_back(seat);
        }
    }
    s.rooms->customRoomLobbyPopup = lobby;
    const auto board = Make<game::CustomRoomScoreboardPopup>("Board");
    board->popup = PopupOn("BoardWindow");
    board->roomStatusLbl = Make<ui::Label>("BoardStatus");
    board->team1ScoreLbl = Make<ui::Label>("Team1Score");
    board->team2ScoreLbl = Make<ui::Label>("Team2Score");
    board->team1Content = SceneObject::Create("Team1Rows");
    board->team2Content = SceneObject::Create("Team2Rows");
    s.rooms->customRoomScoreboardPopup = board;
    return s;
}

/// A player whose device thread runs the jobs the test hands it, pumping frames in between, so
/// one test body can step several players in turn.
class Driven {
public:
    // The server and the threads are borrowed: both belong to the fixture and outlive the players,
    // which are locals of a test.
    Driven(std::string name, const e2e::ServerProcess& server, net::IoThread& io) : player_(std::move(name), server, io, link_test::ShippedScenes()) {}
    // Also reached when a failed assertion leaves the test early. The device loop uses this
    // object, so it has to end before the members go.
    ~Driven() { Stop(); }

    // Starts the device loop and returns once it takes jobs. A fatal failure leaves just this
    // method, so call it inside ASSERT_NO_FATAL_FAILURE, or the test would go on with a player who
    // takes none.
    void Start() {
        player_.Run([this](Device& d) {
            // The room service's lobby, which parties are formed in: connected once the settings
            // named the app.
            bool connecting = false;
            // The condition below is asked again and again while frames run. These two flags live
            // outside it, so the connection is asked for once and the lobby until one request is
            // accepted.
            bool joining = false;
            inLobby_ = d.Pump([&] {
                auto* room = netplay::Network::Room();
                if (!room) return false;
                if (!room->IsConnectedAndReady()) {
                    // The app id comes with the settings. Until it is there the condition just
                    // answers false and is asked again later.
                    if (!connecting && !game::MyRealtimeManager::AppId().empty()) {
                        game::MyRealtimeManager::ConnectToRoomService("eu");
                        connecting = true;
                    }
                    return false;
                }
                // JoinLobby may turn the request down, so it is repeated until it returns true.
                // After that only the arrival is awaited.
                if (!joining) joining = room->JoinLobby();
                return room->InLobby();
            }, 60s);
            // Built even if the lobby was not reached; Start reports that from inLobby_. The
            // screens are made before ready_ is set, so the test's thread finds them complete once
            // it sees the flag.
            screens = MakeScreens();
            d.Frames(0.1);
            ready_ = true;
            // Runs what is queued, then pumps frames for up to 50 ms or until a job or the stop
            // arrives. The game therefore keeps running between the steps of the test.
            while (!stop_) {
                RunJobs(d);
                d.Pump([this] { return stop_ || HasJobs(); }, 50ms);
            }
        });
        // Watching done too ends the wait as soon as the player's run is over, instead of after
        // the full 120 seconds.
        ASSERT_TRUE(link_test::Await([this] { return ready_ || player_.done; }, 120s)) << "sign-in";
        ASSERT_TRUE(ready_) << "the player did not sign in";
        ASSERT_TRUE(inLobby_) << "the room service's lobby was not reached";
    }
    void Stop() {
        // Set before Join, which would otherwise wait for a loop that has no other way out. A job
        // already running is finished first.
        stop_ = true;
        player_.Join();
    }

    /// Runs `job` on the device thread and waits for it.
    void Do(std::function<void(Device&)> job) {
        // std::function needs something it can copy and a packaged_task can only be moved, so the
        // queue holds a shared pointer to it. device_ is read when the job runs, after RunJobs has
        // set it.
        auto task = std::make_shared<std::packaged_task<void()>>([this, job] { job(*device_); });
        auto done = task->get_future();
        {
            // Held for the push alone. Waiting below with the lock still held would keep RunJobs
            // from taking the job, and neither thread could go on.
            std::lock_guard lock(mutex_);
            jobs_.push([task] { (*task)(); });
        }
        // The caller stands still until the job has ended, so a job may use the caller's locals by
        // reference. Call Do between Start and Stop only, as the device loop is what empties the
        // queue, and not from inside a job, which would wait for itself.
        done.wait();
    }
    /// Asks `check` on the device thread until it holds or `limit` passes.
    bool Until(const std::function<bool()>& check, std::chrono::seconds limit = 30s) {
        // The limit is looked at between checks, so one slow check can run past it. A check should
        // read state or be harmless to repeat, because it may run many times.
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            bool holds = false;
            // The check runs between frames on the device thread, so it can read game state
            // directly. The result is there when Do returns.
            Do([&](Device&) { holds = check(); });
            if (holds) return true;
            // Only the test's thread sleeps; the player's frames go on meanwhile.
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    /// A request answered on the device thread: its reply.
    game::ServiceResponse Ask(const std::string& event, const base::Json& payload) {
        std::optional<game::ServiceResponse> reply;
        // Do returns when the request has been sent, not when it is answered. The callback runs in
        // a later frame, which is why Until polls for the reply.
        Do([&](Device&) {
            game::GeneralFunction::intance->EmitSocketEvent(event, payload,
                                                            [&reply](const game::ServiceResponse& r) { reply = r; });
        });
        EXPECT_TRUE(Until([&] { return reply.has_value(); })) << event;
        // Without a reply the failure has been reported already, and the caller gets a default
        // response to compare its status code with.
        return reply.value_or(game::ServiceResponse());
    }

    const std::string& Id() const { return player_.userId; }
    bool Logged(const std::string& text) { return player_.Logged(text); }

    // Set before Start returns and replaced after a match. The objects belong to the device's
    // scene, so go through Do to use them.
    Screens screens;

private:
    // Called from the device loop while the test's thread may be pushing, hence the lock.
    bool HasJobs() {
        std::lock_guard lock(mutex_);
        return !jobs_.empty();
    }
    void RunJobs(Device& d) {
        // Stored for the jobs, which are queued without knowing the device. It points to the
        // argument of Run and holds while the loop runs.
        device_ = &d;
        while (true) {
            std::function<void()> job;
            {
                // The lock covers taking the job out and is released before it runs, so a long job
                // does not hold up a push. Jobs run in the order they were queued.
                std::lock_guard lock(mutex_);
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop();
            }
            job();
        }
    }

    Player player_;
    // These three flags are shared by the test's thread and the device thread, so they are atomic.
    // mutex_ guards the queue alone.
    std::atomic<bool> ready_{false};
    std::atomic<bool> inLobby_{false};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::queue<std::function<void()>> jobs_;
    // Written and read on the device thread, so it needs no lock.
    Device* device_ = nullptr;
};

// Gives each test a new server, so friendships, parties and rooms of one test are not seen by the
// next. The players are made in the test bodies, because their number differs.
class SocialProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // The socket limit is raised because a test sends many requests in quick succession. The
        // limit on guessing room codes is a separate one and still applies.
        ASSERT_TRUE(server_.Start({"--config", std::string(SF_SOURCE_DIR) + "/content/server/test-settings.json",
                                   "--partial-match-after", "1", "--socket-requests-per-second", "1000"}))
            << server_.Process().Output();
    }

    // Comes before the server and so outlives it; the players, locals of a test, are gone before
    // both.
    net::IoThread io_;
    e2e::ServerProcess server_;
};

// Takes a friendship from search to party, one side at a time. After each action the test waits on
// the other player's screens or data, so every step shows that the server has passed it on.
TEST_F(SocialProcess, AFriendIsFoundRequestedAcceptedListedAndInvitedIntoTheParty) {
    Driven ann("Annabel", server_, io_), ben("Benedict", server_, io_);
    ASSERT_NO_FATAL_FAILURE(ann.Start());
    ASSERT_NO_FATAL_FAILURE(ben.Start());

    // The search finds by name and shows nothing that signs anyone in or reaches them elsewhere.
    const game::ServiceResponse found = ann.Ask("FIND_FRIENDS", base::Json{{"Search", {{"Name", "enedi"}}}});
    ASSERT_EQ(found.StatusCode(), 200) << found.Message();
    const base::Json& results = base::json::GetArray(found.Content(), "Friends");
    ASSERT_EQ(results.size(), 1U);
    for (const char* key : {"DeviceId", "Email", "LoginToken", "Password", "NotificationId"}) {
        EXPECT_FALSE(base::json::Has(results[0], key)) << key;
    }
    EXPECT_EQ(base::json::GetValueText(results[0], "SocialId"), "") << "a guest's social id is its device id";

    // Blanks search nothing; a name shows its row a second later with the request button.
    ann.Do([](Device&) {
        const auto panel = game::FriendsListUIManager::instance;
        panel->findFriendInput->SetText("   ");
        panel->OnFindFriend();
        EXPECT_FALSE(panel->isShowFindFriend());
        panel->findFriendInput->SetText("Benedict");
        panel->OnFindFriend();
        // True at once, before a reply can have come, while the row itself is awaited below.
        EXPECT_TRUE(panel->isFindingFriend());
    });
    ASSERT_TRUE(ann.Until([] { return !game::FriendsListUIManager::instance->findFriendItemList.empty(); }));
    ann.Do([&](Device&) {
        const auto row = game::FriendsListUIManager::instance->findFriendItemList[0];
        EXPECT_EQ(row->userId, ben.Id());
        // Not asked yet, so None; it turns to Requested after the button, once the change has
        // reached the row.
        EXPECT_EQ(row->friendStatus, game::FriendStatus::None);
        row->OnRequestSendBtn();
    });
    ASSERT_TRUE(ann.Until([] {
        return game::FriendsListUIManager::instance->findFriendItemList[0]->friendStatus == game::FriendStatus::Requested;
    }));

    // The request reaches Ben's panel with the profile push; accepting it fetches the friend list.
    ASSERT_TRUE(ben.Until([] { return game::FriendsListUIManager::instance->friendRequestList.size() == 1; }));
    ben.Do([&](Device&) {
        const auto panel = game::FriendsListUIManager::instance;
        // The badge shows two digits, so one request reads "01".
        EXPECT_EQ(panel->messageCountLbl->Text(), "01");
        EXPECT_EQ(panel->friendRequestList[0]->userId, ann.Id());
        panel->friendRequestList[0]->OnAcceptBtn();
    });
    // Looks at the data fetched from the server and not at the rows, so accepting is known to have
    // led to a new friend list.
    ASSERT_TRUE(ben.Until([&] {
        const auto& friends = game::FriendsManager::instance->friendJson;
        return friends.is_array() && friends.size() == 1 && base::json::GetValueText(friends[0], "UserId") == ann.Id();
    }));
    ben.Do([](Device&) {
        const auto panel = game::FriendsListUIManager::instance;
        EXPECT_TRUE(panel->friendRequestList.empty());
        EXPECT_FALSE(panel->isRefreshingList()) << "the friend-list reply ends the refreshing state";
        EXPECT_EQ(panel->messageCount, 0);
    });

    // Ann's full list shows Ben online in the lobby with the invite button; the invitation joins him.
    ann.Do([](Device&) { game::FriendsListUIManager::instance->OpenFriendList(); });
    ASSERT_TRUE(ann.Until([] { return game::FriendsListUIManager::instance->friendItemsList.size() == 1; }));
    ann.Do([&](Device&) {
        const auto row = game::FriendsListUIManager::instance->friendItemsList[0];
        EXPECT_EQ(row->userId, ben.Id());
        EXPECT_EQ(row->playerStatus, game::PlayerStatus::Online);
        EXPECT_TRUE(row->CanInvite());
        // The same friend must be in the short list too, which is filled along with the full one.
        EXPECT_EQ(game::FriendsListUIManager::instance->friendItemSmallList.size(), 1U);
        row->OnInviteBtn();
    });
    ASSERT_TRUE(ann.Logged("Invitation sent.") || ann.Until([&] { return ann.Logged("Invitation sent."); }));
    // The invitation reaches Ben without any request from him; his panel fills while the frames
    // run.
    ASSERT_TRUE(ben.Until([] { return game::FriendsListUIManager::instance->invitaionItemList.size() == 1; }));
    ben.Do([&](Device&) {
        const auto invitation = game::FriendsListUIManager::instance->invitaionItemList[0];
        EXPECT_EQ(invitation->partyHostUserId, ann.Id());
        invitation->OnAcceptBtn();
    });
    // Waits for Ben's own record of the host before looking at the list, from which the accepted
    // invitation must be gone.
    ASSERT_TRUE(ben.Until([&] { return GameManager::PartyHostUserId() == ann.Id(); }));
    ben.Do([](Device&) { EXPECT_TRUE(game::FriendsListUIManager::instance->invitaionItemList.empty()); });
    // The host counts as a party member, so Ann's copy holds two entries: herself and Ben.
    ASSERT_TRUE(ann.Until([] { return GameManager::PartyPlayersJson().size() == 2; }));
}

// Needs three players: one to write, one who shares the party and one outside it, who must not get
// the party line. The global part comes first, while nobody is in a party.
TEST_F(SocialProcess, ChatLinesCarryTheStampedSenderAndPartyLinesPulseUntilRead) {
    Driven ann("Annabel", server_, io_), ben("Benedict", server_, io_), cid("Cidalia", server_, io_);
    ASSERT_NO_FATAL_FAILURE(ann.Start());
    ASSERT_NO_FATAL_FAILURE(ben.Start());
    ASSERT_NO_FATAL_FAILURE(cid.Start());
    // The popup found here is that of the device whose thread makes the call, so use this inside
    // Do or Until. It returns a copy of the list.
    const auto globalLines = [] { return game::ChatPopup::intance->globalChatView->chatList; };

    // A global line reaches all three, the sender's own drawn on its right.
    ann.Do([](Device&) {
        // Blanks must not be sent. If they were, the lists below would come to hold two lines
        // instead of one.
        game::ChatPopup::intance->sendMessageInput->SetText("   ");
        game::ChatPopup::intance->SendChatMessage();
        game::ChatPopup::intance->sendMessageInput->SetText("hello <b>all</b>");
        game::ChatPopup::intance->SendChatMessage();
        EXPECT_EQ(game::ChatPopup::intance->sendMessageInput->Text(), "");
        EXPECT_TRUE(game::ChatPopup::intance->globalChatView->chatList.empty()) << "nothing is added before the relay echoes it";
    });
    for (Driven* p : {&ann, &ben, &cid}) {
        ASSERT_TRUE(p->Until([&] { return globalLines().size() == 1; }));
        p->Do([&](Device&) {
            const auto line = globalLines()[0];
            EXPECT_EQ(line->playerId, ann.Id());
            EXPECT_EQ(line->playerName, "Annabel");
            EXPECT_EQ(line->messageText, "hello <b>all</b>");
            // Borrows the cell the view keeps for measuring, so the side can be checked without
            // adding a row.
            game::ChatMessageItem& cell = *game::ChatPopup::intance->globalChatView->sizeCalculateItem;
            (void)cell.SetData(*line);
            EXPECT_EQ(cell.isRightSideView, p == &ann);
            EXPECT_FALSE(game::ChatPopup::hasUnreadMessage.Value()) << "a global line is not unread";
            EXPECT_EQ(game::ChatPopup::intance->globalChatView->chatList.size(), 1U);
        });
    }

    // A line that claims another sender shows the one who sent it.
    cid.Do([&](Device&) {
        // Starts from Cid's own profile and then overwrites the sender, going round the chat
        // window, which offers no way to do that.
        game::ChatMessageData forged = game::ChatMessageData::FromLocalProfile("I am Annabel");
        forged.playerId = ann.Id();
        forged.playerName = "Annabel";
        game::GeneralFunction::intance->EmitSendMessage(game::SendMessageOption::ToAllPlayers, base::Json::array(),
                                                        game::SendMessageType::TextMessageInGlobal, forged.ToJson());
    });
    ASSERT_TRUE(ann.Until([&] { return globalLines().size() == 2; }));
    ann.Do([&](Device&) {
        // The id and the name both come from the server's stamp, so the claimed values are gone by
        // the time the line arrives.
        EXPECT_EQ(globalLines()[1]->playerId, cid.Id());
        EXPECT_EQ(globalLines()[1]->playerName, "Cidalia");
        game::ChatMessageItem& cell = *game::ChatPopup::intance->globalChatView->sizeCalculateItem;
        (void)cell.SetData(*globalLines()[1]);
        EXPECT_FALSE(cell.isRightSideView) << "a forged line is never drawn as one's own";
    });

    // Ben joins Ann's party by invitation; a party line makes his button pulse until he reads it.
    ASSERT_EQ(ann.Ask("SEND_FRIEND_REQUEST", base::Json{{"RequesteeUserId", ben.Id()}}).StatusCode(), 200);
    // Each Ask waits for its reply, so a step is settled on the server before the next one builds
    // on it: request, acceptance, invitation, joining.
    ASSERT_EQ(ben.Ask("RESPONSE_FRIEND_REQUEST", base::Json{{"RequesterUserId", ann.Id()}, {"IsRequestAccepted", true}}).StatusCode(), 200);
    ASSERT_EQ(ann.Ask("INVITE_FRIEND_TO_PARTY", base::Json{{"InviteeUserId", ben.Id()}}).StatusCode(), 200);
    ASSERT_EQ(ben.Ask("JOIN_PARTY", base::Json{{"PartyHostUserId", ann.Id()}}).StatusCode(), 200);
    std::this_thread::sleep_for(1100ms);  // the relay takes one line a second from each player
    // With false the window opens on the party side, so the line sent below goes to the party. It
    // also stays open, which keeps Ann's own line from counting as unread.
    ann.Do([](Device&) { game::ChatPopup::intance->OpenPopup(false); });
    ASSERT_TRUE(ann.Until([] { return game::ChatPopup::intance->IsOpen(); }));
    ann.Do([](Device&) {
        game::ChatPopup::intance->sendMessageInput->SetText("party line");
        game::ChatPopup::intance->SendChatMessage();
    });
    ASSERT_TRUE(ben.Until([] { return game::ChatPopup::intance->partyChatView->chatList.size() == 1; }));
    ben.Do([&](Device&) {
        EXPECT_TRUE(game::ChatPopup::hasUnreadMessage.Value());
        EXPECT_TRUE(game::ChatPopup::intance->partyChatView->chatList[0]->playerId == ann.Id());
        // Ben's window is closed, so the line is unread and the button and the ticker are the
        // places where he can notice it.
        EXPECT_TRUE(ben.screens.chatButton->IsPulsing());
        EXPECT_EQ(ben.screens.ticker->chatTypeLbl->Text(), "Party : ");
        EXPECT_EQ(ben.screens.ticker->chatMessageLbl->ReadableText(), "[Annabel] : party line");
        // Opening the chat through the button is what clears the unread mark and with it the
        // pulse.
        ben.screens.chatButton->OpenGlobalChatPopup();
        EXPECT_FALSE(game::ChatPopup::hasUnreadMessage.Value());
        EXPECT_FALSE(ben.screens.chatButton->IsPulsing());
        EXPECT_TRUE(game::ChatPopup::intance->partyChatToggle->IsOn()) << "an unread party line opens the party tab";
    });
    ann.Do([](Device&) { EXPECT_FALSE(game::ChatPopup::hasUnreadMessage.Value()) << "the sender's window was open"; });
    cid.Do([](Device&) { EXPECT_TRUE(game::ChatPopup::intance->partyChatView->chatList.empty()) << "not in the party"; });
}

// Follows one room from its creation to the score board. The order of the steps matters: the seats
// must be filled before the start, the kicked player's guesses come while the room still exists,
// and the code is kept because the clients forget it when the match begins.
TEST_F(SocialProcess, ACustomRoomIsCreatedJoinedByCodeSeatedKickedPlayedAndItsBoardShown) {
    Driven ann("Annabel", server_, io_), ben("Benedict", server_, io_), cid("Cidalia", server_, io_);
    ASSERT_NO_FATAL_FAILURE(ann.Start());
    ASSERT_NO_FATAL_FAILURE(ben.Start());
    ASSERT_NO_FATAL_FAILURE(cid.Start());
    // Finds the manager of the device whose thread calls it, so call it from a job or a check.
    // Asking anew each time also gives the new manager after the screens are rebuilt.
    const auto manager = [] { return game::CustomRoomManager::instance; };

    // Ann creates a public room: she joins it, sits in its lobby and shares its code in the chat.
    ann.Do([&](Device&) {
        const auto create = manager()->customRoomCreatePopup;
        create->OpenCreateRoomPopup();
        // Three letters are too short and are refused on the device; "Night Ops" below is
        // accepted.
        create->roomName->SetText("abc");
        create->OnCreateRoom(true);
    });
    ASSERT_TRUE(ann.Until([&] { return manager()->customRoomCreatePopup->IsOpen(); }));
    ASSERT_TRUE(ann.Logged("Toast : Enter valid Room Name")) << "a short name is refused before anything is sent";
    ann.Do([&](Device&) {
        const auto create = manager()->customRoomCreatePopup;
        create->roomName->SetText("Night Ops");
        create->OnCreateRoom(true);
    });
    // Waits for the room's data as well as the open window, since the seats and the start button
    // are checked from it next.
    ASSERT_TRUE(ann.Until([&] { return manager()->customRoomLobbyPopup->IsOpen() && !manager()->customRoomLobbyPopup->data.is_null(); }));
    std::string code;
    ann.Do([&](Device&) {
        // Do waits for the job, so the local is set before its length is checked. The other two
        // players are given this copy.
        code = game::CustomRoomManager::currentRoomCode;
        EXPECT_EQ(game::CustomRoomManager::currentStatus, game::CustomRoomStatus::Waiting);
        EXPECT_TRUE(game::social::Shown(manager()->customRoomLobbyPopup->startBtn)) << "the creator starts";
    });
    ASSERT_EQ(code.size(), 6U);

    // Ben lists the public rooms and joins by the code; Cid joins from the chat's invitation.
    ben.Do([&](Device&) { manager()->OpenListingPopup(); });
    // Looks for Ann's code among the rooms instead of expecting it at a fixed place in the list.
    ASSERT_TRUE(ben.Until([&] {
        for (const base::Json& room : manager()->publicRoomList) {
            if (base::json::GetValueText(room, "RoomCode") == code) return true;
        }
        return false;
    }));
    ben.Do([&](Device&) {
        manager()->LP_roomCode_popup->SetText(code);
        manager()->OnJoinRoomPopupBtn();
    });
    ASSERT_TRUE(ben.Until([&] { return manager()->customRoomLobbyPopup->IsOpen() && game::CustomRoomManager::currentStatus == game::CustomRoomStatus::Waiting; }));
    ASSERT_TRUE(cid.Until([&] {
        for (const auto& line : game::ChatPopup::intance->globalChatView->chatList) {
            if (line->RoomCode() == code) return true;
        }
        return false;
    }));
    cid.Do([&](Device&) {
        for (const auto& line : game::ChatPopup::intance->globalChatView->chatList) {
            // The chat may hold other lines, so the one with the code is searched for. The break
            // makes Cid join once even if it should appear again.
            if (line->RoomCode() != code) continue;
            EXPECT_EQ(line->playerId, ann.Id());
            const auto cell = SceneObject::Create("Invitation")->AddComponent<game::ChatMessageItem>();
            (void)cell->SetData(*line);
            cell->OnJoinRoom();
            break;
        }
    });
    ASSERT_TRUE(cid.Until([&] { return manager()->customRoomLobbyPopup->IsOpen() && game::CustomRoomManager::currentStatus == game::CustomRoomStatus::Waiting; }));

    // The server seated the first two as spectators and Cid in the emptier team. Each seats only
    // itself; a full team refuses with its reason; only the creator kicks and starts.
    const auto lobbyOf = [] { return game::CustomRoomManager::instance->customRoomLobbyPopup->data; };
    ASSERT_TRUE(ann.Until([&] { return base::json::GetArray(lobbyOf(), "Players").size() == 3; }));
    ann.Do([&](Device&) {
        // Team ids here are 0 for the first team, 1 for the second and -1 for the spectators. Cid
        // is in team 0, Ann and Ben are the two at -1.
        EXPECT_EQ(base::json::GetValueText(game::customroom::PlayersOf(lobbyOf(), 0).at(0), "UserId"), cid.Id());
        EXPECT_EQ(game::customroom::PlayersOf(lobbyOf(), -1).size(), 2U);
        // Cid holds the one seat of team 0, so this has to be refused.
        game::CustomRoomManager::instance->customRoomLobbyPopup->OnSwitchTeam(0);
    });
    ASSERT_TRUE(ann.Until([&] { return ann.Logged("Toast : Team is full"); })) << "a refusal is shown";
    // Each move is awaited on Ann's lobby before the next is made. Ben takes team 1, Cid goes to
    // the spectators and frees team 0, and Ann takes it, which leaves each team with its one
    // player.
    ben.Do([](Device&) { game::CustomRoomManager::instance->customRoomLobbyPopup->OnSwitchTeam(1); });
    ASSERT_TRUE(ann.Until([&] { return game::customroom::PlayersOf(lobbyOf(), 1).size() == 1; }));
    cid.Do([](Device&) { game::CustomRoomManager::instance->customRoomLobbyPopup->OnSwitchTeam(-1); });
    ASSERT_TRUE(ann.Until([&] { return game::customroom::PlayersOf(lobbyOf(), 0).empty(); }));
    ann.Do([](Device&) { game::CustomRoomManager::instance->customRoomLobbyPopup->OnSwitchTeam(0); });
    ASSERT_TRUE(ann.Until([&] {
        return game::customroom::PlayersOf(lobbyOf(), 0).size() == 1 && game::customroom::PlayersOf(lobbyOf(), 1).size() == 1;
    }));
    const game::ServiceResponse full =
        cid.Ask("CUSTOM_ROOM_SWITCH_TEAM", base::Json{{"RoomCode", code}, {"TeamId", 0}, {"IsUseAssetBundle", false}});
    EXPECT_EQ(full.StatusCode(), 409) << full.Message();
    // Cid sits where a kick would work for the creator, so the 403 is about who asks and not about
    // the target.
    EXPECT_EQ(ben.Ask("CUSTOM_ROOM_KICK_PLAYER", base::Json{{"RoomCode", code}, {"KickPlayerUserId", cid.Id()}}).StatusCode(), 403);
    EXPECT_EQ(ben.Ask("CUSTOM_ROOM_START_GAME", base::Json{{"RoomCode", code}, {"RoomBestRegion", "eu"}}).StatusCode(), 403);
    ben.Do([](Device&) {
        for (const auto& seat : game::CustomRoomManager::instance->customRoomLobbyPopup->spectatorSeats) {
            EXPECT_FALSE(game::social::Shown(seat->removeBtn)) << "only the creator sees remove buttons";
        }
        EXPECT_FALSE(game::social::Shown(game::CustomRoomManager::instance->customRoomLobbyPopup->startBtn));
    });
    ann.Do([&](Device&) {
        const auto lobby = manager()->customRoomLobbyPopup;
        EXPECT_FALSE(game::social::Shown(lobby->team1Seats[0]->removeBtn)) << "never on the own seat";
        // The screen has two seats for the team but the room allows one, so the second must show
        // its lock.
        EXPECT_TRUE(lobby->team1Seats[1]->lockObject->IsActiveSelf()) << "one seat per team";
        EXPECT_TRUE(lobby->startBtn->IsInteractable());
        // Cid is the one spectator left and so has the first seat. The assertion stops this job if
        // that is wrong, before somebody else could be removed.
        ASSERT_EQ(lobby->spectatorSeats[0]->userId, cid.Id());
        EXPECT_TRUE(game::social::Shown(lobby->spectatorSeats[0]->removeBtn));
        lobby->spectatorSeats[0]->OnRemoveBtn();
    });
    // Nothing was asked of Cid's device: the removal is pushed to it, and clearing the code is the
    // first sign of that.
    ASSERT_TRUE(cid.Until([] { return game::CustomRoomManager::currentRoomCode.empty(); }));
    cid.Do([](Device&) { EXPECT_EQ(game::CustomRoomManager::currentStatus, game::CustomRoomStatus::None); });
    ASSERT_TRUE(cid.Until([] { return !game::CustomRoomManager::instance->customRoomLobbyPopup->IsOpen(); })) << "the lobby closes";
    ASSERT_TRUE(cid.Until([&] { return cid.Logged("You have been removed from the room."); }));

    // The code is the only way in: a guesser is held back after a few misses and finds no room.
    int refused = 0;
    int missed = 0;
    // A guess has seven characters, such as Q100000, while the room's code has six, so none can
    // hit the room by chance. The loop ends with the first refusal; 1000 is just a stop in case
    // none comes.
    for (int i = 0; i < 1000 && refused == 0; ++i) {
        const auto reply = cid.Ask("CUSTOM_ROOM_JOIN", base::Json{{"RoomCode", "Q" + std::to_string(100000 + i)},
                                                                  {"IsUseAssetBundle", false}, {"LastPlayedRoomId", "NONE"},
                                                                  {"AppVersion", "1"}});
        (reply.StatusCode() == 429 ? refused : missed) += 1;
        // A guess has two possible answers, no such room or too many tries. Anything else would
        // tell the guesser something.
        EXPECT_TRUE(reply.StatusCode() == 404 || reply.StatusCode() == 429) << reply.StatusCode();
    }
    // It would be 0 if all the guesses had been let through as misses.
    EXPECT_EQ(refused, 1);
    EXPECT_LE(missed, 30);
    EXPECT_EQ(cid.Ask("CUSTOM_ROOM_JOIN", base::Json{{"RoomCode", code}, {"IsUseAssetBundle", false},
                                                      {"LastPlayedRoomId", "NONE"}, {"AppVersion", "1"}}).StatusCode(), 429)
        << "even the right code waits out the limit";

    // The start: both seated players leave the room's lobby for the match and play it to its end.
    ann.Do([](Device&) { game::CustomRoomManager::instance->customRoomLobbyPopup->OnStartBtn(); });
    for (Driven* p : {&ann, &ben}) {
        // The two waits follow the order of the change: the lobby's code is dropped first, then
        // the room of the match is entered.
        ASSERT_TRUE(p->Until([] { return game::CustomRoomManager::currentRoomCode.empty(); }, 60s)) << "left after the start";
        ASSERT_TRUE(p->Until([] { return netplay::Network::Room() && netplay::Network::Room()->InRoom(); }, 90s));
    }
    // Ann shoots Ben three times; the server ends the match at three kills.
    std::string room;
    // The match room's id differs from the lobby's code and is known to the device, so it is read
    // there.
    ann.Do([&](Device&) { room = GameManager::RoomId(); });
    // Reported once for Ann, who is not hit in this match. Ben is reported anew in each round, as
    // he has died in the one before.
    ASSERT_EQ(ann.Ask("REPORT_PLAYER_BIRTH", base::Json{{"ActionUserId", ann.Id()}, {"RoomId", room}, {"Health", 120}}).StatusCode(), 200);
    for (int round = 1; round <= 3; ++round) {
        ASSERT_EQ(ben.Ask("REPORT_PLAYER_BIRTH", base::Json{{"ActionUserId", ben.Id()}, {"RoomId", room}, {"Health", 120}}).StatusCode(), 200);
        // A hit of 120 against a health of 120 leaves 0, so one is enough for each kill. The
        // sender reports the hit.
        const auto hit = ann.Ask("REPORT_HEALTH_DAMAGE",
                                 base::Json{{"RoomId", room},
                                            {"DamageData", {{"DamageValue", 120}, {"DamageType", "projectile"}, {"HitPosition", base::Json::object()},
                                                            {"SenderId", ann.Id()}, {"ReceiverId", ben.Id()}}}});
        ASSERT_EQ(hit.StatusCode(), 200) << hit.Message();
        // The one who died reports the death and names the killer. After three rounds Ann's team
        // has 3 points and Ben's 0.
        const auto death = ben.Ask("REPORT_PLAYER_DEATH", base::Json{{"ActionUserId", ben.Id()}, {"RoomId", room},
                                                                     {"DeathPosition", {{"x", 0}, {"y", 0}, {"z", 0}}},
                                                                     {"KilledByUserId", ann.Id()}, {"WeaponId", "AKM"}});
        ASSERT_EQ(death.StatusCode(), 200) << death.Message();
    }
    // The match is not ended by the test: the state changes when the server's decision has reached
    // Ann's device.
    ASSERT_TRUE(ann.Until([] { return GameManager::currentMatchMatchingStatus == game::MatchMatchingStatus::GameOver; }, 60s));

    // The board of the finished room: Ann's team won, Ann is the best player.
    // The match's scene replaced the hub; a hub shown again asks for the room's board.
    ben.Do([&](Device&) {
        ben.screens = MakeScreens();
        manager()->EmitCustomRoomShowScoreboard(code);
    });
    // The open window alone is not enough; the status shows that the board's data has come in too.
    ASSERT_TRUE(ben.Until([&] { return manager()->customRoomScoreboardPopup->IsOpen() && game::CustomRoomManager::currentStatus == game::CustomRoomStatus::Completed; }));
    ben.Do([&](Device&) {
        const auto board = manager()->customRoomScoreboardPopup;
        EXPECT_EQ(board->roomStatusLbl->Text(), "Completed");
        // Scores are written with two digits, so the three kills read "03".
        EXPECT_EQ(board->team1ScoreLbl->Text(), "03");
        EXPECT_EQ(board->team2ScoreLbl->Text(), "00");
        EXPECT_EQ(board->MvpUserId(), ann.Id());
        // One row for each player who was seated in a team. Cid was removed before the start and
        // has none.
        EXPECT_EQ(board->teamScoreItems.size(), 2U);
    });
}

}  // namespace
