/*
 * Drives the game's server session, socket layer and asset bundle loading through small local
 * clients and checks what they leave behind. The pure helpers for replies, text, versions and
 * masking are called directly, while tests that need scene objects run inside AsClient, where
 * MakeSession puts a GeneralFunction into the scene. Server replies are built as JSON and handed
 * straight to the session, and outgoing messages are recognised by their "Client Emit" log lines
 * in a LogCapture. Time moves when a test calls Advance, so waits and timeouts are stepped by
 * hand. Several tests set static state such as GameManager values and HomeScene::instance, and
 * some put it back at the end.
 */
#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/AnimPopup/AnimPopupManager.h>
#include <game/core/GameManager.h>
#include <game/GameTypes.h>
#include <game/core/LevelScript/GameData.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/server/AssetBundleManager/ABPool.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/EmptySceneManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/QXSocketIOComponent.h>
#include <game/server/ServerManager/WebRequest.h>
#include <game/server/ServerManager/WebSeviceData.h>
#include <game/server/UI/ResponsiveBG.h>

#include <base/Log.h>
#include <engine/core/Client.h>
#include <engine/core/Dispatcher.h>
#include <engine/core/MainLoopExecutor.h>
#include <engine/core/SceneObject.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/content/Builtin.h>
#include <engine/ui/Pointer.h>
#include <engine/platform/App.h>
#include <engine/platform/Display.h>
#include <engine/platform/Files.h>
#include <engine/platform/InputSystem.h>
#include <engine/platform/Preferences.h>
#include <engine/render/RenderComponents.h>
#include <engine/sound/Sound.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Graphic.h>

#include "TestClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

using game::GameManager;
using game::GeneralFunction;
using game::MigretionMethodClass;
using game::QXSocketIOComponent;
using game::ServiceResponse;
namespace gt = game::test;

namespace {

/// One client on its own thread with the test content (its server entry points nowhere), or
/// with the content folder given.
void AsClient(const std::function<void(engine::Client&)>& body, std::filesystem::path contentFolder = {}) {
    // Both folders belong to the calling thread and are declared before the client thread, which
    // is joined before they go out of scope, so the client can use their paths until it ends.
    gt::TempFolder data;
    gt::TestContent content;
    std::thread thread([&] {
        engine::AppOptions options;
        options.dataFolder = data.Path();
        options.contentFolder = contentFolder.empty() ? content.Path() : contentFolder;
        (void)engine::App::Start(options);
        {
            // The inner block destroys the client before App::Stop runs, so the client is gone by
            // the time the app beneath it is stopped.
            engine::Client client;
            // Main-loop work goes to this client's dispatcher. It is set before the body runs and
            // cleared while the client still exists, so the executor is not left pointing at a
            // destroyed dispatcher.
            engine::SetMainLoopExecutor(client.GetDispatcher());
            // The game's types are registered before the body, because the bodies create game
            // components and load prefabs that contain them.
            game::RegisterGameTypes();
            // A failed ASSERT inside the body returns from that lambda alone, so the clean-up
            // below still runs and the thread still ends normally.
            body(client);
            engine::SetMainLoopExecutor(nullptr);
        }
        engine::App::Stop();
    });
    // The thread captures everything by reference, so the function must not return before the
    // thread is done. The wait also means that results are complete when a test goes on.
    thread.join();
}

// The component's wake work has already run when this returns:
// WakeWipesStoredDataOncePerDataVersion sees its effects without advancing the client. The first
// call in a client supplies GeneralFunction::intance; a further call while that one lives yields a
// session that destroys itself.
engine::Ref<GeneralFunction> MakeSession() {
    return engine::SceneObject::Create("Session")->AddComponent<GeneralFunction>();
}

}  // namespace

TEST(ServerLink, RepliesReadWithTheirDefaults) {
    struct Case {
        const char* reply;
        std::int64_t status;
        const char* message;
        bool hasContent;
    };
    // The rows cover a missing field, a status sent as text and a status that is no number. "201"
    // reads as 201, while "x" falls back to 0, the same as no status at all.
    const Case cases[] = {
        {R"({})", 0, "Message Not Found", false},
        {R"({"StatusCode":200})", 200, "Message Not Found", false},
        {R"({"StatusCode":"201","Message":"none"})", 201, "none", false},
        {R"({"StatusCode":503,"Message":"down","Content":{"a":1}})", 503, "down", true},
        {R"({"StatusCode":"x"})", 0, "Message Not Found", false},
    };
    for (const Case& c : cases) {
        const ServiceResponse reply(base::json::Parse(c.reply));
        EXPECT_EQ(reply.StatusCode(), c.status) << c.reply;
        EXPECT_EQ(reply.Message(), c.message) << c.reply;
        // Absent content reads as JSON null, so the null test is how a caller tells a reply
        // without content from one that has some.
        EXPECT_EQ(!reply.Content().is_null(), c.hasContent) << c.reply;
    }
    // Numbers keep every digit, booleans read as the game writes them.
    EXPECT_EQ(game::MyStr(base::Json(123456789)), "123456789");
    EXPECT_EQ(game::MyStr(base::Json(true)), "True");
    // Arrays and objects turn into their JSON text, so a nested value can travel in a field that
    // holds text.
    EXPECT_EQ(game::MyStr(base::json::Parse(R"({"a":[1]})")), R"({"a":[1]})");
    // Adding or removing an event name changes this count, so the number has to move together with
    // the list.
    EXPECT_EQ(game::EventName::All().size(), 58u);
}

TEST(ServerLink, SocketMessagesBecomeObjectsOfText) {
    // A map keeps its keys with every value as text (a non-text value is passed on, logged).
    base::LogCapture capture;
    // The argument list holds one map, and that map itself becomes the event's data: the text
    // "abc" stays as it is and the number 5 becomes "5".
    const game::SocketEvent fromMap =
        MigretionMethodClass::ToSocketEvent("ON_X", base::json::Parse(R"([{"Data":"abc","n":5}])"));
    EXPECT_EQ(fromMap.data, base::json::Parse(R"({"Data":"abc","n":"5"})"));
    EXPECT_TRUE(capture.Contains("not text", base::LogLevel::Warning));
    // A bare text has no key of its own, so it is stored under "Data". Handlers can then read it
    // the same way as a map's field.
    EXPECT_EQ(MigretionMethodClass::ToSocketEvent("ON_X", base::json::Parse(R"(["plain"])")).data,
              base::json::Parse(R"({"Data":"plain"})"));
    // No arguments still give an object, not null, so a handler can look up keys without testing
    // for null first.
    EXPECT_EQ(MigretionMethodClass::ToSocketEvent("ON_X", base::Json::array()).data, base::Json::object());
    // Outgoing: nested values travel as their JSON text.
    EXPECT_EQ(MigretionMethodClass::ToArgument(base::json::Parse(R"({"a":{"b":1},"n":2.5,"t":false,"s":"x"})")),
              base::json::Parse(R"({"a":"{\"b\":1}","n":"2.5","t":"False","s":"x"})"));
    // Acknowledgement items are converted one by one and keep their order: the map stays a map,
    // and the bare 7 is turned into text and wrapped under "Data".
    EXPECT_EQ(MigretionMethodClass::ToAckItems(base::json::Parse(R"([{"Data":"e"}, 7])")),
              base::json::Parse(R"([{"Data":"e"},{"Data":"7"}])"));
}

TEST(ServerLink, HandlerRegistryRemovesOneRegistrationAtATime) {
    AsClient([](engine::Client&) {
        auto socket = engine::SceneObject::Create("Socket")->AddComponent<QXSocketIOComponent>();
        // The two handlers have the same empty body but are different registrations. Off with b
        // leaves a's entries alone, so a handler is told apart by the object made here and not by
        // what it does.
        const game::SocketHandler a = game::MakeSocketHandler([](game::SocketEvent&) {});
        const game::SocketHandler b = game::MakeSocketHandler([](game::SocketEvent&) {});
        socket->On("E", a);
        // Registering the same handler again adds a second entry, so it takes two Off calls to
        // bring the count from 2 to 0.
        socket->On("E", a);
        EXPECT_EQ(socket->HandlerCount("E"), 2u);
        socket->Off("E", b);  // not listed: nothing
        EXPECT_EQ(socket->HandlerCount("E"), 2u);
        socket->Off("E", a);
        EXPECT_EQ(socket->HandlerCount("E"), 1u);
        socket->Off("E", a);
        EXPECT_EQ(socket->HandlerCount("E"), 0u);
        // The count for "F" goes to 1 here and to 2 with the On below. OnReplace then drops both
        // entries and leaves the new one, which gives 1, even though the handler it adds was
        // already listed.
        socket->OnReplace("F", b);
        socket->On("F", a);
        socket->OnReplace("F", a);
        EXPECT_EQ(socket->HandlerCount("F"), 1u);
        socket->AllOff();
        EXPECT_EQ(socket->HandlerCount("F"), 0u);
    });
}

TEST(ServerLink, VersionsComparePartByPart) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Parts compare as numbers: 10 is above 9 in "1.10" against "1.9", where comparing text would
    // give the reverse. A missing part counts as 0, so "1.2" equals "1.2.0", and in "1.2-beta" the
    // last part reads as 2.
    const Case cases[] = {
        {"1.10", "1.9", 1}, {"1.2.10", "1.2.9", 1}, {"1.2", "1.2.0", 0}, {"0.9", "1.0", -1},
        {"2", "1.99.99", 1}, {"", "0", 0},        {"1.2-beta", "1.2", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GeneralFunction::CompareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, and a tie must stay 0. Code that tests for
        // above and code that tests for below then agree on the same pair.
        EXPECT_EQ(GeneralFunction::CompareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

TEST(ServerLink, UpdateCheckShowsAndForcesByVersionParts) {
    AsClient([](engine::Client&) {
        auto session = MakeSession();
        session->updateAppPopup = engine::SceneObject::Create("UpdatePopup");
        const std::string app = GameManager::AppVersion();
        struct Case {
            std::string minimum;
            std::string latest;
            bool shown;
            bool forced;
        };
        // The rows are built from the running version, so they hold whatever that version is.
        // Appending ".1" adds a part and makes a higher version, as 1.2.1 is above 1.2. The popup
        // shows when the latest or the minimum is above the app, and it is forced when the minimum
        // is.
        const Case cases[] = {
            {"0", app, false, false},
            {"0", app + ".1", true, false},
            {app + ".1", app + ".2", true, true},
            // A minimum above the latest still forces the update.
            {app + ".5", app + ".1", true, true},
        };
        for (const Case& c : cases) {
            session->CheckAppUpdate(base::Json{{"MinimumVersion", c.minimum}, {"LatestVersion", c.latest},
                                               {"UpdateAvailableMessage", "new"}, {"UpdateNeedMessage", "must"}});
            EXPECT_EQ(session->isUpdatePopupShow, c.shown) << c.minimum << " " << c.latest;
            EXPECT_EQ(session->isForceUpdate, c.forced) << c.minimum << " " << c.latest;
            EXPECT_EQ(session->updateAppPopup->IsActiveSelf(), c.shown);
        }
        // The message's background follows the message.
        const auto canvas = engine::SceneObject::Create("Canvas");
        canvas->AddComponent<ui::Rect>()->SetSizeDelta({1920, 1080});
        canvas->AddComponent<ui::Canvas>();
        const auto text = engine::SceneObject::Create("UpdateMessage", canvas);
        text->AddComponent<ui::Rect>();
        session->updateAppMessage = text->AddComponent<ui::Label>();
        const auto bg = engine::SceneObject::Create("MessageBg", canvas)->AddComponent<ui::Rect>();
        bg->SetSizeDelta({10, 10});
        // With this entry the bar's width follows the label on the same object, with 20 added: a
        // text 300 wide gives a bar 320 wide. The starting size of 10 cannot pass the check by
        // accident.
        text->AddComponent<game::ResponsiveBG>()->bgList.push_back({bg, true, false, 20, 0});
        session->CheckAppUpdate(base::Json{{"MinimumVersion", "0"}, {"LatestVersion", app + ".1"},
                                           {"UpdateAvailableMessage", "A new version with many new things"},
                                           {"UpdateNeedMessage", "must"}});
        // Without this, a text that was not measured would have width 0, and a bar of just 20
        // would satisfy the next check.
        ASSERT_GT(session->updateAppMessage->PreferredWidth(), 0.0f);
        // No frame is advanced after CheckAppUpdate, so the new width has to be readable as soon
        // as that call returns.
        EXPECT_FLOAT_EQ(bg->Size().x, session->updateAppMessage->PreferredWidth() + 20);
    });
}

TEST(ServerLink, LoggedPayloadsNeverCarrySecrets) {
    // The sample puts secrets both at the top level and inside a nested object, so masking has to
    // go down into nested values. The e-mail is there to show that ordinary fields stay readable.
    const base::Json masked = game::WebRequest::MaskSecrets(base::json::Parse(
        R"({"Email":"a@b.c","Password":"correct horse","Nested":{"NewPassword":"x y","LoginToken":"tok"},"NotificationId":"push"})"));
    // Searching the whole dumped text finds a secret wherever it survives, under whatever key. The
    // search is case-sensitive, so the key "LoginToken" does not count as a hit for "tok".
    const std::string text = base::json::Dump(masked);
    EXPECT_EQ(text.find("correct horse"), std::string::npos);
    EXPECT_EQ(text.find("x y"), std::string::npos);
    EXPECT_EQ(text.find("tok"), std::string::npos);
    EXPECT_EQ(text.find("push"), std::string::npos);
    EXPECT_NE(text.find("a@b.c"), std::string::npos);
}

TEST(ServerLink, EmptyGrantAsksNothingAndSucceedsAtOnce) {
    AsClient([](engine::Client&) {
        auto session = MakeSession();
        base::LogCapture capture;
        bool called = false;
        // Starts as an empty array, which is not null, so the null check below proves that the
        // callback passed null itself.
        base::Json duplicates = base::Json::array();
        session->GiveRewards("ChestOpen", [&](const base::Json& d) { called = true; duplicates = d; }, {}, 0, 0);
        // Nothing has advanced the client, so the callback must have run inside GiveRewards. A
        // caller has to be ready for it before the call returns.
        EXPECT_TRUE(called);
        EXPECT_TRUE(duplicates.is_null());
        // A request to the server would name its event in the log, so the absence of this text
        // shows that nothing was sent.
        EXPECT_FALSE(capture.Contains("GIVE_REWARDS"));
    });
}

TEST(ServerLink, NoNetworkPopupFollowsThePlayingStatus) {
    AsClient([](engine::Client& client) {
        auto session = MakeSession();
        session->networkPopupContent = engine::SceneObject::Create("NoNetwork");
        session->networkPopupFull = engine::SceneObject::Create("Full");
        auto small = engine::SceneObject::Create("Small");
        small->SetActive(false);
        // The small and the full form both start hidden, so whichever is active later was switched
        // on by ShowNoNetworkPopup.
        session->networkPopupFull->SetActive(false);
        session->networkPopupSmall = small->AddComponent<ui::Group>();

        GameManager::currentGamePlayingStatus = game::GamePlayingStatus::PlayingOffline;
        session->ShowNoNetworkPopup(true);
        EXPECT_TRUE(small->IsActiveSelf());
        EXPECT_FALSE(session->networkPopupFull->IsActiveSelf());
        EXPECT_FALSE(engine::SoundSystem::Current().IsPaused());  // the small form keeps the sound
        client.Advance(0.5);

        GameManager::currentGamePlayingStatus = game::GamePlayingStatus::PlayingOnline;
        // The popup is still open in its small form here. Showing it again must read the status
        // afresh, swap the forms and pause the sound that the small form left running.
        session->ShowNoNetworkPopup(true);
        EXPECT_FALSE(small->IsActiveSelf());
        EXPECT_TRUE(session->networkPopupFull->IsActiveSelf());
        EXPECT_TRUE(engine::SoundSystem::Current().IsPaused());

        session->ShowNoNetworkPopup(false);
        // Hiding is checked on the content object, and the pause made by the full form has to be
        // undone with it. Otherwise the game would stay silent after the connection returns.
        EXPECT_FALSE(session->networkPopupContent->IsActiveSelf());
        EXPECT_FALSE(engine::SoundSystem::Current().IsPaused());
        // The status is static and outlives this session and client, so it is put back for
        // whatever runs next in the same process.
        GameManager::currentGamePlayingStatus = game::GamePlayingStatus::None;
    });
}

TEST(ServerLink, BackPressQuitsOnlyOnASecondFreePressWithinASecond) {
    AsClient([](engine::Client& client) {
        auto session = MakeSession();
        auto& input = engine::Input::Current();
        // One press takes 0.1 seconds of client time: 0.05 with the key down and 0.05 after its
        // release. The client must advance in between so that it sees the key go down and up.
        auto press = [&] {
            input.PressKey(engine::kBackKey);
            client.Advance(0.05);
            input.ReleaseKey(engine::kBackKey);
            client.Advance(0.05);
        };
        base::LogCapture capture;
        // The very first press never quits: it only shows the hint.
        press();
        EXPECT_FALSE(engine::App::IsQuitRequested());
        EXPECT_TRUE(capture.Contains("Toast : Press again to exit game"));
        // A pause of 1.5 seconds is longer than the one-second window, so the next press counts as
        // a first press again.
        client.Advance(1.5);
        press();
        EXPECT_FALSE(engine::App::IsQuitRequested());
        // A press taken by an open popup does not count toward quitting.
        auto popupObject = engine::SceneObject::Create("Popup");
        auto popup = popupObject->AddComponent<game::AnimPopup>();
        game::AnimPopupManager::intance()->AddToOpenPopup(popup);
        // This press comes about 0.1 seconds after the last free one, well inside the window, so
        // without the open popup it would quit the game.
        press();
        EXPECT_FALSE(engine::App::IsQuitRequested());
        game::AnimPopupManager::intance()->RemoveToOpenPopup(popup);
        // The popup is out of the list, and the pause closes the window left by the earlier free
        // press. The next press is then a first one, and the one after it, 0.1 seconds later,
        // quits.
        client.Advance(1.5);
        press();
        EXPECT_FALSE(engine::App::IsQuitRequested());
        press();
        EXPECT_TRUE(engine::App::IsQuitRequested());
    });
}

TEST(ServerLink, ANewResolutionHandsTheMainCamerasAspectBackToTheScreen) {
    AsClient([](engine::Client& client) {
        client.GetTags().Define("MainCamera");
        auto session = MakeSession();
        const auto cameraObject = engine::SceneObject::Create("Main Camera");
        cameraObject->SetTag("MainCamera");
        const auto camera = cameraObject->AddComponent<engine::Camera>();
        // A fixed aspect overrides the screen's, and 2.5 is far from the 4:3 set below, so the two
        // sources cannot be confused.
        camera->model.SetAspect(2.5f);
        client.Advance(0.02);
        // A width of 0 is refused as a whole: the camera must keep its fixed aspect and not be
        // released for a size that was not applied.
        session->SetResolutionAndAspectRatio(0, 600);
        EXPECT_FLOAT_EQ(camera->Placed().Aspect(), 2.5f) << "a refused size changes nothing";
        session->SetResolutionAndAspectRatio(800, 600);
        EXPECT_EQ(engine::Display::Width(), 800);
        EXPECT_EQ(engine::Display::Height(), 600);
        // 0 stands for no fixed aspect. The camera then takes its aspect from the display, 800 /
        // 600 or about 1.333.
        EXPECT_FLOAT_EQ(camera->model.fixedAspect, 0.0f);
        EXPECT_NEAR(camera->Placed().Aspect(), 800.0f / 600.0f, 1e-5f);
    });
}

TEST(ServerLink, WakeWipesStoredDataOncePerDataVersion) {
    AsClient([](engine::Client&) {
        // Stored before a session exists, so it plays the part of data left by an earlier data
        // version.
        engine::Preferences::SetString("leftover", "x");
        auto first = MakeSession();
        EXPECT_FALSE(engine::Preferences::HasKey("leftover"));
        // The wipe leaves its data version behind as a mark. Raising the version in the game makes
        // the wipe run again on devices with a lower mark and needs this number changed too.
        EXPECT_EQ(engine::Preferences::GetInt("DeleteAllLocalDataVerstion"), 18);
        EXPECT_EQ(GeneralFunction::intance.Get(), first.Get());
        // The wipe clears stored values, so the session has to leave a usable device id in place
        // by the end of its wake.
        EXPECT_FALSE(GameManager::DeviceId().empty());
        // A second session object destroys itself and keeps the first.
        engine::Preferences::SetString("kept", "y");
        auto second = MakeSession();
        EXPECT_EQ(GeneralFunction::intance.Get(), first.Get());
        // The wipe must not run for the duplicate, or creating a second session would cost the
        // player what was stored since the first.
        EXPECT_TRUE(engine::Preferences::HasKey("kept"));
    });
}

namespace {

/// A hub that only says it is open.
class OpenHub final : public game::HomeScene {};

// Builds a successful login reply. The defaults hold an asset id that does not exist and two
// levels out of range, 999 and -5, so applying them also tests how bad values are taken.
base::Json Snapshot(base::Json extra = base::Json::object()) {
    base::Json content{{"PlayerData", base::Json::object()}, {"Assets", base::Json::array({"AKM", "NoSuchId"})},
                       {"SpaceCoins", 12},   {"GoldCoins", 34},
                       {"StorymodeHumanLevel", 999}, {"StorymodeUnlockedHumanLevel", -5}};
    // An extra entry replaces the default under the same key as a whole; nested objects are not
    // merged.
    for (const auto& [key, value] : extra.items()) content[key] = value;
    return base::Json{{"StatusCode", 200}, {"Message", "ok"}, {"Content", content}};
}

}  // namespace

TEST(ServerLink, LoginReplyAppliesTheSnapshotAndPicksTheRejoinRoad) {
    AsClient([](engine::Client&) {
        auto session = MakeSession();
        base::LogCapture capture;
        session->OnLoginOrGetDetails(ServiceResponse(Snapshot()));
        EXPECT_EQ(GameManager::GoldCoins.Value(), 34);
        EXPECT_EQ(GameManager::SpaceCoins.Value(), 12);
        // The expected level comes from the loaded level list, so adding levels does not break the
        // test. With 10 levels, 999 is cut to index 9; with an empty list the result is 0. The
        // unlocked level -5 is raised to 0.
        const auto levels = static_cast<std::int64_t>(game::GameData::intance().humanLevels.size());
        EXPECT_EQ(GameManager::StoryModeHumanLevelIndex, std::max<std::int64_t>(0, levels - 1));
        EXPECT_EQ(GameManager::StoryModeHumanUnlockLevelIndex, 0);
        // Without an unfinished room in the reply, the session goes on to the home scene.
        EXPECT_TRUE(capture.Contains("Load HomeScene - RedirectToHomeScene Method"));

        struct Case {
            int mode;
            bool bots;
            bool inHub;
            const char* sent;
        };
        // The first and last rows differ just in the bot flag, which shows that it alone turns a
        // rejoin into a leave. The second row rejoins with no hub set, so an open hub is not
        // needed for that.
        const Case cases[] = {
            {1, false, true, "Client Emit REJOIN_GAME"},   // a team match without bots rejoins
            {3, false, false, "Client Emit REJOIN_GAME"},
            {0, false, true, "Client Emit LEAVE_GAME"},    // a story match seen from the hub is left
            {2, false, true, "Client Emit LEAVE_GAME"},    // survival is always left
            {1, true, true, "Client Emit LEAVE_GAME"},     // a bot match outside its level is left
        };
        auto hub = engine::SceneObject::Create("Hub")->AddComponent<OpenHub>();
        for (const Case& c : cases) {
            game::HomeScene::instance = c.inHub ? engine::Ref<game::HomeScene>(hub) : engine::Ref<game::HomeScene>();
            // Old lines must go before the next row, or the REJOIN_GAME logged for the first row
            // would also satisfy the second.
            capture.Clear();
            session->OnLoginOrGetDetails(ServiceResponse(Snapshot(base::Json{
                {"UnfinishedGameRoom", {{"CurrentGameMode", c.mode}, {"RoomId", "R1"}, {"HasBotPlayer", c.bots}}}})));
            EXPECT_TRUE(capture.Contains(c.sent)) << c.mode << " " << c.bots;
        }
        // The static reference would otherwise keep naming this client's hub after the client is
        // gone.
        game::HomeScene::instance = {};
    });
}

TEST(ServerLink, AProfileReplyFailureLogsOutOnlyWhenTheAccountIsRefused) {
    AsClient([](engine::Client&) {
        auto session = MakeSession();
        // With an argument these GameManager calls store the value, and without one they read it,
        // as the checks below do.
        GameManager::isLogin(true);
        GameManager::UserId("1234567890");
        base::LogCapture capture;
        session->OnLoginOrGetDetails(ServiceResponse(base::Json{{"StatusCode", 500}, {"Message", "Server busy"}}));
        EXPECT_TRUE(GameManager::isLogin());  // a passing fault keeps the stored login
        EXPECT_EQ(GameManager::UserId(), "1234567890");
        // A status of 500 schedules a new attempt and leaves the stored login alone, so the player
        // is not signed out by a busy server.
        EXPECT_TRUE(session->IsScheduled("RetryLogin"));
        EXPECT_TRUE(capture.Contains("Toast : Server busy"));

        // A status of 403 refuses the account itself: the login flag is cleared and the user id
        // goes back to "-1", the value for nobody signed in.
        session->OnLoginOrGetDetails(ServiceResponse(base::Json{{"StatusCode", 403}, {"Message", "Banned"}}));
        EXPECT_FALSE(GameManager::isLogin());
        EXPECT_EQ(GameManager::UserId(), "-1");
    });
}

TEST(ServerLink, TransitSceneStartsTheSessionWhenTheSocketIsDown) {
    AsClient([](engine::Client& client) {
        auto session = MakeSession();
        base::LogCapture capture;
        auto transit = engine::SceneObject::Create("Transit")->AddComponent<game::EmptySceneManager>();
        // The transit component acts once the client advances, so the socket start is looked for
        // after this step.
        client.Advance(0.02);
        EXPECT_EQ(game::EmptySceneManager::instance.Get(), transit.Get());
        EXPECT_TRUE(capture.Contains("[Socket] StartSocket"));
        // The object is destroyed at once, not at the end of a frame, so the next line can check
        // that the static instance was cleared with it.
        engine::DestroyNow(engine::Ref<engine::SceneObject>(transit->Owner()));
        EXPECT_FALSE(game::EmptySceneManager::instance);
    });
}

TEST(ServerLink, SharedOverlaysAreWidgetsAPersonCanReadAndPress) {
    AsClient([](engine::Client& client) {
        const auto prototype = engine::Builtin::Load<engine::SceneObject>("UI/GeneralFunction");
        ASSERT_TRUE(prototype);
        // The clone's wake work sets GeneralFunction::intance, which is why the result is not kept
        // here and the session is taken from there.
        engine::Clone(prototype);
        ASSERT_TRUE(GeneralFunction::intance);
        const auto session = GeneralFunction::intance;
        EXPECT_TRUE(session->socketIo);
        client.Advance(0.1);

        int yes = 0;
        int no = 0;
        session->ShowConfirmDialoag("Leave match", "Your team will miss you.", [&] { ++yes; }, [&] { ++no; }, "Leave",
                                    "Stay");
        // Half a second lets the dialog finish opening before its text is read and its button is
        // pressed.
        client.Advance(0.5);
        const std::string screen = ui::DumpUI();
        EXPECT_NE(screen.find("Your team will miss you."), std::string::npos) << screen;
        EXPECT_NE(screen.find("Stay"), std::string::npos) << screen;
        const std::string root = session->Owner()->Name();
        // The click goes through the pointer by object path, so it fails if the button is missing
        // or cannot be pressed. Renaming these objects in the prefab breaks this path.
        EXPECT_TRUE(ui::Pointer::Click(root + "/ConfirmDialog/YesButton"));
        client.Advance(0.5);
        EXPECT_EQ(yes, 1);
        EXPECT_EQ(no, 0);
        EXPECT_EQ(ui::DumpUI().find("Your team will miss you."), std::string::npos);

        session->ShowToast("Reward collected", 2.5f, false);
        client.Advance(0.5);
        EXPECT_NE(ui::DumpUI().find("Reward collected"), std::string::npos);
        // The toast was asked to stay 2.5 seconds. It is seen after 0.5, and 40 steps of 0.1 add 4
        // more, so at 4.5 seconds it must be gone.
        for (int i = 0; i < 40; ++i) client.Advance(0.1);
        EXPECT_EQ(ui::DumpUI().find("Reward collected"), std::string::npos);
    }, std::string(SF_SOURCE_DIR) + "/content");
}

TEST(ServerLink, InstalledContentReportWaitsForBusyBundlesThenGoesOnce) {
    AsClient([](engine::Client& client) {
        auto session = MakeSession();
        const auto setting = game::AssetBundleManager::currentSetting();
        setting->useSceneAssetBundle = true;
        setting->assetBundles.emplace_back();
        setting->assetBundles.back().bundleId = "busy";
        // A bundle that is still downloading makes the report wait, since the list of installed
        // levels is about to change.
        setting->assetBundles.back().status = game::AssetBundleSaveStatus::Downloading;
        base::LogCapture capture;
        session->UpdateDownloadLevel();
        session->UpdateDownloadLevel();  // only moves the pending check
        EXPECT_TRUE(capture.Contains("UpdateDownloadLevel postpone"));
        EXPECT_FALSE(capture.Contains("Client Emit UPDATE_DOWNLOAD_LEVELS"));
        setting->assetBundles.back().status = game::AssetBundleSaveStatus::Loaded;
        // Fifteen steps of 0.1 give 1.5 seconds, enough for the postponed check to come round and
        // find the bundle loaded.
        for (int i = 0; i < 15; ++i) client.Advance(0.1);
        int sent = 0;
        // Adds 1 for each log line that names the event. If both calls had queued a check of their
        // own, the sum would be 2.
        for (const auto& line : capture.Lines()) sent += line.text.find("Client Emit UPDATE_DOWNLOAD_LEVELS") != std::string::npos;
        EXPECT_EQ(sent, 1);
    });
}

TEST(ServerLink, ShippedBundleSettingsNameTheBuildsOfThePackedBundles) {
    const base::Json settings = base::json::Parse(
        engine::Files::ReadAllText(std::string(SF_SOURCE_DIR) + "/content/Resources/ABSetting.asset.json").value);
    const base::Json& bundles = base::json::GetArray(base::json::GetObject(settings, "fields"), "assetBundles");
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(bundles.empty());
    for (const base::Json& bundle : bundles) {
        const std::string id = base::json::GetText(bundle, "bundleId");
        // The hash files lie in the build folder, so the bundles must have been packed before this
        // test runs.
        const auto packed = engine::Files::ReadAllText(std::string(SF_BINARY_DIR) + "/bundles/" + id + ".hash");
        ASSERT_TRUE(packed) << id;
        // One packed build serves all four platform entries, so each must carry the same hash.
        for (const char* platform : {"ABBuildDetailAndroid", "ABBuildDetailIos", "ABBuildDetailStandaloneWin", "ABBuildDetailStandaloneOSx"}) {
            EXPECT_EQ(base::json::GetText(base::json::GetObject(bundle, platform), "hashKey"), packed.value)
                << id << " " << platform << ": repack changed the build; update content/Resources/ABSetting.asset.json";
        }
    }
}

TEST(ServerLink, AssetsLoadFromBuiltInsFirstThenOpenedBundlesAndThePoolCopiesInactive) {
    AsClient([](engine::Client&) {
        base::LogCapture capture;
        // The crate is no built-in, so before its bundle is opened the load gives an empty
        // reference and a warning, not a failure.
        EXPECT_FALSE(game::ABResources::Load<engine::SceneObject>("Templates/Crate"));
        EXPECT_TRUE(capture.Contains("AB Asset Null : Templates/Crate", base::LogLevel::Warning));
        const auto bundle = engine::Bundle::Open(std::string(SF_BINARY_DIR) + "/bundles/sample.zip");
        ASSERT_TRUE(bundle);
        // Opening a bundle is not enough: ABResources finds its assets once the bundle is in this
        // list.
        game::AssetBundleManager::ABResourcesBundleList().push_back(bundle);
        EXPECT_TRUE(game::ABResources::Load<engine::SceneObject>("Templates/Crate"));
        EXPECT_TRUE(game::ABResources::Load<engine::SceneObject>("UI/GeneralFunction"));  // built in

        game::ABPool pool;
        // glm::quat takes w first, so (1, 0, 0, 0) is the identity and the copy is not rotated.
        const auto first = pool.Instantiate("Templates/Crate", glm::vec3(1, 0, 0), glm::quat(1, 0, 0, 0));
        const auto second = pool.Instantiate("Templates/Crate", glm::vec3(2, 0, 0), glm::quat(1, 0, 0, 0));
        ASSERT_TRUE(first && second);
        EXPECT_FALSE(first->IsActiveSelf());
        EXPECT_FALSE(second->IsActiveSelf());
        // Two copies of one name share a single cached resource. The copies come out inactive for
        // the caller to switch on, while the cached one must be active again afterwards.
        EXPECT_EQ(pool.ResourceCache.size(), 1u);
        EXPECT_TRUE(pool.ResourceCache.begin()->second->IsActiveSelf());
        // An unknown name gives an empty reference and adds no cache entry, so the failed lookup
        // is not remembered as a resource.
        EXPECT_FALSE(pool.Instantiate("Templates/Nothing", glm::vec3(0), glm::quat(1, 0, 0, 0)));
        EXPECT_EQ(pool.ResourceCache.size(), 1u);
    }, std::string(SF_SOURCE_DIR) + "/content");
}
