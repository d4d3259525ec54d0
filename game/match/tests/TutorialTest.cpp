// The tutorial level's manager on real frames: steps advance by themselves or by their
// operation, messages are typed without cutting a bold tag, the damage guard keeps the player
// alive, the cover hint glows once, the back button and the last step end the tutorial, and the
// waves take their tuning.
#include "../../tests/TestClient.h"

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/match/GameScene/AI/Enemy/EnemyManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/match/Tutorial/LevelTutorialManager.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/HealthController.h>

#include <base/Log.h>
#include <character/CharacterTypes.h>
#include <engine/core/SceneObject.h>
#include <engine/render/RenderComponents.h>

#include <gtest/gtest.h>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

/// Holds the local player for the tutorial; its own set-up stays off.
class QuietLevel final : public LevelManager {
public:
    engine::Routine SetupingLevel() override { co_return; }
};

// Builds the scene the tests share: a quiet level, a player with health and the manager under
// test. The members are built before the constructor body runs, so `log` already listens while the
// scene is set up.
struct Tutorial {
    Ref<LevelTutorialManager> manager;
    Ref<MyPlayerController> player;
    Ref<HealthController> health;
    base::LogCapture log;

    explicit Tutorial(engine::Client& client) {
        kit::RegisterCharacterTypes();
        GameManager::isTutorialOn = true;
        // The flag is static and an earlier test may have left it true; cleared here, a later true
        // shows that this tutorial set it.
        GameManager::isTutorialPlayed(false);
        const Ref<QuietLevel> level = SceneObject::Create("Level")->AddComponent<QuietLevel>();
        const Ref<SceneObject> body = SceneObject::Create("Player");
        health = body->AddComponent<HealthController>();
        player = body->AddComponent<MyPlayerController>();
        player->healthController = health;
        manager = SceneObject::Create("Tutorial")->AddComponent<LevelTutorialManager>();
        manager->isStartIntroEnable = false;
        Play(client, 0.1);
        level->localPlayerController = player;
    }

    // With the default empty `value` the searched text stops after the second colon and space, so
    // only the event's name is checked. A value of 4 for Tutorial_Skiped searches for
    // "ReportEvent: Tutorial_Skiped : 4".
    [[nodiscard]] bool Reported(const std::string& event, const std::string& value = "") const {
        return log.Contains("ReportEvent: " + event + " : " + value);
    }
};

LevelTutorialStep Step(const std::string& message, bool autoNext, float autoHide = 0.5f) {
    LevelTutorialStep step;
    step.message = message;
    step.isAutoNext = autoNext;
    step.autoHide = autoHide;
    return step;
}

TEST(Tutorial, StepsGoOnByThemselvesOrByTheirOperationAndTheLastEndsTheTutorial) {
    RunGameClient([](engine::Client& client) {
        Tutorial t(client);
        // Only the middle step waits. Index 0 goes on to 1 by itself, NextStep moves 1 to 2, and 2
        // goes on to 3, which is one past the last step.
        t.manager->tutorialStepsMobile = {Step("Welcome", true), Step("Walk", false), Step("Done", true)};
        int started = 0, ended = 0;
        // Bound by reference, so the listeners sit on the manager's own steps and not on copies.
        for (LevelTutorialStep& step : t.manager->tutorialStepsMobile) {
            (void)step.onStart.AddListener([&] { ++started; });
            (void)step.onEnd.AddListener([&] { ++ended; });
        }
        t.manager->SetupTutorial();
        EXPECT_TRUE(t.Reported("Level_Tutorial_Started"));
        EXPECT_TRUE(GameManager::IsAutoShoot().Value());
        t.manager->StartTutorial();
        Play(client, 1.5);
        EXPECT_EQ(t.manager->currentIndex, 1) << "the first step went on by itself";
        EXPECT_EQ(started, 2);
        Play(client, 2.0);
        EXPECT_EQ(t.manager->currentIndex, 1) << "the second waits for its operation";
        t.manager->NextStep();
        Play(client, 2.5);
        EXPECT_EQ(t.manager->currentIndex, 3);
        EXPECT_EQ(ended, 3);
        EXPECT_TRUE(GameManager::isTutorialPlayed());
        EXPECT_TRUE(t.Reported("Level_Tutorial_Completed"));
    });
}

TEST(Tutorial, AnEmptyStepListEndsAtTheFirstStepAndTheBackButtonReportsTheStep) {
    RunGameClient([](engine::Client& client) {
        Tutorial t(client);
        t.manager->SetupTutorial();
        t.manager->NextStep();
        EXPECT_TRUE(GameManager::isTutorialPlayed());
        EXPECT_TRUE(t.Reported("Level_Tutorial_Completed"));

        // The first half left the flag true; without this reset the last check would pass even if
        // the back button did nothing.
        GameManager::isTutorialPlayed(false);
        // Set by hand while the step list is empty: the report carries the index as it stands.
        t.manager->currentIndex = 4;
        t.manager->OnBackBtn();
        EXPECT_TRUE(t.Reported("Tutorial_Skiped", "4"));
        EXPECT_TRUE(GameManager::isTutorialPlayed());
    });
}

TEST(Tutorial, TypingNeverCutsABoldTagAndColoursWhatIsTyped) {
    const std::string text = "Take <b>cover</b> now";
    // The first five characters, "Take ", go inside the white tag and the rest follows unchanged
    // after it. The cut falls just before the bold tag, so no tag is split.
    EXPECT_EQ(LevelTutorialManager::TypedText(text, 5), "<color=white>Take </color><b>cover</b> now");
    RunGameClient([&](engine::Client& client) {
        Tutorial t(client);
        t.manager->messageLbl = SceneObject::Create("Message")->AddComponent<ui::Label>();
        t.manager->tutorialStepsMobile = {Step(text, false)};
        std::vector<std::string> seen;
        t.manager->NextStep();
        // A hundred frames of 0.02 seconds give two seconds of typing. The label is read before
        // each advance, so the text that NextStep itself leaves there is sampled too.
        for (int f = 0; f < 100; ++f) {
            seen.push_back(t.manager->messageLbl->Text());
            client.Advance(0.02);
        }
        for (const std::string& label : seen) {
            if (label.find("<color=white>") == std::string::npos) continue;  // put in before the typing starts
            ASSERT_EQ(label.rfind("<color=white>", 0), 0U) << label;
            const std::size_t cut = label.find("</color>");
            ASSERT_NE(cut, std::string::npos) << label;
            // 13 is the length of the opening colour tag, so this is the typed part alone.
            const std::string typed = label.substr(13, cut - 13);
            // A typed part that stops inside the bold tag has no closing bracket after its last
            // opening one and fails; one that stops within the word "cover" passes.
            const std::size_t open = typed.rfind('<');
            if (open != std::string::npos) {
                EXPECT_NE(typed.find('>', open), std::string::npos) << "a tag cut in half: " << label;
            }
        }
        EXPECT_EQ(seen.back(), "<color=white>" + ExtentionMethods::WrapText(text, 60) + "</color>");
    });
}

TEST(Tutorial, NoSingleHitKillsTheImmortalLineIsTwentyAndTheCoverGlowsOnce) {
    struct Case {
        float health;
        int hit;
        int applied;
        bool immortal;
    };
    // A hit of 30 at health 25 would kill and is cut to 0; a hit of 10 passes whole. The immortal
    // flag goes by the health before the hit: 25 less 10 leaves 15 and 100 less 90 leaves 10, both
    // under twenty, yet only the case that starts at 20 sets it.
    const Case cases[] = {{25, 30, 0, false}, {25, 10, 10, false}, {20, 5, 5, true}, {100, 90, 90, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.health);
        RunGameClient([&](engine::Client& client) {
            Tutorial t(client);
            t.manager->SetupTutorial();
            t.health->currentHealth = c.health;
            kit::Damage damage;
            damage.damageValue = c.hit;
            t.health->damageStarting.Raise(damage);
            // The listener changes the raised object in place, so the outcome is read from the
            // same `damage`.
            EXPECT_EQ(damage.damageValue, c.applied);
            EXPECT_EQ(t.health->isImmortal, c.immortal);
        });
    }
    RunGameClient([](engine::Client& client) {
        Tutorial t(client);
        t.manager->CoverBarrierObject = SceneObject::Create("Cover");
        const Ref<engine::Renderer> renderer = t.manager->CoverBarrierObject->AddComponent<engine::Renderer>();
        t.manager->glowingMaterial = Ref<engine::MaterialAsset>(new engine::MaterialAsset());
        t.manager->glowingMaterial->name = "Glow";
        t.manager->ActivateCoverHintDetection(true);
        // Puts the previous hit well into the past, so the first call below cannot pair up with
        // it. No frame runs between the two calls, so the second follows at the same clock time.
        t.manager->lastDamageAt = -10.0;
        kit::Damage damage;
        t.manager->OnStartReciveDamage(damage);
        EXPECT_TRUE(renderer->SharedMaterials().empty()) << "one hit is no volley";
        t.manager->OnStartReciveDamage(damage);
        ASSERT_EQ(renderer->SharedMaterials().size(), 1U);
        EXPECT_FALSE(t.manager->isCoverHintEnable) << "the hint is spent";
    });
}

TEST(Tutorial, TheWavesTakeTheirTuningAndAMissingGeneratorIsLeftOut) {
    RunGameClient([](engine::Client& client) {
        const Ref<EnemyManager> enemies = SceneObject::Create("Enemies")->AddComponent<EnemyManager>();
        // Only two points exist, so SetupTutorial has to manage with a short list and not reach
        // past it.
        enemies->generatorPoints.resize(2);
        Tutorial t(client);
        t.manager->b_spawn_w2 = SceneObject::Create("Field")->AddComponent<ui::TextField>();
        t.manager->SetupTutorial();
        EXPECT_FLOAT_EQ(enemies->generatorPoints[0].MinbufferTime, 1.0f);
        EXPECT_FLOAT_EQ(enemies->generatorPoints[0].MaxbufferTime, 1.0f);
        EXPECT_FLOAT_EQ(enemies->generatorPoints[0].minTimeWait, 60.0f);
        EXPECT_FLOAT_EQ(enemies->generatorPoints[1].MinbufferTime, 2.0f);
        EXPECT_FLOAT_EQ(enemies->generatorPoints[1].maxTimeShoot, 0.5f);
        EXPECT_EQ(t.manager->b_spawn_w2->Text(), "2");
    });
}

}  // namespace
}  // namespace game::test
