// Ten players of the game's player template in a team death match firefight, five a side, in
// one process over the loopback relay hub on the manual clock: every client's player walks
// towards the nearest opponent, turns its view onto it through the camera axes and holds the
// trigger of its automatic rifle (reloading from its five clips), and throws the grenade of its
// loadout once a life, so every device replays nine copies' shots, trigger calls, aim streams and
// throws.
// With no game server here no hit is applied by itself: every few seconds one player is killed
// as the server's answer would kill it on every device, and respawns at its team's spawn with a
// fresh loadout. The match lasts its whole time. Figures: the client threads' CPU per client frame, beside the
// same figure of the plain match (`TenPlayerTeamDeathMatch`, kit characters without weapons)
// in the same run, and the frames the relay took in per player-second.
#include <game/multiplayer/tests/KitPlayers.h>

#include "TeamMatchBench.h"

#include <game/GameTypes.h>
#include <game/core/LevelScript/AssetItemInfo.h>
#include <game/core/LevelScript/GameData.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/MP_vThrowManager.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <character/CharacterTypes.h>
#include <character/ShooterWeapon.h>
#include <character/ThirdPersonInput.h>
#include <engine/platform/InputSystem.h>
#include <relay/Relay.h>

#include <benchmark/benchmark.h>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

using engine::Ref;
using engine::SceneObject;
using game::test::RoomWorld;

constexpr const char* kPlayerPath = "Players/Male_0";
constexpr std::size_t kClients = 10;
constexpr std::int64_t kMatchSeconds = 60;
/// Game seconds between two kills (each of another player, in turn).
constexpr double kKillEvery = 4.0;

/// Rounds fired by every gun on every client, owners' and copies' replays alike.
std::atomic<std::uint64_t> roundsFired{0};
/// Respawns seen by the owners.
std::atomic<std::uint64_t> respawns{0};
/// Grenades launched, owners' and copies' alike.
std::atomic<std::uint64_t> grenadesThrown{0};

/// The local player's fighter: closes to 12 m of the nearest opponent, keeps its view on it with
/// the camera axes and holds the trigger, with its spare rounds topped up. On every player it counts the rounds its guns fire.
class Gunner final : public engine::Component {
protected:
    void OnStart() override {
        for (const auto& gun : Owner()->FindAllInChildren<kit::ShooterWeapon>(true)) {
            gun->shotFired.AddListener([](glm::vec3) { roundsFired.fetch_add(1, std::memory_order_relaxed); });
        }
        if (const auto thrower = Owner()->FindInChildren<game::MP_vThrowManager>(true)) {
            thrower->objectThrown.AddListener([](Ref<SceneObject>) { grenadesThrown.fetch_add(1, std::memory_order_relaxed); });
        }
    }
    void OnFrame() override {
        const auto level = game::LevelManager::instance;
        if (!level || !level->localPlayerController || level->localPlayerController->Owner() != Owner()) return;
        const glm::vec3 at = Owner()->GetTransform().Position();
        float best = std::numeric_limits<float>::max();
        glm::vec3 goal = at;
        for (const auto& p : level->playerControllers) {
            if (!p || p->playerTeamId == level->localPlayerController->playerTeamId) continue;
            const glm::vec3 other = p->Owner()->GetTransform().Position();
            if (glm::distance(other, at) < best) {
                best = glm::distance(other, at);
                goal = other;
            }
        }
        engine::InputState& in = engine::Input::Current();
        for (const char* axis : {"Horizontal", "Vertical", "Mouse X", "Mouse Y"}) in.RegisterVirtualAxis(axis);
        in.RegisterVirtualButton("Shot");
        const auto me = Owner()->Get<game::MyPlayerController>();
        if (me && (me->isPlayerDeath() || me->isRespawning)) {
            wasDown_ = true;
            in.SetVirtualButton("Shot", false);
            return;
        }
        if (wasDown_) {
            wasDown_ = false;
            respawns.fetch_add(1);
            phase_ = Phase::Idle;
            nextThrow_ = engine::Clock::Current().Time() + 3.0;  // a fresh grenade with the loadout
        }
        const auto input = Owner()->Get<kit::ThirdPersonInput>();
        if (best == std::numeric_limits<float>::max() || !input) {
            in.SetVirtualButton("Shot", false);
            return;
        }
        const glm::vec3 to = goal + glm::vec3(0, 1.2f, 0) - (at + glm::vec3(0, 1.5f, 0));
        const float yaw = glm::degrees(std::atan2(to.x, to.z));
        const float pitch = glm::degrees(-std::asin(to.y / std::max(glm::length(to), 1e-3f)));
        float dyaw = std::fmod(yaw - input->cameraYaw + 540.0f, 360.0f) - 180.0f;
        in.SetVirtualAxis("Mouse X", 0.7f * dyaw / input->cameraSensitivity);
        in.SetVirtualAxis("Mouse Y", -0.7f * (pitch - input->cameraPitch) / input->cameraSensitivity);
        // Spare rounds run out in half a minute of fire: the local player is given more, as
        // an ammunition pickup would.
        if (const auto items = Owner()->Get<kit::ItemManager>(); items && !items->GetItem(102)) {
            if (const auto me = Owner()->Get<game::MyPlayerController>()) me->AddAmmoRound(game::WeaponIdName::M416, 5);
        }
        const bool walk = best > 12.0f;
        in.SetVirtualAxis("Vertical", walk ? 1.0f : 0.0f);
        const bool throwing = Throw(in, best);
        in.SetVirtualButton("Shot", !throwing);
    }

private:
    /// Every life throws its grenade once it has been fighting a few seconds (the fighters stand
    /// 12 m off, in reach of a throw): the trigger is let go, the throw aim held, the throw
    /// button pressed and let go, as the touch controls do. The aim is pressed only once the
    /// grenade is in the inventory: the throw starts on the press itself, so a button already
    /// held when the loadout arrives never aims. True while a throw is under way.
    bool Throw(engine::InputState& in, float distance) {
        const auto thrower = Owner()->FindInChildren<game::MP_vThrowManager>(true);
        if (!thrower) return false;
        const double now = engine::Clock::Current().Time();
        if (phase_ == Phase::Idle) {
            if (nextThrow_ < 0) nextThrow_ = now + 3.0 + 0.3 * static_cast<double>(Owner()->GetTransform().Position().x + 8.0f);
            if (now < nextThrow_ || distance > 14.0f || thrower->totalExplosive() == 0) return false;
            in.RegisterVirtualButton(thrower->aimInput.touchName);
            in.RegisterVirtualButton(thrower->throwInput.touchName);
            phase_ = Phase::Aim;
            phaseStart_ = now;
        }
        switch (phase_) {
            case Phase::Idle: return false;
            case Phase::Aim:
                // The trigger is let go one frame before the aim is pressed.
                in.SetVirtualButton(thrower->aimInput.touchName, now > phaseStart_);
                if (thrower->isAiming) {
                    phase_ = Phase::Ready;
                } else if (now - phaseStart_ > 2.0) {
                    return Done(in, *thrower, now + 5.0);  // let go and press again later
                }
                return true;
            case Phase::Ready:
                in.SetVirtualButton(thrower->throwInput.touchName, true);
                if (thrower->readyToThrow) phase_ = Phase::Release;
                return true;
            case Phase::Release:
                in.SetVirtualButton(thrower->throwInput.touchName, false);
                if (!thrower->isAiming) return Done(in, *thrower, std::numeric_limits<double>::max());
                return true;
        }
        return false;
    }
    bool Done(engine::InputState& in, game::MP_vThrowManager& thrower, double next) {
        in.SetVirtualButton(thrower.aimInput.touchName, false);
        in.SetVirtualButton(thrower.throwInput.touchName, false);
        phase_ = Phase::Idle;
        nextThrow_ = next;
        return false;
    }
    enum class Phase { Idle, Aim, Ready, Release };
    bool wasDown_ = false;
    Phase phase_ = Phase::Idle;
    double phaseStart_ = 0;
    double nextThrow_ = -1;
};

/// The server's answer to a deadly hit on player `victim`, applied on every client.
void KillOnEveryClient(RoomWorld& world, std::size_t victim) {
    for (std::size_t c = 0; c < kClients; ++c) {
        world.On(c, [victim] {
            const auto level = game::LevelManager::instance;
            const auto dead = level ? level->GetPlayerControllerByUserId("user" + std::to_string(victim)) : nullptr;
            if (!dead || !dead->playerDamageManager || !dead->healthController || !dead->healthController->controllerInfo) return;
            if (dead->isPlayerDeath() || dead->isRespawning) return;
            dead->playerDamageManager->SetLastHelathCatch(0);
            dead->playerDamageManager->ReceiveDamageOverNetwork(
                {{"DamageValue", 500}, {"DamageType", "projectile"}, {"SenderId", "user" + std::to_string((victim + 1) % kClients)},
                 {"ReceiverId", dead->healthController->controllerInfo->id}});
            dead->playerDamageManager->ReceiveHealthChangeNetwork(0);
        });
    }
}

void WriteTeamMap(const std::filesystem::path& root) {
    game::test::AddCharacterContent(root);
    const std::filesystem::path source = std::filesystem::path(SF_SOURCE_DIR) / "content";
    const auto copy = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    for (const char* part : {"Weapons", "Players", "Audio", "ParticleEffects"}) std::filesystem::copy(source / "Resources" / part, root / "Resources" / part, copy);
    std::filesystem::copy(source / "placeholder-types.json", root / "placeholder-types.json", copy);
    std::string points0, points1, objects;
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i);
        points0 += std::string(i ? ", " : "") + "\"#b" + n + "\"";
        points1 += std::string(i ? ", " : "") + "\"#r" + n + "\"";
        objects += ", {\"id\": \"b" + n + "\", \"name\": \"Blue" + n + "\", \"position\": [" + std::to_string(-8 + 4 * i) +
                   ", 0.1, -14], \"components\": []}";
        objects += ", {\"id\": \"r" + n + "\", \"name\": \"Red" + n + "\", \"position\": [" + std::to_string(-8 + 4 * i) +
                   ", 0.1, 14], \"rotation\": [0, 180, 0], \"components\": []}";
    }
    std::ofstream(root / "scenes/Arena.scene.json")
        << R"({"format": "scene/1", "objects": [{"id": "tdm", "name": "LevelManagerDeathMatch", "components": [{"type": "LevelManagerDeathMatch"}]},)"
        << R"({"id": "map", "name": "MapSceneDetails", "components": [{"type": "MapSceneDetails", "fields": {"team0SpawnPoints": [)"
        << points0 << R"(], "team1SpawnPoints": [)" << points1 << "]}}]}" << objects << "]}";
}

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::shared_ptr<game::WeaponInfo> Weapon(game::WeaponIdName id, int ammoItem, int clip, const char* name) {
    auto w = std::make_shared<game::WeaponInfo>();
    w->weaponId = id;
    w->ammoItemId = ammoItem;
    w->ammoClipSize = clip;
    w->weaponHoldingPrefab = std::string("Weapons/Holding/") + name;
    return w;
}

void TenPlayerFirefight(benchmark::State& state) {
    kit::RegisterCharacterTypes();
    game::RegisterGameTypes();
    RoomWorld world(kClients, {}, WriteTeamMap);
    world.clients.RunOnEach([](engine::Client&, std::size_t i) {
        netplay::Network::SetTemplatePool(std::make_shared<game::test::KitCharacterPool>(
            kPlayerPath, [](const Ref<SceneObject>& o) { (void)o->AddComponent<Gunner>(); }, kPlayerPath));
        game::GameManager::UserId("user" + std::to_string(i));
        auto agent = std::make_shared<game::DBPlayerInfo>();
        agent->AssetId = "agent";
        agent->playerPrefabPath = kPlayerPath;
        game::GameData::intance().players = {agent};
        game::GameData::intance().weaponList = {Weapon(game::WeaponIdName::Pistol, 101, 12, "Pistol"),
                                                Weapon(game::WeaponIdName::M416, 102, 30, "M416")};
        game::GameManager::MyTeamId = static_cast<std::int64_t>(i % 2);
        game::GameManager::DeathMatchTimeInSeconds = kMatchSeconds;
        game::GameManager::DeathMatchTargetKill = 50;
        game::GameManager::TotalActualPlayerCount = static_cast<int>(kClients);
        const Ref<SceneObject> session = SceneObject::Create("Session");
        engine::KeepAcrossScenes(session);
        session->AddComponent<game::PartyManager>()->currentPlayerData = bench::TeamRecords(kClients);
    });
    if (!bench::StartTeamMatch(world, state, kClients, "firefight-bench")) return;
    double clientCpu = 0, gameSeconds = 0;
    std::uint64_t rounds = 0;
    std::uint64_t frames = 0, relayFrames = 0;
    std::vector<double> cpuStart(kClients), cpuEnd(kClients);
    for (auto _ : state) {
        const double gameStart = world.On(0, [] { return engine::Clock::Current().Time(); });
        const std::uint64_t frameStart = world.On(0, [] { return engine::Clock::Current().Frame(); });
        std::uint64_t relayStart = 0;
        world.hub.WithRelay([&](relay::Relay& r) { relayStart = r.Stats().framesIn; });
        world.clients.RunOnEach([&](engine::Client&, std::size_t i) { cpuStart[i] = CpuSeconds(CLOCK_THREAD_CPUTIME_ID); });
        const std::uint64_t roundsStart = roundsFired.load();
        const std::uint64_t respawnsStart = respawns.load();
        const std::uint64_t grenadesStart = grenadesThrown.load();
        std::size_t kills = 0;
        double nextKill = gameStart + kKillEvery;
        const bool over = world.Until(
            [&] {
                if (world.On(0, [] { return engine::Clock::Current().Time(); }) >= nextKill) {
                    KillOnEveryClient(world, kills++ % kClients);
                    nextKill += kKillEvery;
                }
                return world.On(0, [] { return game::GameManager::isGameOver; });
            },
            static_cast<int>((kMatchSeconds + 10) / RoomWorld::kFrame));
        state.counters["kills"] = static_cast<double>(kills);
        state.counters["respawns"] = static_cast<double>(respawns.load() - respawnsStart);
        // Each throw is launched by its owner and replayed by the nine copies.
        state.counters["grenades"] = static_cast<double>(grenadesThrown.load() - grenadesStart) / static_cast<double>(kClients);
        world.clients.RunOnEach([&](engine::Client&, std::size_t i) { cpuEnd[i] = CpuSeconds(CLOCK_THREAD_CPUTIME_ID); });
        world.hub.WithRelay([&](relay::Relay& r) { relayFrames = r.Stats().framesIn - relayStart; });
        rounds = roundsFired.load() - roundsStart;
        gameSeconds = world.On(0, [] { return engine::Clock::Current().Time(); }) - gameStart;
        frames = world.On(0, [] { return engine::Clock::Current().Frame(); }) - frameStart;
        if (!over) {
            state.SkipWithError("the master did not end the match");
            return;
        }
    }
    for (std::size_t i = 0; i < kClients; ++i) clientCpu += cpuEnd[i] - cpuStart[i];
    state.counters["clientCpuPerClientFrame_ms"] = 1000.0 * clientCpu / static_cast<double>(kClients) / static_cast<double>(std::max<std::uint64_t>(frames, 1));
    state.counters["relayFramesInPerPlayerSecond"] = static_cast<double>(relayFrames) / (static_cast<double>(kClients) * gameSeconds);
    state.counters["matchGameSeconds"] = gameSeconds;
    // Each client fires its own rounds and replays the nine copies': ten times the rounds shot.
    state.counters["roundsShotPerPlayerSecond"] = static_cast<double>(rounds) / 10.0 / (static_cast<double>(kClients) * gameSeconds);
}
BENCHMARK(TenPlayerFirefight)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
