// The level's spectator view on real frames: it watches living players only, moves on when the
// watched one dies, follows the view's state in its objects, and puts the ping indicator back.
#include <game/core/GameManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/player/DeathMatch/PlayerControllerParent.h>
#include <game/player/HealthController.h>
#include <game/player/MyDeathCamera.h>

#include <base/Log.h>
#include <character/Damage.h>
#include <character/ThirdPersonCamera.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// Members are built from top to bottom and destroyed in reverse. The client must therefore stay
// above the objects created in the initialisers below it, and watched above the client.
struct SpectatorScene {
    std::vector<std::string> watched;  // outlives the client, whose objects raise events as they go
    engine::Client client;
    base::LogCapture log;
    Ref<LevelManager> level = SceneObject::Create("LevelManager")->AddComponent<LevelManager>();
    Ref<kit::ThirdPersonCamera> camera = SceneObject::Create("Camera")->AddComponent<kit::ThirdPersonCamera>();
    Ref<SceneObject> overlay = SceneObject::Create("DeathVisual");
    Ref<ui::Label> label = SceneObject::Create("Name")->AddComponent<ui::Label>();
    Ref<MyDeathCamera> view;
    std::vector<Ref<PlayerControllerParent>> players;

    explicit SpectatorScene(int count) {
        for (int i = 0; i < count; ++i) {
            const Ref<SceneObject> o = SceneObject::Create("Player" + std::to_string(i));
            o->AddComponent<HealthController>();
            const Ref<PlayerControllerParent> p = o->AddComponent<PlayerControllerParent>();
            // Player 2 has markup in the name so that a test can check it is shown as characters.
            // Teams alternate, giving 0, 1, 0 for three players.
            p->playerName = i == 2 ? "<b>Cid</b>" : "P" + std::to_string(i);
            p->playerTeamId = i % 2;
            players.push_back(p);
            level->playerControllers.push_back(p);
        }
        const Ref<SceneObject> viewObject = SceneObject::Create("DeathCamera");
        view = viewObject->AddComponent<MyDeathCamera>();
        view->deathVisualCanvas = overlay;
        view->messageLbl = label;
        // The listener captures this, so a scene has to stay where it was built. A target without
        // a player controller is noted as "?".
        view->OnTargetChange.AddListener([this](Ref<SceneObject> o) {
            const auto p = o ? o->Get<PlayerControllerParent>() : Ref<PlayerControllerParent>();
            watched.push_back(p ? p->playerName : "?");
        });
        // The new components get one frame before the test body uses them.
        client.Advance(0.02);
    }
    // The flag is static and outlives the scene, so a test that left it on would change the start
    // of the next one.
    ~SpectatorScene() { GameManager::useSpectatorMode = false; }

    // The hit carries no sender and goes straight to the health component. Its value is meant to
    // kill in one call, without a frame passing.
    void Kill(int i) {
        kit::Damage hit;
        hit.damageValue = 1000;
        players[static_cast<std::size_t>(i)]->healthController->TakeDamage(hit);
    }
};

TEST(MyDeathCamera, ItStartsOffAndWatchesOnlyLivingPlayersWrappingAround) {
    SpectatorScene s(3);
    EXPECT_FALSE(s.view->isEnable());
    EXPECT_FALSE(s.overlay->IsActiveSelf());
    s.Kill(1);
    s.Kill(2);
    s.view->SetDeathCamera(true);
    // The search tries 1 and 2 (dead) and wraps to 0.
    EXPECT_EQ(s.view->targetIndex(), 0);
    EXPECT_EQ(s.view->currentTarget, s.players[0]);
    // A single entry shows that the dead players 1 and 2 were passed over without being announced
    // as targets.
    EXPECT_EQ(s.watched, std::vector<std::string>{"P0"});
    EXPECT_TRUE(s.overlay->IsActiveSelf());
    EXPECT_EQ(s.camera->mainTarget, s.players[0]->Owner());
    EXPECT_TRUE(s.camera->lockCamera);
    EXPECT_EQ(s.label->Text(), "<color=#00FFFF><noparse>P0</noparse></color>");
    EXPECT_TRUE(s.log.Contains("ReportEvent: SPECTATOR_SELECT_NEXT_PLAYER"));
}

TEST(MyDeathCamera, NextAndPreviousStepOverTheDeadAndShowNamesAsTyped) {
    SpectatorScene s(3);
    s.view->SetDeathCamera(true);
    EXPECT_EQ(s.view->currentTarget, s.players[1]);  // the first search starts at index 1
    s.view->SelectNextTarget();
    EXPECT_EQ(s.view->currentTarget, s.players[2]);
    // The name sits inside a noparse block, so its own bold markup stays visible text and cannot
    // restyle the label.
    EXPECT_EQ(s.label->Text(), "<color=#00FFFF><noparse><b>Cid</b></noparse></color>");
    s.Kill(0);
    s.view->SelectNextTarget();
    EXPECT_EQ(s.view->currentTarget, s.players[1]) << "index 0 is dead: wraps past it";
    // The colour follows the team: P1 is in team 1, while the players of team 0 were shown in the
    // other colour.
    EXPECT_EQ(s.label->Text(), "<color=#FF1D00><noparse>P1</noparse></color>");
    s.view->SelectPreviousTarget();
    EXPECT_EQ(s.view->currentTarget, s.players[2]) << "back from 1 over the dead 0 to 2";
    EXPECT_TRUE(s.log.Contains("ReportEvent: SPECTATOR_SELECT_PREVIOUS_PLAYER"));
}

TEST(MyDeathCamera, TheWatchedPlayersDeathMovesOnAndAllDownWaitsForTheNextLiving) {
    SpectatorScene s(3);
    s.view->SetDeathCamera(true);
    ASSERT_EQ(s.view->currentTarget, s.players[1]);
    s.Kill(1);
    // No frame has passed since the kill, so the change of target happens within the damage call
    // itself.
    EXPECT_EQ(s.view->currentTarget, s.players[2]) << "at once";
    // Player 0 goes first while 2 is being watched. The death of 2 then leaves nobody to move on
    // to.
    s.Kill(0);
    s.Kill(2);
    // Everyone is down for a moment (a team match between respawns): the view stays on.
    EXPECT_TRUE(s.view->isEnable());
    EXPECT_FALSE(s.log.Contains("ReportEvent: SPECTATOR_EXIT_GAME"));
    // One frame passes with everyone dead, so the view has to survive an update without a living
    // target.
    s.client.Advance(0.02);
    // Resetting the health brings player 0 back, and the next frame has to find it without anyone
    // asking for a new target.
    s.players[0]->healthController->ResetHealth();
    s.client.Advance(0.02);
    EXPECT_EQ(s.view->currentTarget, s.players[0]) << "the first to live again is watched";
    EXPECT_TRUE(s.view->isEnable());
}

TEST(MyDeathCamera, WithNobodyToWatchTheViewLeavesAndObjectsFollowItsState) {
    SpectatorScene s(1);
    const Ref<SceneObject> spectatorOnly = SceneObject::Create("SpectatorButtons");
    spectatorOnly->AddComponent<DeathCameraObject>()->enableWhileUseingDeathCamera = true;
    const Ref<SceneObject> playOnly = SceneObject::Create("Controls");
    // The flag is left at its default here, which gives the opposite behaviour: active while the
    // view is off and hidden while it is on.
    playOnly->AddComponent<DeathCameraObject>();
    int exits = 0;
    s.view->OnExit.AddListener([&exits] { ++exits; });
    s.client.Advance(0.02);
    EXPECT_FALSE(spectatorOnly->IsActiveSelf()) << "an object takes the view's state at its start";
    EXPECT_TRUE(playOnly->IsActiveSelf());

    s.view->SetDeathCamera(true);
    EXPECT_EQ(s.view->currentTarget, s.players[0]) << "one player: the search starts at 0";
    EXPECT_TRUE(spectatorOnly->IsActiveSelf());
    EXPECT_FALSE(playOnly->IsActiveSelf());
    // An object made while the view is on takes the on state.
    const Ref<SceneObject> late = SceneObject::Create("LateButtons");
    late->AddComponent<DeathCameraObject>()->enableWhileUseingDeathCamera = true;
    // Switching the object off and on before its first frame must not make it lose the view's
    // state.
    late->SetActive(false);
    late->SetActive(true);
    s.client.Advance(0.02);
    EXPECT_TRUE(late->IsActiveSelf());

    s.Kill(0);
    // The previous test shows that deaths alone keep the view on. Here a target is asked for
    // outright and none can be found, which ends the spectating.
    s.view->SelectNextTarget();  // nobody lives: the view leaves the match
    EXPECT_TRUE(s.log.Contains("No LookTarget Found"));
    EXPECT_TRUE(s.log.Contains("ReportEvent: SPECTATOR_EXIT_GAME"));
    // The count covers the kill and the search together, so leaving must raise the event once and
    // not once for each.
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(s.view->isEnable());
    EXPECT_FALSE(spectatorOnly->IsActiveSelf());
    EXPECT_TRUE(playOnly->IsActiveSelf());
}

}  // namespace
}  // namespace game::test
