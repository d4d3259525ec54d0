/*
 * Runs the start of the game as a chain of routines, from the logo to the home scene, the tutorial
 * or the login scene. Splash goes to the story on a first start and otherwise straight to signing
 * in. The story's end and the skip button both lead through Skip, where isSkiped lets the
 * hand-over to Login happen once. Login then loads the home scene, registers a guest or gives up
 * to the login scene, depending on the server's status.
 */
#include <game/server/Story/StoryLine.h>

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/Login/SignIn.h>
#include <game/server/Story/StoryItem.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Canvas.h>

namespace game {

namespace {

// Total attempts, the first included; they follow one another without a pause, and the login scene
// loads after the last one fails.
constexpr int kRegistrationTries = 11;

void Loading(std::string_view details) {
    if (GeneralFunction::intance) GeneralFunction::intance->SetLoadingView(true, "Loading...", details);
}

void LoadScene(const std::string& name) {
    if (GeneralFunction::intance) GeneralFunction::intance->LoadSceneByName(name, 0);
}

}  // namespace

void StoryLine::Serialize(engine::Archive& a) {
    a.Field("storyItems", storyItems);
    a.Field("myAudioSource", myAudioSource);
    a.Field("BgSource", BgSource);
    a.Field("BrandLogo", BrandLogo);
    a.Field("skipPopup", skipPopup);
    a.Field("btnHuman", btnHuman);
    a.Field("btnManuka", btnManuka);
    a.Method("btnSkip", &StoryLine::btnSkip);
}

void StoryLine::OnStart() {
    StartRoutine(Splash());
    for (const auto& pulsing : {btnHuman, btnManuka}) {
        if (!pulsing) continue;
        engine::Tweens::Start(engine::Tweens::Scale(pulsing, glm::vec3(1.1f), 2).Loops(engine::TweenLoop::PingPong, -1));
    }
    // Muting leaves playback alone: Story still calls Play on this source, which then runs
    // silently when music is off.
    if (BgSource) BgSource->SetMuted(!GameManager::isBGMusic());
}

void StoryLine::OnDestroyed() { storyItems.clear(); }

void StoryLine::btnSkip() {
    GameManager::ReportEvent("StoryLine_Skiped", "");
    StartRoutine(Skip());
}

// The logo stays for 2 seconds, then fades for 0.5 within the next 1, so the choice of path comes
// about 3 seconds after the start.
engine::Routine StoryLine::Splash() {
    co_await engine::Seconds{2};
    if (BrandLogo) engine::Tweens::Start(engine::Tweens::Alpha(BrandLogo, 0, 0.5f));
    co_await engine::Seconds{1};
    GameManager::ReportEvent("Shows_SplashScreen", "");
    if (!GameManager::isStoryWatched()) {
        GameManager::isStoryWatched(true);  // before the first page: a story left half-way is not shown again
        StartRoutine(Story());
        co_return;
    }
    Loading("");
    const engine::Ref<GeneralFunction> session = GeneralFunction::intance;
    // An update popup blocks the automatic sign-in only when the update is forced; an optional one
    // lets it go on.
    if (!GameManager::isLogin() || (session && session->isUpdatePopupShow && session->isForceUpdate)) {
        LoadScene("Login");
        co_return;
    }
    co_await SignIn::WaitForStartUp();
    co_await engine::Seconds{1};
    co_await Login();
}

// Plays the pages in order, watching isSkiped after each wait because Skip can run while this
// routine is suspended.
engine::Routine StoryLine::Story() {
    // The skip button belongs to the story: it is offered only while the story plays.
    if (skipPopup) skipPopup->Open();
    if (BgSource) BgSource->Play();
    co_await engine::Seconds{1};
    for (std::size_t i = 0; i < storyItems.size() && !isSkiped; ++i) {
        // Recorded before the page shows, so that Skip knows which page to hide.
        currentStory = static_cast<int>(i);
        const engine::Ref<StoryItem> page = storyItems[i];
        if (!page) continue;
        page->ShowStory(false);
        co_await engine::Seconds{page->WaitTime};
        // Skip has already hidden this page and taken over the sign-in, so nothing is left to do
        // here.
        if (isSkiped) co_return;
        page->HideStory();
        // Outlasts the page's 0.25 second fade, so two pages do not overlap.
        co_await engine::Seconds{0.5};
    }
    if (isSkiped) co_return;
    GameManager::ReportEvent("StoryLine_Completed", "");
    // A story watched to the end leaves by the same way as a skipped one, which closes the popup
    // and signs in.
    co_await Skip();
}

engine::Routine StoryLine::Skip() {
    if (isSkiped) co_return;
    // Set before the first wait, so a second press or the end of the story returns above instead
    // of starting another login.
    isSkiped = true;
    if (skipPopup) skipPopup->Close();
    if (currentStory >= 0 && static_cast<std::size_t>(currentStory) < storyItems.size() && storyItems[currentStory]) {
        storyItems[currentStory]->HideStory();
    }
    // Hiding a page does not stop its narration, so the source is muted.
    if (myAudioSource) myAudioSource->SetMuted(true);
    Loading("");
    co_await SignIn::WaitForStartUp();
    // The guest type and the device's id as social id must be in place before Login builds its
    // payload.
    GameManager::UserLoginType(LoginType::Guest);
    GameManager::UserSocialId(GameManager::DeviceId());
    co_await Login();
}

// Sends the login request and picks the next scene from the reply: 200 applies the account and
// loads home, 201 goes on to register a guest, and a transport error or another status opens the
// login scene.
engine::Routine StoryLine::Login() {
    Loading(GameManager::LoadingMessage1LoginAPI);
    SignIn::Outcome outcome;
    // Tells a reply from a callback that did not run, which would leave outcome at its defaults.
    bool answered = false;
    std::function<void(const SignIn::Outcome&)> keep = [&outcome, &answered](const SignIn::Outcome& o) {
        outcome = o;
        answered = true;
    };
    co_await SignIn::Send(std::string(APIName::LoginURL), SignIn::LoginPayload(), keep);
    if (!answered || outcome.transportError) {
        LoadScene("Login");
        co_return;
    }
    if (outcome.status == 200) {
        SignIn::ApplyLogin(outcome.content);
        Loading(GameManager::LoadingMessage2HomeSceneLoad);
        if (GeneralFunction::intance) GeneralFunction::intance->LoadHomeScene("Splash EmitLoginWebService");
        co_return;
    }
    if (outcome.status == 201) {
        co_await GuestRegistration();
        co_return;
    }
    LoadScene("Login");
}

// Tries to create a guest account, preparing the guest and taking a new name on each attempt, so
// the payload has to be built after both.
engine::Routine StoryLine::GuestRegistration() {
    for (int attempt = 0; attempt < kRegistrationTries; ++attempt) {
        SignIn::PrepareGuest();
        GameManager::PlayerName(SignIn::NewGuestName());
        const base::Json payload = SignIn::RegisterPayload();
        SignIn::Outcome outcome;
        std::function<void(const SignIn::Outcome&)> keep = [&outcome](const SignIn::Outcome& o) { outcome = o; };
        co_await SignIn::Send(std::string(APIName::SignUpURL), payload, keep);
        if (outcome.transportError || outcome.status != 200) {
            base::Log::Warning("game.server", "guest registration failed (" + std::to_string(outcome.status) + "): " + outcome.message);
            continue;
        }
        // The player data comes from the payload that was sent, which is why it is kept until the
        // reply.
        SignIn::ApplyRegistration(outcome.content, base::json::GetObject(payload, "PlayerData"));
        if (GameManager::isTutorialPlayed()) {
            Loading(GameManager::LoadingMessage2HomeSceneLoad);
            if (GeneralFunction::intance) GeneralFunction::intance->LoadHomeScene("Splash EmitSignUpdWebservice");
        } else {
            PartyManager::StartTutorialLevel();
        }
        co_return;
    }
    LoadScene("Login");
}

}  // namespace game
