#include "KitPlayers.h"

#include <game/GameTypes.h>
#include <game/match/GameScene/AI/MP_vAIShooterManager.h>
#include <game/multiplayer/AI/AI_MP_ShooterWeapon.h>
#include <game/multiplayer/AI/MP_AI.h>

#include <character/AIShooterController.h>
#include <character/BehaviourGraphController.h>
#include <character/CharacterController.h>
#include <character/CharacterTypes.h>
#include <character/ShooterWeapon.h>

#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Builtin.h>
#include <engine/core/Random.h>
#include <engine/navigation/NavMesh.h>
#include <engine/navigation/NavSceneBake.h>
#include <engine/physics/Collider.h>
#include <netplay/TemplatePool.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <set>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;
using net::room::Target;

constexpr const char* kAIPath = "Templates/NetAISoldier";

/// The networked AI soldier as the level's spawners make it: the kit's AI soldier with a view,
/// the networked shooter manager in place of the kit's, and `MP_AI` listing its brain (the
/// shooter AI and its behaviour graph) as the parts that run only where the view is controlled.
std::shared_ptr<KitCharacterPool> NetAIPool() {
    return std::make_shared<KitCharacterPool>(
        kAIPath,
        [](const Ref<SceneObject>& o) {
            const Ref<kit::AIShooterController> ai = o->Get<kit::AIShooterController>();
            const Ref<kit::AIShooterManager> kitGuns = o->Get<kit::AIShooterManager>();
            const Ref<MP_vAIShooterManager> guns = o->AddComponent<MP_vAIShooterManager>();
            guns->AimAccuracyRadius = kitGuns->AimAccuracyRadius;
            guns->reloadId = kitGuns->reloadId;
            guns->rightWeapon = kitGuns->rightWeapon;
            o->RemoveComponentNow(kitGuns);
            ai->shooterManager = guns;
            ai->SetTeamFilterInFindTarget(true, 0);
            (void)o->AddComponent<netplay::NetView>();
            const Ref<MP_AI> mp = o->AddComponent<MP_AI>();
            mp->components = {ai, o->Get<kit::BehaviourGraphController>()};
            // A bot's gun gets the AI companion when it is equipped.
            (void)guns->rightWeapon->AddComponent<AI_MP_ShooterWeapon>();
        },
        "Templates/Character/AISoldier");
}

/// Clients in one room on the level floor (its navigation mesh loaded), each with the same
/// local enemy standing still in the west lane, and AI soldiers the master creates as room
/// objects.
class AIRoom {
public:
    static constexpr glm::vec3 kEnemyAt{-15.0f, 0.0f, 6.0f};

    /// The first `entering` clients enter the room; an immortal enemy keeps the AI firing clip
    /// after clip.
    explicit AIRoom(std::size_t clients, bool immortalEnemy = false, std::size_t entering = 0)
        : world(clients, {}, AddCharacterContent), count(clients), immortal_(immortalEnemy) {
        world.clients.RunOnEach([](engine::Client&, std::size_t) {
            netplay::Network::SetTemplatePool(NetAIPool());
            engine::Random::Shared().Seed(20);
        });
        world.SettleRegionSearch();
        if (entering == 0) entering = clients;
        EXPECT_TRUE(world.EnterOneGameRoom(entering, "ai-room"));
        for (std::size_t i = 0; i < entering; ++i) SetUpLevel(i);
    }

    /// Client `c` joins the running room and sets its level up.
    bool Join(std::size_t c) {
        world.On(c, [] {
            GameManager::RoomId("ai-room");
            GameManager::RoomPwd = "pw";
            RoomWorld::Manager().JoinGameRoom();
        });
        if (!world.Until([&] { return world.On(c, [] { return RoomWorld::Room().InRoom(); }) && world.ActiveScene(c) == "Arena"; })) {
            return false;
        }
        SetUpLevel(c);
        return true;
    }

    /// The floor, its navigation mesh and the enemy on client `c`.
    void SetUpLevel(std::size_t c) {
        world.On(c, [&] {
            (void)AddLevelFloor();
            if (!nav_) {
                std::string error;
                nav_ = engine::NavMeshData::Bake(
                    engine::CollectNavGeometry(engine::Scenes::Active(), engine::NavSceneBakeSettings{}),
                    engine::NavBakeSettings{}, error);
                EXPECT_TRUE(nav_) << error;
            }
            if (nav_) {
                EXPECT_TRUE(engine::NavMesh::Load(*nav_));
            }
            // A target that only stands there: its own brain never starts.
            const Ref<SceneObject> enemy =
                engine::Clone(engine::Builtin::Load<SceneObject>("Templates/Character/AISoldier"), kEnemyAt,
                              glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0)));
            enemy->SetName("Enemy");
            enemy->Get<kit::AIShooterController>()->SetTeamFilterInFindTarget(true, 1);
            enemy->Get<kit::BehaviourGraphController>()->startOnStart = false;
            enemy->Get<kit::CharacterController>()->isImmortal = immortal_;
        });
    }

    /// The master creates an AI soldier as a room object; every client in the room waits for
    /// its copy to have started and passed the room check.
    /// With `thinking` off its brain stays off on the master too until the test switches it on.
    std::int32_t SpawnAI(glm::vec3 at, std::size_t inRoom = 0, bool thinking = true) {
        if (inRoom == 0) inRoom = count;
        const std::int32_t id = world.On(0, [&] {
            const Ref<SceneObject> o = MyRealtimeManager::instance->NetworkInstantiatePersistantPrefab(
                kAIPath, at, glm::quat(1, 0, 0, 0), 0, {});
            EXPECT_TRUE(o);
            if (o && !thinking) o->Get<MP_AI>()->SetComponentsEnabled(false);
            return o ? o->Get<netplay::NetView>()->ViewId() : 0;
        });
        EXPECT_TRUE(world.Until([&] {
            for (std::size_t c = 0; c < inRoom; ++c) {
                if (!world.On(c, [&] { return Mp(id) && Mp(id)->HasStarted() && Mp(id)->RoomChecked(); })) return false;
            }
            return true;
        }));
        return id;
    }

    [[nodiscard]] static Ref<MP_AI> Mp(std::int32_t view) {
        const Ref<netplay::NetView> v = netplay::Network::Find(view);
        return v ? v->Get<MP_AI>() : nullptr;
    }
    [[nodiscard]] static Ref<kit::AIShooterController> Brain(std::int32_t view) {
        const Ref<netplay::NetView> v = netplay::Network::Find(view);
        return v ? v->Get<kit::AIShooterController>() : nullptr;
    }
    [[nodiscard]] static Ref<MP_vAIShooterManager> Guns(std::int32_t view) {
        const Ref<netplay::NetView> v = netplay::Network::Find(view);
        return v ? v->Get<MP_vAIShooterManager>() : nullptr;
    }
    [[nodiscard]] static Ref<kit::ShooterWeapon> Gun(std::int32_t view) {
        const Ref<MP_vAIShooterManager> guns = Guns(view);
        return guns ? guns->CurrentWeapon() : nullptr;
    }
    /// Whether AI `view`'s listed behaviours run on client `c`.
    bool Thinking(std::size_t c, std::int32_t view) {
        return world.On(c, [&] {
            const Ref<netplay::NetView> v = netplay::Network::Find(view);
            return v && v->Get<kit::AIShooterController>()->IsEnabled() &&
                   v->Get<kit::BehaviourGraphController>()->IsEnabled();
        });
    }
    bool Stopped(std::size_t c, std::int32_t view) {
        return world.On(c, [&] {
            const Ref<netplay::NetView> v = netplay::Network::Find(view);
            return v && !v->Get<kit::AIShooterController>()->IsEnabled() &&
                   !v->Get<kit::BehaviourGraphController>()->IsEnabled();
        });
    }
    std::int32_t ActorOf(std::size_t c) {
        return world.On(c, [] { return RoomWorld::Room().LocalPlayer().actorNumber; });
    }
    /// The calling client's enemy.
    [[nodiscard]] static Ref<kit::CharacterController> Enemy() {
        const Ref<SceneObject> enemy = engine::FindObject("Enemy");
        return enemy ? enemy->Get<kit::CharacterController>() : nullptr;
    }

    RoomWorld world;
    std::size_t count;

private:
    bool immortal_ = false;
    std::optional<engine::NavMeshData> nav_;
};

TEST(NetworkedAI, OnlyTheControllerThinksAndTheThinkingMovesWithControlOfTheView) {
    kit::RegisterCharacterTypes();
    RegisterGameTypes();
    AIRoom room(3, true);
    RoomWorld& world = room.world;
    const std::int32_t first = room.SpawnAI({-15.0f, 0.1f, -10.0f});
    const std::int32_t second = room.SpawnAI({-17.0f, 0.1f, -10.0f});
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);

    // Who thinks: for each AI, the clients whose listed behaviours run.
    const auto thinkers = [&](std::int32_t view) {
        std::set<std::size_t> on;
        for (std::size_t c = 0; c < room.count; ++c) {
            if (room.Thinking(c, view)) {
                on.insert(c);
            } else {
                EXPECT_TRUE(room.Stopped(c, view)) << "both listed behaviours follow control, client " << c;
            }
        }
        return on;
    };
    EXPECT_EQ(thinkers(first), (std::set<std::size_t>{0}));
    EXPECT_EQ(thinkers(second), (std::set<std::size_t>{0}));

    // The master's AI finds the enemy and fires at it; the copies decide nothing.
    ASSERT_TRUE(world.Until([&] {
        return world.On(0, [&] { return AIRoom::Gun(first)->loadedRounds < AIRoom::Gun(first)->clipSize; });
    }, 600)) << "the master's AI never fired";
    EXPECT_TRUE(world.On(0, [&] { return AIRoom::Brain(first)->HasTarget(); }));
    for (std::size_t c : {1u, 2u}) {
        world.On(c, [&] {
            for (const std::int32_t view : {first, second}) {
                EXPECT_FALSE(AIRoom::Brain(view)->HasTarget()) << c;
                EXPECT_FALSE(AIRoom::Guns(view)->IsReloading()) << c;
                EXPECT_EQ(AIRoom::Brain(view)->Get<kit::BehaviourGraphController>()->CurrentStateName(), "FindTarget") << c;
            }
        });
    }

    // An explicit transfer of the first AI to client 2: it thinks there only; the second stays.
    const std::int32_t actor2 = room.ActorOf(2);
    world.On(0, [&] { EXPECT_TRUE(netplay::Network::Find(first)->TransferOwnership(actor2)); });
    ASSERT_TRUE(world.Until([&] { return room.Thinking(2, first) && room.Stopped(0, first); }));
    EXPECT_EQ(thinkers(first), (std::set<std::size_t>{2}));
    EXPECT_EQ(thinkers(second), (std::set<std::size_t>{0}));
    EXPECT_TRUE(world.Until([&] { return world.On(2, [&] { return AIRoom::Brain(first)->HasTarget(); }); }, 200))
        << "the new owner's AI decides at once";

    // The master leaves: the room's AI follows the new master (the member with the lowest
    // actor number) and thinks there; the first AI, owned by client 2's player, stays there.
    const std::size_t next = room.ActorOf(1) < room.ActorOf(2) ? 1 : 2;
    world.On(0, [] { EXPECT_TRUE(RoomWorld::Room().LeaveRoom()); });
    ASSERT_TRUE(world.Until([&] { return world.On(next, [] { return RoomWorld::Room().IsMasterClient(); }); }));
    ASSERT_TRUE(world.Until([&] { return room.Thinking(next, second); }));
    for (std::size_t c : {1u, 2u}) {
        EXPECT_EQ(room.Thinking(c, first), c == 2) << c;
        EXPECT_EQ(room.Thinking(c, second), c == next) << c;
    }
}

/// The remote calls one client receives on one view, in arrival order.
class CallLog final : public engine::Component, public net::room::RoomCallbacks {
public:
    std::int32_t view = 0;
    std::vector<net::room::RemoteCall> calls;

    void Serialize(engine::Archive&) {}
    void OnRemoteCall(const net::room::RemoteCall& c) override {
        if (c.viewId == view) calls.push_back(c);
    }
    [[nodiscard]] int Count(std::string_view method) const {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.method == method; }));
    }
};

/// What a client's copy of the AI's gun did, counted by its own events.
struct GunEvents {
    int shots = 0;
    int reloads = 0;
    int reloadsFinished = 0;
    int aimOn = 0;
    int aimOff = 0;
    int fewestRounds = 1 << 30;
    int mostRounds = -1;
    std::vector<glm::vec3> aims;
};

TEST(NetworkedAI, TheOwnersShotsReloadsAndAimReplayOnTheCopiesWhoseClipNeverDrifts) {
    kit::RegisterCharacterTypes();
    RegisterGameTypes();
    AIRoom room(3, true);
    RoomWorld& world = room.world;
    const std::int32_t id = room.SpawnAI({-15.0f, 0.1f, -10.0f}, 0, false);
    ASSERT_NE(id, 0);
    constexpr std::size_t kOwner = 0, kCopy = 1, kHostile = 2;

    std::array<GunEvents, 3> seen;
    std::vector<glm::vec3> sentAims;  // the owner's aim point at each of its shots
    Ref<CallLog> log;                 // client 1's
    int clipSize = 0;
    for (std::size_t c = 0; c < room.count; ++c) {
        world.On(c, [&, c] {
            const Ref<kit::ShooterWeapon> gun = AIRoom::Gun(id);
            ASSERT_TRUE(gun && gun->Get<AI_MP_ShooterWeapon>());
            clipSize = gun->clipSize;
            GunEvents& e = seen[c];
            gun->shotFired.AddListener([&e, &sentAims, c, id](glm::vec3 aim) {
                ++e.shots;
                e.aims.push_back(aim);
                if (c == kOwner) sentAims.push_back(AIRoom::Guns(id)->lastAimPos);
            });
            gun->reloadStarted.AddListener([&e] { ++e.reloads; });
            gun->reloadFinished.AddListener([&e] { ++e.reloadsFinished; });
            gun->aimEnabled.AddListener([&e] { ++e.aimOn; });
            gun->aimDisabled.AddListener([&e] { ++e.aimOff; });
            if (c == kCopy) {
                log = SceneObject::Create("CallLog")->AddComponent<CallLog>();
                log->view = id;
                EXPECT_TRUE(netplay::Network::AddCallbackTarget(log));
            }
        });
    }
    const auto sampleRounds = [&] {
        for (std::size_t c : {kCopy, kHostile}) {
            world.On(c, [&] {
                GunEvents& e = seen[c];
                e.fewestRounds = std::min(e.fewestRounds, AIRoom::Gun(id)->loadedRounds);
                e.mostRounds = std::max(e.mostRounds, AIRoom::Gun(id)->loadedRounds);
            });
        }
    };
    const auto copiesCaughtUp = [&] {
        sampleRounds();
        for (std::size_t c : {kCopy, kHostile}) {
            if (seen[c].shots != seen[kOwner].shots || seen[c].reloads != seen[kOwner].reloads ||
                seen[c].reloadsFinished != seen[kOwner].reloadsFinished) {
                return false;
            }
        }
        return true;
    };

    // The owner's AI fires its clip empty, reloads and goes on firing.
    world.On(kOwner, [&] { AIRoom::Mp(id)->SetComponentsEnabled(true); });
    ASSERT_TRUE(world.Until([&] {
        sampleRounds();
        return seen[kOwner].reloadsFinished >= 1 && seen[kOwner].shots > clipSize + 3;
    }, 2000)) << "the owner's AI fired " << seen[kOwner].shots << " shots";
    world.On(kOwner, [&] { AIRoom::Mp(id)->SetComponentsEnabled(false); });  // it stops thinking here
    // A reload under way ends first.
    ASSERT_TRUE(world.Until([&] { return !world.On(kOwner, [&] { return AIRoom::Guns(id)->IsReloading(); }) && copiesCaughtUp(); })) << [&] {
        std::string text;
        for (const GunEvents& e : seen) {
            text += std::to_string(e.shots) + " shots " + std::to_string(e.reloads) + "/" +
                    std::to_string(e.reloadsFinished) + " reloads; ";
        }
        return text;
    }();
    for (std::size_t c : {kCopy, kHostile}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(seen[c].shots, seen[kOwner].shots) << "every shot replays once";
        EXPECT_EQ(seen[c].aims, sentAims) << "at the point the owner's AI aimed at";
        // A full clip takes no extra round, so the first replay leaves one fewer; from then on
        // each replay puts one in and takes one out, through the owner's empty clip and reload.
        EXPECT_EQ(seen[c].fewestRounds, clipSize - 1) << "a copy's clip never drifts";
        EXPECT_LE(seen[c].mostRounds, clipSize);
        EXPECT_EQ(seen[c].reloads, seen[kOwner].reloads);
    }
    // The reload's trigger goes before the gun's reload; the finish-ammo event, which nothing
    // on the template listens to, is not sent.
    int triggers = 0;
    for (std::size_t i = 0; i < log->calls.size(); ++i) {
        const net::room::RemoteCall& call = log->calls[i];
        if (call.method != "AI_SetTrigger") continue;
        ++triggers;
        EXPECT_EQ(call.args.size(), 1u);
        EXPECT_EQ(*call.args[0].As<std::string>(), "Reload");
        ASSERT_LT(i + 1, log->calls.size());
        EXPECT_EQ(log->calls[i + 1].method, "vAIShooterManager_ShooterWeaponReload");
    }
    EXPECT_EQ(triggers, seen[kOwner].reloads);
    EXPECT_EQ(log->Count("vAIShooterManager_ShooterWeaponOnFinishAmmo"), 0);
    EXPECT_EQ(log->Count("vAIShooterManager_Shoot"), seen[kOwner].shots);

    // An empty clip sends no shot; a loaded one sends exactly one.
    const glm::vec3 aim = AIRoom::kEnemyAt + glm::vec3(0.0f, 1.3f, 0.0f);
    const int before = seen[kCopy].shots;
    world.On(kOwner, [&] {
        AIRoom::Gun(id)->loadedRounds = 0;
        EXPECT_FALSE(AIRoom::Gun(id)->Shoot(aim, AIRoom::Gun(id)->Owner()->GetTransform().Root()));
    });
    world.Step(20);
    EXPECT_EQ(seen[kCopy].shots, before);
    world.On(kOwner, [&] {
        AIRoom::Gun(id)->loadedRounds = 1;
        AIRoom::Guns(id)->Shoot(aim);
    });
    EXPECT_TRUE(world.Until([&] { return seen[kCopy].shots == before + 1 && seen[kHostile].shots == before + 1; }));
    world.Step(20);
    EXPECT_EQ(seen[kCopy].shots, before + 1);

    // The owner's AI aimed once while it fired and stopped aiming when it stopped thinking: each
    // shows once on every copy, and never twice on the owner.
    EXPECT_TRUE(world.Until([&] { return seen[kCopy].aimOff == 1 && seen[kHostile].aimOff == 1; }));
    world.Step(20);
    for (std::size_t c : {kOwner, kCopy, kHostile}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(seen[c].aimOn, 1);
        EXPECT_EQ(seen[c].aimOff, 1);
    }
    // Aiming on and off from anywhere else on the owner shows once more on every copy.
    world.On(kOwner, [&] { AIRoom::Gun(id)->aimEnabled.Raise(); });
    EXPECT_TRUE(world.Until([&] { return seen[kCopy].aimOn == 2 && seen[kHostile].aimOn == 2; }));
    world.On(kOwner, [&] { AIRoom::Gun(id)->aimDisabled.Raise(); });
    EXPECT_TRUE(world.Until([&] { return seen[kCopy].aimOff == 2 && seen[kHostile].aimOff == 2; }));
    world.Step(20);
    EXPECT_EQ(seen[kOwner].aimOn, 2);
    EXPECT_EQ(seen[kOwner].aimOff, 2);
    EXPECT_EQ(seen[kCopy].aimOn, 2);
}

TEST(NetworkedAI, ForgedAICallsChangeNothingAndALateJoinersCopyStaysStill) {
    kit::RegisterCharacterTypes();
    RegisterGameTypes();
    constexpr std::size_t kOwner = 0, kCopy = 1, kHostile = 2, kLate = 3;
    AIRoom room(4, true, 3);
    RoomWorld& world = room.world;
    const std::int32_t id = room.SpawnAI({-15.0f, 0.1f, -10.0f}, 3, false);  // the script does the shooting
    ASSERT_NE(id, 0);
    const net::room::IntArray gunPath = world.On(kCopy, [&] {
        const std::vector<int>& tree = AIRoom::Gun(id)->Get<AI_MP_ShooterWeapon>()->childTree;
        return net::room::IntArray(tree.begin(), tree.end());
    });
    ASSERT_FALSE(gunPath.empty());
    const int clip = world.On(kCopy, [&] { return AIRoom::Gun(id)->clipSize; });

    // What the copy of client 1 shows: its gun's events and the reaction states its animator enters.
    struct Shown {
        int shots = 0, reloads = 0, aims = 0, reactions = 0, rounds = 0;
        bool operator==(const Shown&) const = default;
    };
    Shown shown;
    bool reacting = false;
    world.On(kCopy, [&] {
        const Ref<kit::ShooterWeapon> gun = AIRoom::Gun(id);
        gun->shotFired.AddListener([&shown](glm::vec3) { ++shown.shots; });
        gun->reloadStarted.AddListener([&shown] { ++shown.reloads; });
        gun->aimEnabled.AddListener([&shown] { ++shown.aims; });
    });
    const auto sample = [&] {
        world.On(kCopy, [&] {
            const Ref<engine::Animator> animator = AIRoom::Mp(id)->Anim();
            bool now = false;
            for (int layer = 0; layer < animator->LayerCount(); ++layer) {
                now = now || animator->Runtime().CurrentState(layer).name == "Hit" ||
                      animator->Runtime().NextState(layer).name == "Hit";
            }
            if (now && !reacting) ++shown.reactions;
            reacting = now;
            shown.rounds = AIRoom::Gun(id)->loadedRounds;
        });
    };
    const glm::vec3 aim = AIRoom::kEnemyAt + glm::vec3(0.0f, 1.3f, 0.0f);
    const float inf = std::numeric_limits<float>::infinity();
    enum class Via { Relay, Receivers };
    struct Row {
        const char* what;
        std::size_t from;
        Via via;
        std::string method;
        netplay::ObjectArray args;
        const char* logged;  // on the copy (or, through the relay, the refused sender)
        std::function<void(Shown&)> change;
    };
    const std::vector<Row> script = {
        // The copy's full clip takes no extra round: it keeps one fewer from its first replay on.
        {"the owner's shot", kOwner, Via::Relay, "vAIShooterManager_Shoot", netplay::Arguments(gunPath, aim), nullptr,
         [clip](Shown& s) {
             ++s.shots;
             s.rounds = clip - 1;
         }},
        {"another member's shot", kHostile, Via::Relay, "vAIShooterManager_Shoot", netplay::Arguments(gunPath, aim),
         "only the view's owner may call vAIShooterManager_Shoot", {}},
        {"another member's shot past the relay", kHostile, Via::Receivers, "vAIShooterManager_Shoot",
         netplay::Arguments(gunPath, aim), "who does not control it, was refused", {}},
        {"another member's reload past the relay", kHostile, Via::Receivers, "vAIShooterManager_ShooterWeaponReload",
         netplay::Arguments(gunPath), "who does not control it, was refused", {}},
        {"another member's finished reload past the relay", kHostile, Via::Receivers,
         "vAIShooterManager_ShooterWeaponOnFinishReload", netplay::Arguments(gunPath),
         "who does not control it, was refused", {}},
        {"another member's aim past the relay", kHostile, Via::Receivers, "vAIShooterManager_ShooterWeaponOnEnableAim",
         netplay::Arguments(gunPath), "who does not control it, was refused", {}},
        {"another member's trigger past the relay", kHostile, Via::Receivers, "AI_SetTrigger",
         netplay::Arguments(std::string("TriggerReaction")), "who does not control it, was refused", {}},
        {"the owner's trigger", kOwner, Via::Relay, "AI_SetTrigger", netplay::Arguments(std::string("TriggerReaction")),
         nullptr, [](Shown& s) { ++s.reactions; }},
        {"the owner's trigger the animator lacks", kOwner, Via::Relay, "AI_SetTrigger",
         netplay::Arguments(std::string("Fly")), "the animator has no trigger \"Fly\"", {}},
        {"the owner's shot along a path to no gun", kOwner, Via::Relay, "vAIShooterManager_Shoot",
         netplay::Arguments(net::room::IntArray{99}, aim), "names no networked gun", {}},
        {"the owner's shot at no point", kOwner, Via::Relay, "vAIShooterManager_Shoot",
         netplay::Arguments(gunPath, glm::vec3(inf, 0.0f, 0.0f)), "the aim point is not finite", {}},
        {"the owner's power charge by no amount", kOwner, Via::Relay, "vAIShooterManager_ShooterWeaponOnChangerPowerCharger",
         netplay::Arguments(gunPath, std::numeric_limits<float>::quiet_NaN()), "the amount is not finite", {}},
        {"the owner's reload", kOwner, Via::Relay, "vAIShooterManager_ShooterWeaponReload", netplay::Arguments(gunPath),
         nullptr, [](Shown& s) { ++s.reloads; }},
        {"the owner's aim", kOwner, Via::Relay, "vAIShooterManager_ShooterWeaponOnEnableAim", netplay::Arguments(gunPath),
         nullptr, [](Shown& s) { ++s.aims; }},
    };
    const std::int32_t hostileActor = room.ActorOf(kHostile);
    for (const Row& row : script) {
        SCOPED_TRACE(row.what);
        world.Step(10);
        sample();
        Shown expected = shown;
        if (row.change) row.change(expected);
        world.ClearLog(row.from);
        world.ClearLog(kCopy);
        if (row.via == Via::Relay) {
            world.On(row.from, [&] {
                EXPECT_TRUE(netplay::Network::Find(id)->SendCall(row.method, Target::Others, row.args));
            });
        } else {
            netplay::CallInfo info;
            info.sender = hostileActor;
            info.viewId = id;
            info.method = row.method;
            info.target = Target::Others;
            world.On(kCopy, [&] {
                const Ref<SceneObject> ai = netplay::Network::Find(id)->Owner();
                const bool onTrigger = row.method == "AI_SetTrigger";
                const Ref<engine::Component> receiver = onTrigger ? Ref<engine::Component>(ai->Get<MP_AI>())
                                                                  : Ref<engine::Component>(ai->Get<MP_vAIShooterManager>());
                EXPECT_EQ(netplay::RemoteMethods::Invoke(*receiver, row.method, row.args, info),
                          netplay::RemoteMethods::Result::Ran);
            });
        }
        if (row.logged != nullptr) {
            const std::size_t where = row.via == Via::Relay && row.from == kHostile ? kHostile : kCopy;
            EXPECT_TRUE(world.Until([&] { return world.Logged(where, row.logged); })) << "client " << where;
        }
        EXPECT_TRUE(world.Until([&] {
            sample();
            return shown == expected;
        }));
        world.Step(10);
        sample();
        EXPECT_EQ(shown.shots, expected.shots);
        EXPECT_EQ(shown.reloads, expected.reloads);
        EXPECT_EQ(shown.aims, expected.aims);
        EXPECT_EQ(shown.reactions, expected.reactions);
        EXPECT_EQ(shown.rounds, expected.rounds);
    }

    // A client that joins later: its copy of the AI stops thinking once it is in the room.
    ASSERT_TRUE(room.Join(kLate));
    ASSERT_TRUE(world.Until([&] { return world.On(kLate, [&] { return AIRoom::Mp(id) && AIRoom::Mp(id)->RoomChecked(); }); }));
    EXPECT_TRUE(room.Stopped(kLate, id));
    world.Step(40);
    world.On(kLate, [&] {
        EXPECT_FALSE(AIRoom::Brain(id)->HasTarget());
        EXPECT_EQ(AIRoom::Gun(id)->loadedRounds, AIRoom::Gun(id)->clipSize) << "it fired nothing of its own";
    });
}

}  // namespace
}  // namespace game::test
