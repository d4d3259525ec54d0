// A team-match death between two clients on the relay, on the manual clock: the killed player's
// owner watches its killer, both clients see it dissolve and come back, and the owner stands at
// its team's spawn point with full health, a fresh loadout and a birth report; a death after
// the match has ended stays. The players are the game's real player template on a team map.
#include "../../multiplayer/tests/KitPlayers.h"
#include "../../multiplayer/tests/RoomWorld.h"

#include <game/GameTypes.h>
#include <game/core/LevelScript/AssetItemInfo.h>
#include <game/core/LevelScript/GameData.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/multiplayer/Player/SyncPlayer.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/Inventory/MP_Inventory.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <character/CharacterTypes.h>
#include <character/ThirdPersonCamera.h>
#include <engine/physics/Collider.h>
#include <netplay/NetView.h>
#include <netplay/Network.h>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

constexpr std::size_t kClients = 2;
// Must equal the position of the "blue" object in the scene written below, since the distance
// checks compare players with this constant and not with the scene object.
const glm::vec3 kBlueSpawn{4.0f, 0.1f, 2.0f};

// Fills the content root of the test world: character content first, then the shipped resources
// the player template and weapons draw on, and last a small team map that replaces the Arena scene
// file.
void AddTeamMapContent(const std::filesystem::path& root) {
    AddCharacterContent(root);
    const std::filesystem::path source = std::filesystem::path(SF_SOURCE_DIR) / "content";
    // Without overwrite_existing, std::filesystem::copy reports an error when a target file is
    // already there, and recursive is needed to bring the subfolders along.
    const auto copy = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    for (const char* part : {"Weapons", "Players", "Audio", "ParticleEffects"}) std::filesystem::copy(source / "Resources" / part, root / "Resources" / part, copy);
    std::filesystem::copy(source / "placeholder-types.json", root / "placeholder-types.json", copy);
    // The spawn lists refer to objects of the same scene by id: "#blue" is the object whose id is
    // "blue". The two spawns lie 8 units apart, so a player brought back at the wrong team's point
    // cannot pass the 0.5 unit check.
    std::ofstream(root / "scenes/Arena.scene.json") << R"({"format": "scene/1", "objects": [
        {"id": "floor", "name": "Level", "components": [{"type": "MeshCollider", "fields": {"mesh": "res:Meshes/LevelFloor"}}]},
        {"id": "camera", "name": "Main Camera", "template": "Templates/Camera/ThirdPersonCamera"},
        {"id": "tdm", "name": "LevelManagerDeathMatch", "components": [{"type": "LevelManagerDeathMatch"}]},
        {"id": "map", "name": "MapSceneDetails", "components": [{"type": "MapSceneDetails",
            "fields": {"team0SpawnPoints": ["#blue"], "team1SpawnPoints": ["#red"]}}]},
        {"id": "blue", "name": "BlueSpawn", "position": [4, 0.1, 2], "components": []},
        {"id": "red", "name": "RedSpawn", "position": [-4, 0.1, 2], "components": []}]})";
}

// The name becomes the last part of the prefab path, so "M416" gives "Weapons/Holding/M416".
// RifleInHand later compares the held object's name with the same word. The clip size matters too,
// because the loadout check counts ammunition in clips.
std::shared_ptr<WeaponInfo> Weapon(WeaponIdName id, int ammoItem, int clip, const char* name) {
    auto w = std::make_shared<WeaponInfo>();
    w->weaponId = id;
    w->ammoItemId = ammoItem;
    w->ammoClipSize = clip;
    w->weaponHoldingPrefab = std::string("Weapons/Holding/") + name;
    return w;
}

class RespawnOverRelay : public ::testing::Test {
protected:
    void SetUp() override {
        // Both type registrations come before the room is entered, because scenes and templates
        // name their components by type and need those names known when objects are built.
        kit::RegisterCharacterTypes();
        RegisterGameTypes();
        // Each client gets its own settings. The index serves as user number and as team, so
        // client 0 is user0 on team 0 and client 1 is user1 on team 1, which makes them enemies.
        world.clients.RunOnEach([](engine::Client&, std::size_t i) {
            GameManager::UserId("user" + std::to_string(i));
            GameManager::currentGameMode(GameMode::DeathMatch);
            GameManager::MyTeamId = static_cast<std::int64_t>(i);
            // With 300 seconds and a target of 3 kills, the single kill of a test does not end the
            // match by itself; the second test ends it by setting isGameOver.
            GameManager::DeathMatchTimeInSeconds = 300;
            GameManager::DeathMatchTargetKill = 3;
            GameManager::currentGameHasBotPlayer = false;
            GameManager::useSpectatorMode = false;
            GameManager::TotalActualPlayerCount = 2;
            GameManager::isGameOver = false;
            auto agent = std::make_shared<DBPlayerInfo>();
            agent->AssetId = "agent";
            agent->playerPrefabPath = "Players/Male_0";
            GameData::intance().players = {agent};
            GameData::intance().weaponList = {Weapon(WeaponIdName::Pistol, 101, 12, "Pistol"),
                                              Weapon(WeaponIdName::M416, 102, 30, "M416")};
            const Ref<SceneObject> session = SceneObject::Create("Session");
            // The session object holds the match records in its PartyManager and has to outlive
            // the scene change on the way into the match.
            engine::KeepAcrossScenes(session);
            session->AddComponent<PartyManager>()->currentPlayerData = MatchRecords(kClients);
        });
        world.SettleRegionSearch();
        ASSERT_TRUE(world.EnterOneGameRoom(kClients, "respawn-room"));
        // Both players are in, registered everywhere, with their rifles in hand.
        ASSERT_TRUE(world.Until([&] {
            // Checks each player on each client, 2 x 2 = 4 combinations. One missing player or
            // rifle makes the whole condition false and it is tried again, so no test starts with
            // a half-built copy.
            for (std::size_t c = 0; c < kClients; ++c) {
                for (std::size_t p = 0; p < kClients; ++p) {
                    if (!world.On(c, [&] { return Player(p) && RifleInHand(p); })) return false;
                }
            }
            return true;
        }, 1200));
    }

    // Looks the player up in the level of the client whose world is current, so it must run inside
    // world.On. Player(0) is the owner's object on client 0 and its copy on client 1. Before a
    // level exists it returns an empty reference, which lets SetUp poll it.
    static Ref<MyPlayerController> Player(std::size_t p) {
        const auto level = LevelManager::instance;
        if (!level) return {};
        return engine::RefCast<MyPlayerController>(level->GetPlayerControllerByUserId("user" + std::to_string(p)));
    }
    static bool RifleInHand(std::size_t p) {
        const auto player = Player(p);
        const auto guns = player ? player->Get<kit::ShooterManager>() : Ref<kit::ShooterManager>();
        return guns && guns->rightWeapon && guns->rightWeapon->Owner()->Name() == "M416";
    }
    static glm::vec3 Where(std::size_t p) { return Player(p)->Owner()->GetTransform().Position(); }
    static bool Dead(std::size_t p) { return Player(p)->isPlayerDeath(); }
    // A missing collider and a disabled one both count as not colliding. The player itself must
    // exist, as for Where and Dead; only RifleInHand tolerates its absence.
    static bool Collides(std::size_t p) {
        const auto body = Player(p)->Owner()->FindInChildren<engine::CapsuleCollider>();
        return body && body->IsEnabled();
    }

    /// The server's answer to a deadly hit of player 1 on player 0 ("LastDamage", then the
    /// players' health), as every client applies it.
    void KillPlayer0() {
        for (std::size_t c = 0; c < kClients; ++c) {
            world.On(c, [] {
                const auto victim = Player(0);
                const auto killer = Player(1);
                // The order matters: the damage with its sender arrives before the health drops to
                // 0, so the victim can find its killer in the damage history at the moment it
                // dies. The 500 points exceed the full health of 120.
                victim->playerDamageManager->SetLastHelathCatch(0);
                victim->playerDamageManager->ReceiveDamageOverNetwork(
                    {{"DamageValue", 500}, {"DamageType", "projectile"}, {"SenderId", killer->healthController->controllerInfo->id},
                     {"ReceiverId", victim->healthController->controllerInfo->id}});
                victim->playerDamageManager->ReceiveHealthChangeNetwork(0);
                killer->playerDamageManager->ReceiveHealthChangeNetwork(120);
            });
        }
    }
    /// Runs frames for `seconds` of game time.
    void Seconds(double seconds) { world.Step(static_cast<int>(seconds / RoomWorld::kFrame + 0.5)); }

    RoomWorld world{kClients, {}, AddTeamMapContent};
};

TEST_F(RespawnOverRelay, AKilledPlayerWatchesItsKillerAndComesBackAtItsTeamsSpawnWithAFreshLoadout) {
    // The owner walked away from its spawn before it was shot.
    world.On(0, [] { Player(0)->Owner()->GetTransform().SetPosition(glm::vec3(0.0f, 0.1f, -3.0f)); });
    Seconds(1.0);
    // From (0, 0.1, -3) to the spawn is sqrt(16 + 25), about 6.4 units. Without this distance, the
    // later check that the player stands at its spawn would prove nothing. It is measured on
    // client 1, so the move has also crossed the relay.
    ASSERT_GT(world.On(1, [] { return glm::distance(Where(0), kBlueSpawn); }), 3.0f) << "the copy follows the owner";
    KillPlayer0();
    Seconds(0.5);
    for (std::size_t c = 0; c < kClients; ++c) {
        world.On(c, [c] {
            EXPECT_TRUE(Dead(0)) << c;
            EXPECT_FALSE(Collides(0)) << c;
            EXPECT_TRUE(Player(0)->Get<SyncPlayer>()->stopStateStream) << c;
        });
    }
    // Camera, death report and items are checked on client 0 alone, because it owns the killed
    // player.
    world.On(0, [] {
        EXPECT_EQ(Player(0)->lastKillerPlayer, Player(1)) << "found in the owner's damage history";
        EXPECT_FALSE(Player(0)->isAliveOnServer) << "the death was reported";
        EXPECT_TRUE(Player(0)->itemManager->Items().empty()) << "a dead player's items go";
        const auto camera = kit::ThirdPersonCamera::Find();
        ASSERT_TRUE(camera);
        EXPECT_EQ(camera->mainTarget, Player(1)->Owner());
        EXPECT_EQ(camera->CurrentStateName(), "KillerCamera");
        EXPECT_FALSE(Player(0)->shooterMeleeInput->steersCamera);
    });

    // Two seconds after the report the body dissolves; 1.5 s later the owner is brought back.
    Seconds(2.0);
    // About 2.5 s after the kill: the respawn has begun, but the player is still dead. Both flags
    // are true together only in this stretch, before the owner is brought back at about 3.5 s.
    for (std::size_t c = 0; c < kClients; ++c) {
        world.On(c, [c] {
            EXPECT_TRUE(Player(0)->isRespawning) << c;
            EXPECT_TRUE(Dead(0)) << c;
        });
    }
    // Now about 4 s after the kill, between the return at 3.5 s and the end of the respawn at 5 s.
    // The player is alive and at its spawn, but not yet solid.
    Seconds(1.5);
    world.On(0, [] {
        EXPECT_FALSE(Dead(0));
        EXPECT_TRUE(Player(0)->isAliveOnServer) << "the birth was reported";
        EXPECT_FLOAT_EQ(Player(0)->healthController->currentHealth, 120.0f);
        EXPECT_LT(glm::distance(Where(0), kBlueSpawn), 0.5f);
        EXPECT_FALSE(Collides(0)) << "solid again only when the respawn ends";
        const auto camera = kit::ThirdPersonCamera::Find();
        EXPECT_EQ(camera->mainTarget, Player(0)->Owner());
        EXPECT_TRUE(Player(0)->shooterMeleeInput->steersCamera);
    });
    EXPECT_TRUE(world.Logged(0, "Reset Camera On Me"));
    // The copy must take the state stream again, or it would not follow the owner to the spawn
    // point.
    EXPECT_FALSE(world.On(1, [] { return Player(0)->Get<SyncPlayer>()->stopStateStream; }));

    // 2 + 1.5 + 1.5 s (and a frame on the owner): solid, seen at the spawn, and the loadout is back.
    Seconds(2.0);
    for (std::size_t c = 0; c < kClients; ++c) {
        world.On(c, [c] {
            EXPECT_FALSE(Dead(0)) << c;
            EXPECT_FALSE(Player(0)->isRespawning) << c;
            EXPECT_TRUE(Collides(0)) << c;
            EXPECT_LT(glm::distance(Where(0), kBlueSpawn), 0.5f) << c;
        });
    }
    world.On(0, [] {
        const auto items = Player(0)->itemManager;
        // 102 is the ammunition item that SetUp gave the M416. Its clip holds 30, so five clips
        // make 150. The items were emptied at death, so whatever is found here was issued again.
        ASSERT_TRUE(items->GetItem(102));
        EXPECT_EQ(items->GetItem(102)->amount, 150) << "five clips of the rifle";
        EXPECT_EQ(items->GetItem(MyPlayerController::kLoadoutExplosiveItemId)->amount, 1);
        EXPECT_TRUE(Player(0)->Get<MP_Inventory>()->getSloatItem(0));
    });
    // The counts are compared with each other, not with a number, so this shows that both clients
    // agree on the deaths.
    EXPECT_EQ(world.On(0, [] { return Player(0)->deathCount; }), world.On(1, [] { return Player(0)->deathCount; }));
}

TEST_F(RespawnOverRelay, ADeathAfterTheMatchEndedStaysAndASecondDeathReportOfTheOwnerIsIgnored) {
    // The flag is set on both clients before the kill, because each one keeps its own and each
    // decides about the respawn of its own object.
    for (std::size_t c = 0; c < kClients; ++c) world.On(c, [] { GameManager::isGameOver = true; });
    KillPlayer0();
    // Six seconds is the same total as in the test above (0.5 + 2 + 1.5 + 2), by which time a
    // normal respawn is over. A player still dead now is not merely late.
    Seconds(6.0);
    for (std::size_t c = 0; c < kClients; ++c) {
        world.On(c, [c] {
            EXPECT_TRUE(Dead(0)) << c;
            EXPECT_FALSE(Player(0)->isRespawning) << c;
            EXPECT_FALSE(Collides(0)) << c;
        });
    }
    EXPECT_FALSE(world.Logged(0, "Reset Camera On Me"));

    // The owner's copy reporting death while the server already counts it dead changes nothing.
    world.On(0, [] {
        // Set by hand, so the check does not depend on what the earlier death left in the flag.
        // The direct call to OnPlayerDeath then has to end in the logged message.
        Player(0)->isAliveOnServer = false;
        Player(0)->OnPlayerDeath(Player(0)->Owner());
    });
    EXPECT_TRUE(world.Logged(0, "user0 P0 Error : Second time OnDead Call "));
}

}  // namespace
}  // namespace game::test
