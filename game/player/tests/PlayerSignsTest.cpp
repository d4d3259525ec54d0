// What a player object shows of itself on the shipped player template, on real frames: its team
// signs per mode, the carried-mineral marker, the dissolve kept through a change of look, the
// death sound, the mineral burst, and which consumables it may use.
#include "../../tests/TestClient.h"

#include <game/core/GameManager.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/HealthController.h>
#include <game/player/MinneralUi.h>
#include <game/player/PlayerShaderEffect.h>

#include <character/Item.h>
#include <character/ItemList.h>
#include <engine/content/Builtin.h>
#include <engine/core/SceneObject.h>
#include <engine/render/Material.h>
#include <engine/render/ParticleSystem.h>
#include <engine/render/RenderComponents.h>
#include <engine/sound/SoundComponents.h>

#include <gtest/gtest.h>

#include <string>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// Builds the record handed to SetupPlayerData, with an empty PlayerData object and both counters
// at zero. Only the id and the team vary between calls. A record with the id "me" stands for the
// local player, because each test first sets GameManager::UserId to "me".
base::Json Record(const std::string& userId, std::int64_t team) {
    return {{"UserId", userId}, {"IsBot", false}, {"Name", "P " + userId}, {"TeamId", team},
            {"PlayerData", base::Json::object()}, {"EnemyKill", 0}, {"DeathCount", 0}};
}

/// The shipped agent template, bound to a record (no room: the test binds it by hand).
Ref<MyPlayerController> Spawn(engine::Client& client, const std::string& userId, std::int64_t team) {
    const Ref<SceneObject> prototype = engine::Builtin::LoadTemplate("Players/Male_0");
    EXPECT_TRUE(prototype);
    // The prototype stays untouched: every call gets its own clone, so a test can destroy one
    // player and spawn the next from the same template.
    const Ref<SceneObject> player = engine::Clone(prototype);
    // The clone goes through a 20 ms step before the record is bound, so SetupPlayerData works on
    // an object that has already run in the world.
    client.Advance(0.02);
    const Ref<MyPlayerController> controller = player->Get<MyPlayerController>();
    controller->SetupPlayerData(Record(userId, team));
    return controller;
}

/// "hidden", "blue" or "red": what the first team sign shows.
std::string SignOf(const Ref<MyPlayerController>& player) {
    EXPECT_EQ(player->teamSignObjects.size(), 2u);
    const Ref<engine::Renderer> sign = player->teamSignObjects.front();
    // Visibility is judged through the hierarchy, so a sign under an inactive parent also counts
    // as hidden. This comes before the material check because a hidden sign may still carry a
    // colour.
    if (!sign->Owner()->IsActiveInHierarchy()) return "hidden";
    const std::string name = sign->SharedMaterial() ? sign->SharedMaterial()->Name() : "";
    // An unexpected material is returned with its name, and a missing one as a bare "other: ", so
    // a failed comparison prints what the sign really showed.
    return name == "TeamSignBlue" ? "blue" : name == "TeamSignRed" ? "red" : "other: " + name;
}

TEST(PlayerSigns, TeamSignsFollowTheModeTeamsAbsoluteInTeamModesRelativeInSurvival) {
    struct Case {
        GameMode mode;
        std::int64_t team;
        std::int64_t myTeam;
        const char* sign;
    };
    // The team pairs are chosen to tell the two rules apart. Team 0 seen by a player of team 1 is
    // blue in DeathMatch although it is the enemy, while team 0 seen by a player of team 3 is red
    // in SurvivalMode.
    const Case cases[] = {
        {GameMode::StoryMode, 0, 0, "hidden"},
        {GameMode::DeathMatch, 0, 1, "blue"},  // team 0 is blue on every device
        {GameMode::DeathMatch, 1, 1, "red"},
        {GameMode::MineralHuntMode, 1, 0, "red"},
        {GameMode::SurvivalMode, 3, 3, "blue"},  // the local player's team is blue
        {GameMode::SurvivalMode, 0, 3, "red"},
    };
    RunGameClient([&](engine::Client& client) {
        GameManager::UserId("me");
        for (const Case& c : cases) {
            // Mode and local team must be in place before Spawn, because the sign is read straight
            // after it with no further frame or refresh.
            GameManager::currentGameMode(c.mode);
            GameManager::MyTeamId = c.myTeam;
            const Ref<MyPlayerController> player = Spawn(client, "other", c.team);
            EXPECT_EQ(SignOf(player), c.sign) << "mode " << static_cast<int>(c.mode) << " team " << c.team;
            engine::Destroy(player->Owner());
            // The step after Destroy lets the removal take effect, so the next case starts without
            // the previous player.
            client.Advance(0.02);
        }
    });
}

TEST(PlayerSigns, OnlyOthersSeeTheCarriedMineralsAboveTheHeadAndOnlyTheCarrierItsAura) {
    RunGameClient([&](engine::Client& client) {
        GameManager::UserId("me");
        GameManager::MyTeamId = 0;
        GameManager::currentGameMode(GameMode::MineralHuntMode);
        const Ref<MyPlayerController> me = Spawn(client, "me", 0);
        const Ref<MyPlayerController> other = Spawn(client, "other", 1);
        // Joins the names of whatever is visible, so both together would read "headaura".
        // Comparing with "aura" therefore also proves that the head marker is off.
        const auto shown = [](const Ref<MyPlayerController>& p) {
            const Ref<MinneralUi> ui = p->mineralPointEffectObject;
            return std::string(ui->mineralOnHead->IsActiveInHierarchy() ? "head" : "") +
                   (ui->playerBodyAura->IsActiveInHierarchy() ? "aura" : "");
        };
        ASSERT_TRUE(me->mineralPointEffectObject);
        EXPECT_EQ(shown(me), "");
        me->AddMineralPoint("4");
        other->AddMineralPoint("5");
        EXPECT_EQ(shown(me), "aura");
        EXPECT_EQ(shown(other), "head");

        // The burst has to come before ResetMineralPoint, since it depends on the points still
        // being carried. The same call after the reset creates nothing, as the end of the test
        // shows.
        other->BlastMineralOnDeath();
        const Ref<SceneObject> blast = engine::FindObject("MineralBlast(Clone)");
        ASSERT_TRUE(blast) << "the carrier's points burst where it fell";
        EXPECT_NEAR(blast->GetTransform().Position().y, other->Owner()->GetTransform().Position().y + 1.0f, 1e-4);
        EXPECT_TRUE(blast->Get<engine::ParticleSystem>()->IsPlaying());

        other->ResetMineralPoint();
        EXPECT_EQ(shown(other), "");
        GameManager::currentGameMode(GameMode::DeathMatch);
        // Changing the mode is followed by an explicit refresh of the visuals. This player still
        // carries its 4 points, so the empty answer comes from the mode alone.
        me->UpdateMineralPointVisual();
        EXPECT_EQ(shown(me), "") << "outside mineral hunt neither shows";
        // Both bursts would have the same name, so the first is removed at once. Otherwise the
        // search below would find it and the check could not tell whether a second one appeared.
        engine::DestroyNow(blast);
        other->BlastMineralOnDeath();
        EXPECT_FALSE(engine::FindObject("MineralBlast(Clone)")) << "nothing carried, nothing bursts";
    });
}

TEST(PlayerSigns, ADissolvedPlayerStaysDissolvedWhenItsSignsChangeAndDiesWithASound) {
    RunGameClient([&](engine::Client& client) {
        GameManager::UserId("me");
        GameManager::MyTeamId = 0;
        GameManager::currentGameMode(GameMode::DeathMatch);
        const Ref<MyPlayerController> other = Spawn(client, "other", 0);
        other->DissolvePlayer(true, 0.0f);
        // Setting up the signs again is the change of look. The flag on the controller and the one
        // on the shader effect are checked separately, because the first could survive while the
        // visible effect is lost.
        other->SetupTeamSign();
        EXPECT_TRUE(other->isPlayerDissolve);
        EXPECT_TRUE(other->playerShaderEffect->isDissolve) << "a change of look re-applies the dissolve";
        other->DissolvePlayer(false, 0.0f);
        EXPECT_FALSE(other->playerShaderEffect->isDissolve);

        GameManager::isSfxEffects(false);
        other->healthController->ChangeHealth(0);
        EXPECT_FALSE(other->deathSoundSource->IsPlaying()) << "effects off: silent";
        // The first player is already dead, so hearing the sound needs another death, and a second
        // player supplies it after effects are switched on.
        const Ref<MyPlayerController> second = Spawn(client, "second", 1);
        GameManager::isSfxEffects(true);
        second->healthController->ChangeHealth(0);
        ASSERT_TRUE(second->deathSoundSource->Clip());
        EXPECT_TRUE(second->deathSoundSource->IsPlaying());
        EXPECT_FLOAT_EQ(second->deathSoundSource->SpatialBlend(), 1.0f);
    });
}

TEST(PlayerSigns, HealingAtFullHealthAndAnyUseWhileDeadAreRefusedAndOnlyStoryModeAutoShoots) {
    RunGameClient([&](engine::Client& client) {
        GameManager::UserId("me");
        GameManager::currentGameMode(GameMode::StoryMode);
        const Ref<MyPlayerController> player = Spawn(client, "me", 0);
        ASSERT_TRUE(player->itemManager && player->itemManager->itemList);
        const auto item = [&](int id) {
            const kit::Item* record = player->itemManager->itemList->Find(id);
            EXPECT_NE(record, nullptr) << id;
            // Hands out a copy of the list's record, so the call under test never works on the
            // entry that the item list itself holds.
            return Ref<kit::Item>(new kit::Item(*record));
        };
        // CanUseItem appends its answers to the vector, so their number and order are part of each
        // expectation. {false, true} means one answer refused and a later one agreed; the single
        // false is enough for a refusal.
        const auto answers = [&](int id) {
            std::vector<bool> results;
            player->CanUseItem(item(id), results);
            return results;
        };
        EXPECT_EQ(answers(8), (std::vector<bool>{false, true})) << "a health kit at full health";
        EXPECT_EQ(answers(18), (std::vector<bool>{true})) << "a grenade heals nothing";
        player->healthController->ChangeHealth(60);
        EXPECT_EQ(answers(17), (std::vector<bool>{true}));
        // Item 18 was allowed a moment ago at full health, so the change to a lone false comes
        // from death and not from the item.
        player->healthController->ChangeHealth(0);
        EXPECT_EQ(answers(18), (std::vector<bool>{false})) << "the dead use nothing";

        struct Case {
            GameMode mode;
            bool setting;
            bool autoShoot;
        };
        // Auto shoot needs both story mode and the setting. The second case switches off only the
        // setting, the last two change only the mode.
        for (const Case c : {Case{GameMode::StoryMode, true, true}, Case{GameMode::StoryMode, false, false},
                             Case{GameMode::DeathMatch, true, false}, Case{GameMode::SurvivalMode, true, false}}) {
            // The mode is set before SetIsAutoAim because the resulting flag is read right after
            // that call, without a frame in between.
            GameManager::currentGameMode(c.mode);
            player->SetIsAutoAim(c.setting);
            EXPECT_EQ(player->shooterMeleeInput->isAutoShootEnabled, c.autoShoot) << static_cast<int>(c.mode);
        }
    });
}

}  // namespace
}  // namespace game::test
