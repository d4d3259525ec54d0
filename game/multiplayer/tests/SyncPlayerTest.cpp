/*
 * Runs three clients in one process and checks that a networked character is driven by its owner
 * and mirrored by the other two. The fixture spawns one character per client and waits until each
 * client sees all three. Tests then run code as a given client through `world.On`, advance frames
 * with `world.Step` and wait for replicated effects with `world.Until`. Client `i` owns player
 * `i`, so comparing a client index with a player index tells the owner from a copy. Character and
 * game types are registered before the fixture is built.
 */
#include "KitPlayers.h"

#include <game/GameTypes.h>
#include <game/multiplayer/Player/SerializedDamage.h>
#include <game/multiplayer/Player/SyncPlayer.h>

#include <character/CharacterController.h>
#include <character/CharacterTypes.h>
#include <character/CharacterHud.h>
#include <character/DamageReceiver.h>
#include <character/HitDamageParticle.h>
#include <character/MeleeDrawHide.h>
#include <character/ThirdPersonInput.h>

#include <engine/content/Builtin.h>
#include <engine/physics/Collider.h>
#include <engine/platform/InputSystem.h>
#include <netplay/TemplatePool.h>

#include <array>
#include <map>
#include <set>
#include <optional>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;
using net::room::Target;

// The template pool and the spawn call both use this path, so a spawned player resolves to the
// dressed kit character.
constexpr const char* kPlayerPath = "Templates/NetPlayer";

// Poses travel as JSON text in `SetPositionRotation`, whose arguments are the rotation first and
// the position second.
std::string PoseJson(glm::vec3 p) {
    return base::json::Dump(base::Json{{"x", p.x}, {"y", p.y}, {"z", p.z}});
}
// `glm::quat` takes w first, so `glm::quat(1, 0, 0, 0)` is the identity and is written with w = 1
// and x, y, z = 0.
std::string PoseJson(glm::quat q) {
    return base::json::Dump(base::Json{{"x", q.x}, {"y", q.y}, {"z", q.z}, {"w", q.w}});
}

/// Three clients in one room on a floor, each with its own player character.
class PlayerRoom {
public:
    // Serves as both the client count and the player count, so one index can name a client or the
    // character it owns.
    static constexpr std::size_t kClients = 3;

    /// `extras` adds to each character before it is handed out.
    explicit PlayerRoom(KitCharacterPool::Dress extras = {}) : world(kClients, {}, AddCharacterContent) {
        // The networked player: the kit's humanoid character with a view that observes its sync.
        UseTemplatePool(world, [&extras] { return SyncedKitPool(kPlayerPath, extras); });
        // Runs before the clients enter the room; keep this order when adding set-up steps.
        world.SettleRegionSearch();
        EXPECT_TRUE(world.EnterOneGameRoom(kClients, "sync-room"));
        // Player `i` starts at x = -15 + 3i, that is -15, -12 and -9, all at z = -15 and slightly
        // above the floor. The walking test relies on that starting z.
        SpawnPlayers(
            world, kClients, kPlayerPath, [](std::size_t i) { return glm::vec3(-15.0f + 3.0f * static_cast<float>(i), 0.1f, -15.0f); },
            views, [](std::size_t) { (void)AddLevelFloor(); });
        // Every client has every character started and standing on the floor.
        EXPECT_TRUE(UntilEveryoneSeesEveryone(world, kClients, [&](std::size_t p) { return Sync(p) && Sync(p)->Started(); }));
        // `Started()` says nothing about having landed, so these extra frames let the characters
        // drop the last 0.1 onto the floor.
        world.Step(40);
    }

    /// Player `p`'s character on the calling client.
    [[nodiscard]] Ref<SyncPlayer> Sync(std::size_t p) const {
        // The lookup uses the current client's network state, so this must run inside `world.On`.
        // It gives null while that client has no such view, which is why the constructor tests
        // `Sync(p)` before calling `Started()`.
        const Ref<netplay::NetView> view = netplay::Network::Find(views[p]);
        return view ? view->Get<SyncPlayer>() : nullptr;
    }
    // Dereferences `Sync(p)` unchecked. That relies on the constructor having waited until each
    // client has each character.
    [[nodiscard]] glm::vec3 PositionOn(std::size_t client, std::size_t p) {
        return world.On(client, [&] { return Sync(p)->Owner()->GetTransform().Position(); });
    }
    // Each client holds its own `currentHealth` for the same player, so the owner's value and a
    // copy's value can differ.
    [[nodiscard]] float HealthOn(std::size_t client, std::size_t p) {
        return world.On(client, [&] { return Sync(p)->Get<kit::CharacterController>()->currentHealth; });
    }
    /// Moves player `p` on its owner and waits until client `c` has read the new target.
    void TeleportOwner(std::size_t p, glm::vec3 to, std::size_t c) {
        // Only the owner's transform is written; the copy has to learn of the move through the
        // stream. The wait looks at `realPos`, the copy's target, and not at its transform, so a
        // caller can still measure how the copy travels towards that target.
        world.On(p, [&] { Sync(p)->Owner()->GetTransform().SetPosition(to); });
        ASSERT_TRUE(world.Until([&] { return world.On(c, [&] { return glm::distance(Sync(p)->realPos, to) < 0.05f; }); }));
    }
    /// Sends a call on player `p`'s view from client `from`.
    void Call(std::size_t from, std::size_t p, const std::string& method, netplay::ObjectArray args) {
        // `Target::Others` leaves out the caller, so a call does not run on client `from` itself.
        // `SendCall` is expected to return true even for a caller that does not own the view; a
        // refusal shows up later in the log.
        world.On(from, [&] { EXPECT_TRUE(Sync(p)->Get<netplay::NetView>()->SendCall(method, Target::Others, args)); });
    }

    RoomWorld world;
    // Filled by `SpawnPlayers` and indexed by player. One id finds the same character on each
    // client.
    std::array<netplay::ViewId, kClients> views{};
};

// The steps share one room and build on each other: each starts from the positions and switches
// the previous one left behind, so a step that changes a switch has to put it back.
TEST(SyncPlayer, OwnersControlTheirCharacterAndCopiesFollowTheStreamGlidingOrSnapping) {
    kit::RegisterCharacterTypes();
    RegisterGameTypes();
    PlayerRoom room;
    RoomWorld& world = room.world;

    // Set-up: the own character is controlled here, every other one is a puppet.
    for (std::size_t c = 0; c < PlayerRoom::kClients; ++c) {
        // Covers all nine pairs of client and player; the three with `c == p` are owners and the
        // other six are copies.
        for (std::size_t p = 0; p < PlayerRoom::kClients; ++p) {
            world.On(c, [&] {
                const Ref<SyncPlayer> sync = room.Sync(p);
                const Ref<SceneObject> o = sync->Owner();
                EXPECT_EQ(sync->IsOwner(), c == p) << c << "/" << p;
                EXPECT_EQ(o->Tag() == "Enemy", c != p);
                EXPECT_EQ(o->Layer() == 9, c != p);
                // A copy is immortal, so a hit processed locally cannot change its health; the
                // health it shows has to come from its owner.
                EXPECT_EQ(o->Get<kit::CharacterController>()->isImmortal, c != p);
                // With its input component off, a copy does not react to the stick of the client
                // it is shown on.
                EXPECT_EQ(o->Get<kit::ThirdPersonInput>()->IsEnabled(), c == p);
                EXPECT_FALSE(sync->animParams.empty());
            });
        }
    }

    // Player 1 walks on its own client; its stick moves nothing else there, and the others see it walk.
    const glm::vec3 start0 = room.PositionOn(1, 0);
    const glm::vec3 start2 = room.PositionOn(1, 2);
    // The axis keeps its value until it is set again, so the stick is held for 40 frames. Zeroing
    // it and stepping 20 more lets the character come to rest before it is measured.
    world.On(1, [] { engine::Input::Current().SetAxis("Vertical", 1.0f); });
    world.Step(40);
    world.On(1, [] { engine::Input::Current().SetAxis("Vertical", 0.0f); });
    world.Step(20);
    const glm::vec3 walked = room.PositionOn(1, 1);
    // The walk began at z = -15, so passing -12 means more than 3 units of forward movement.
    EXPECT_GT(walked.z, -12.0f);
    EXPECT_LT(glm::distance(room.PositionOn(1, 0), start0), 0.05f) << "a copy never runs the owner's input";
    EXPECT_LT(glm::distance(room.PositionOn(1, 2), start2), 0.05f);
    for (std::size_t c : {0u, 2u}) {
        // Compares with the owner's current position on each poll instead of the stored `walked`,
        // so leftover drift on the owner cannot fail the check.
        EXPECT_TRUE(world.Until([&] { return glm::distance(room.PositionOn(c, 1), room.PositionOn(1, 1)) < 0.05f; })) << c;
        EXPECT_TRUE(world.On(c, [&] { return room.Sync(1)->Owner()->Get<netplay::NetView>()->Get<SyncPlayer>()->animParams.size(); }) > 0);
    }

    // The owner's jump: the others take its gravity off, and put it back once it has landed.
    const auto copiesGravity = [&](std::size_t p, bool on) {
        // Skips the owner and gives true only when both copies agree with `on`.
        for (std::size_t c = 0; c < PlayerRoom::kClients; ++c) {
            if (c != p && world.On(c, [&] { return room.Sync(p)->Get<kit::CharacterController>()->useGravity; }) != on) {
                return false;
            }
        }
        return true;
    };
    world.On(0, [&] { room.Sync(0)->Get<kit::CharacterController>()->Jump(); });
    // Gravity is on before the jump, so this wait for "off" has to come first. Without it the next
    // line would pass at once and prove nothing.
    EXPECT_TRUE(world.Until([&] { return copiesGravity(0, false); }));
    EXPECT_TRUE(world.Until([&] { return copiesGravity(0, true); }));

    // A short move glides over several frames; a long one snaps at once.
    struct Move {
        // Offset along x from the owner's current position.
        float distance;
        // True when the copy should reach its target in a single frame. The limit between gliding
        // and snapping lies somewhere from 1.5 to 5 units.
        bool snaps;
    };
    for (const Move move : {Move{1.5f, false}, Move{5.0f, true}}) {
        SCOPED_TRACE(move.distance);
        // Taken on the copy before the owner moves, so it marks where a glide begins.
        const glm::vec3 from = room.PositionOn(2, 0);
        const glm::vec3 to = room.PositionOn(0, 0) + glm::vec3(move.distance, 0.0f, 0.0f);
        room.TeleportOwner(0, to, 2);
        world.Step(1);
        // For the 1.5 move, `from` to `to` is about 1.5, so `left` must lie between 0.2 and
        // roughly 1.3: the copy has set off but not arrived. For the 5.0 move it must be almost
        // zero.
        const float left = glm::distance(room.PositionOn(2, 0), to);
        if (move.snaps) {
            EXPECT_LT(left, 0.01f);
        } else {
            EXPECT_GT(left, 0.2f);
            EXPECT_LT(left, glm::distance(from, to) - 0.2f);
        }
        // Either way the copy has to finish at the target, which also gives the next round a
        // settled start.
        EXPECT_TRUE(world.Until([&] { return glm::distance(room.PositionOn(2, 0), to) < 0.02f; }));
    }

    // Stopping the stream freezes the copies' target; they follow again once it resumes.
    world.On(0, [&] { room.Sync(0)->stopStateStream = true; });
    world.On(2, [&] { room.Sync(0)->stopStateStream = true; });
    const glm::vec3 held = room.PositionOn(2, 0);
    // One unit is 100 times the tolerance checked below, so a copy that still followed the stream
    // would be noticed.
    world.On(0, [&] { room.Sync(0)->Owner()->GetTransform().SetPosition(held + glm::vec3(0.0f, 0.0f, 1.0f)); });
    world.Step(20);
    EXPECT_LT(glm::distance(room.PositionOn(2, 0), held), 0.01f);
    world.On(0, [&] { room.Sync(0)->stopStateStream = false; });
    world.On(2, [&] { room.Sync(0)->stopStateStream = false; });
    EXPECT_TRUE(world.Until([&] { return glm::distance(room.PositionOn(2, 0), room.PositionOn(0, 0)) < 0.02f; }));

    // Without position sending the message holds switches and animator values only; near-zero
    // floats travel as exact zeros, and the copy keeps its last target.
    netplay::ObjectArray message;
    // Calls the serializer directly to capture one message. No frame runs inside this lambda, so
    // the animator values set here are still in place when they are written.
    world.On(0, [&] {
        const Ref<SyncPlayer> sync = room.Sync(0);
        sync->EnableSendingPosRot(false);
        const Ref<engine::Animator> animator = sync->Get<engine::Animator>();
        // The two values sit on either side of the cut-off: 0.049 is below 0.05 in size and is
        // sent as 0, while -0.05 is exactly at it and is sent unchanged.
        animator->SetFloat("InputHorizontal", 0.049f);
        animator->SetFloat("InputVertical", -0.05f);
        netplay::Stream out;
        sync->OnSerializeView(out, true);
        message = out.TakeValues();
        // Switched back on at once, so the regular stream goes on carrying the position in later
        // steps.
        sync->EnableSendingPosRot(true);
        // Pins the parameter order that the index checks below depend on: three leading values
        // take slots 0 to 2, so `InputHorizontal` is at 3 and `InputVertical` at 4.
        EXPECT_EQ(sync->animParams.front().first, "InputHorizontal");
        EXPECT_EQ(message.size(), 3 + sync->animParams.size() + static_cast<std::size_t>(animator->LayerCount()) + 1);
    });
    // Guards the reads up to index 4 below.
    ASSERT_GE(message.size(), 5U);
    EXPECT_EQ(*message[1].As<bool>(), false);
    EXPECT_EQ(*message[3].As<float>(), 0.0f);
    EXPECT_EQ(*message[4].As<float>(), -0.05f);
    world.On(1, [&] {
        const Ref<SyncPlayer> copy = room.Sync(0);
        const glm::vec3 target = copy->realPos;
        // Names the view's owner as the sender, so the copy reads the captured message as if it
        // had come over the stream.
        netplay::Stream in(message, netplay::Network::Find(room.views[0])->OwnerActor(), RoomWorld::Room().ServerTime());
        copy->OnSerializeView(in, false);
        EXPECT_FALSE(in.Failed());
        EXPECT_FALSE(copy->sendPosRot);
        // The message carries no position, so reading it must leave the earlier target untouched
        // and not reset it.
        EXPECT_EQ(copy->realPos, target);
        EXPECT_EQ(copy->Get<engine::Animator>()->GetFloat("InputVertical"), -0.05f);
        copy->EnableSendingPosRot(true);
        EXPECT_FALSE(copy->sendPosRot) << "a copy's switches follow its owner only";
    });

    // The owner's ragdoll goes down and up on every copy.
    const auto copiesRagdoll = [&](bool on) {
        // Clients 1 and 2 hold the copies of player 0; both have to match.
        for (std::size_t c : {1u, 2u}) {
            if (world.On(c, [&] { return room.Sync(0)->Owner()->FindInChildren<kit::Ragdoll>(true)->IsActive(); }) != on) {
                return false;
            }
        }
        return true;
    };
    world.On(0, [&] {
        // The damage is applied on client 0, where the character is the owner's and not immortal.
        // The copies get no call from the test and must follow what the owner sends.
        kit::Damage knockdown(5);
        knockdown.activeRagdoll = true;
        room.Sync(0)->Get<kit::CharacterController>()->TakeDamage(knockdown);
    });
    // The ragdoll has to be seen active first; otherwise the later wait for inactive would already
    // hold.
    EXPECT_TRUE(world.Until([&] { return copiesRagdoll(true); }));
    world.On(0, [&] { room.Sync(0)->Owner()->FindInChildren<kit::Ragdoll>(true)->DeactivateRagdoll(); });
    EXPECT_TRUE(world.Until([&] { return copiesRagdoll(false); }));

    // Arrow ids count up from the view id; hits name their ends by view, the world by 9999999.
    world.On(0, [&] {
        const Ref<SyncPlayer> sync = room.Sync(0);
        // Each call advances the counter, so the two checks depend on their order: a view id of
        // 1001 would give 1002 and then 1003.
        EXPECT_EQ(sync->GetArrowId(), Number(room.views[0]) + 1);
        EXPECT_EQ(sync->GetArrowId(), Number(room.views[0]) + 2);
        kit::Damage hit(25);
        // The receiver is the head, deep inside the character. Only the character's view id is
        // sent, so the rebuilt damage names the whole character and the body part is lost.
        hit.receiver = sync->Owner()->GetTransform().FindChild("Hips/Spine/Chest/Neck/Head");
        hit.damageType = "projectile";
        const SerializedDamage wire(hit);
        // `hit` has no sender, so the reserved id is written, and rebuilding turns it back into an
        // empty sender.
        EXPECT_EQ(wire.senderViewId, SerializedDamage::kNoView);
        EXPECT_EQ(wire.receiverViewId, Number(room.views[0])) << "a body part is named by its character's view";
        const std::optional<SerializedDamage> back = SerializedDamage::FromJson(wire.ToJson());
        ASSERT_TRUE(back);
        const kit::Damage rebuilt = back->TovDamage();
        EXPECT_FALSE(rebuilt.sender);
        EXPECT_EQ(rebuilt.receiver, sync->Owner());
        EXPECT_EQ(rebuilt.damageValue, 25);
        EXPECT_EQ(rebuilt.damageType, "projectile");
        // Valid JSON of the wrong shape, an array instead of an object, gives an empty optional.
        EXPECT_FALSE(SerializedDamage::FromJson("[1, 2]"));
    });
}

// The extras add a HUD, a weapon component and a hit effect to each character, so the test can see
// which of them the sync leaves on for the owner and which for a copy.
TEST(SyncPlayer, ACopyHidesTheOwnersHudAndLeavesItsWeaponsToItButShowsWhereItIsHit) {
    kit::RegisterCharacterTypes();
    RegisterGameTypes();
    PlayerRoom room([](const Ref<SceneObject>& o) {
        (void)SceneObject::Create("HUD", o)->AddComponent<kit::CharacterHud>();
        (void)o->AddComponent<kit::MeleeDrawHide>();
        const Ref<SceneObject> effect = SceneObject::Create("HitEffect");
        // The effect object is an inactive template; what appears on a hit is a clone of it.
        effect->SetActive(false);
        const Ref<kit::HitDamageParticle> particle = o->AddComponent<kit::HitDamageParticle>();
        particle->effect = effect;
        particle->SetEnabled(false);  // the character's sync switches it on
    });
    RoomWorld& world = room.world;
    const auto effectsOn = [] {
        std::size_t n = 0;
        // Clones carry a name that goes on with "(", so the prefix counts them and leaves out the
        // template, named plain "HitEffect". It counts objects of the current client, so call it
        // inside `world.On`.
        for (const Ref<SceneObject>& o : engine::AllObjects(true)) n += o && o->Name().starts_with("HitEffect(");
        return n;
    };
    for (std::size_t c = 0; c < PlayerRoom::kClients; ++c) {
        for (std::size_t p = 0; p < PlayerRoom::kClients; ++p) {
            world.On(c, [&] {
                const Ref<SceneObject> o = room.Sync(p)->Owner();
                const Ref<SceneObject> hud = o->GetTransform().FindChild("HUD");
                // A failed `ASSERT_TRUE` here leaves only this lambda, which protects the `hud`
                // access below; the loops go on.
                ASSERT_TRUE(hud);
                EXPECT_EQ(hud->IsActiveSelf(), c == p) << c << "/" << p;
                EXPECT_EQ(o->Get<kit::MeleeDrawHide>()->IsEnabled(), c == p) << c << "/" << p;
                EXPECT_TRUE(o->Get<kit::HitDamageParticle>()->IsEnabled()) << c << "/" << p;
            });
        }
    }
    // A hit on a copy shows where it landed, though the copy takes no damage from it.
    world.On(1, [&] {
        // Counted immediately before and after the hit with no frame between, so the difference
        // comes from this one `TakeDamage` call.
        const std::size_t before = effectsOn();
        kit::Damage hit;
        hit.damageValue = 20;
        hit.hitPosition = room.Sync(0)->Owner()->GetTransform().Position() + glm::vec3(0, 1.4f, 0);
        room.Sync(0)->Get<kit::CharacterController>()->TakeDamage(hit);
        EXPECT_EQ(effectsOn(), before + 1);
        // The 20 damage leaves the health at 100 because a copy is immortal.
        EXPECT_FLOAT_EQ(room.Sync(0)->Get<kit::CharacterController>()->currentHealth, 100.0f);
    });
}

// Runs a table of remote calls against one victim. An accepted call must reach its expected state
// on the clients, and a refused one must leave the state of the earlier rows in place.
TEST(SyncPlayer, ReceiversApplyTheOwnersCallsAndIgnoreAnotherMembersForgedOnes) {
    kit::RegisterCharacterTypes();
    RegisterGameTypes();
    PlayerRoom room;
    RoomWorld& world = room.world;
    // Client 1 owns the victim; client 2 plays honestly in some rows and forges calls in others.
    constexpr std::size_t kVictim = 1;
    // Builds the JSON form of a hit on the victim. Attacker 9 is outside the player range 0 to 2
    // and stands for a hit that names no sender.
    const auto hit = [&](std::size_t attacker, int value) {
        SerializedDamage d;
        d.damageValue = value;
        d.senderViewId = attacker == 9 ? SerializedDamage::kNoView : Number(room.views[attacker]);
        d.receiverViewId = Number(room.views[kVictim]);
        return d.ToJson();
    };
    const glm::vec3 placed(-10.0f, 0.1f, -10.0f);
    // About 57 units away from `placed`, far beyond the 0.3 tolerance, so an accepted forged move
    // cannot pass as the right place.
    const glm::vec3 forgedPlace(30.0f, 0.1f, 30.0f);

    // How a row's call reaches the receivers: over the relay, or handed to the receivers as a
    // relay that let any member's call through would hand it (what the receivers must check
    // themselves).
    enum class Via { Relay, Receivers };
    struct Row {
        const char* what;
        // The calling client, which is also the claimed sender when the call is handed straight to
        // the receivers.
        std::size_t from;
        std::string method;
        netplay::ObjectArray args;
        Via via;
        // Where a refusal is looked for depends on `via`: in the caller's own log for `Relay`, in
        // each receiver's log for `Receivers`.
        bool refused;
        /// Holds on every client once the row is applied or refused.
        std::function<bool(std::size_t client)> holds;
    };
    // Every client gives the victim's character a holder of three items, and records the
    // animator states its copies enter.
    std::array<std::map<std::string, int>, PlayerRoom::kClients> entered;
    // Child index of the item holder under the victim. The rows copy its value, so it must be set
    // before the table is built, and it must be the same on each client.
    std::int32_t holder = 0;
    for (std::size_t c = 0; c < PlayerRoom::kClients; ++c) {
        world.On(c, [&] {
            const Ref<SceneObject> character = room.Sync(kVictim)->Owner();
            const Ref<SceneObject> items = SceneObject::Create("Holder");
            // The new child goes to the end, so its index is the child count minus one. Its items
            // A, B and C get indexes 0, 1 and 2.
            items->GetTransform().SetParent(character, false);
            for (const char* name : {"A", "B", "C"}) SceneObject::Create(name)->GetTransform().SetParent(items, false);
            holder = static_cast<std::int32_t>(character->GetTransform().ChildCount()) - 1;
        });
    }
    // Samples the copies' animator states once a frame: a state counts as entered each time it
    // shows up (current or blended to) after a sample without it.
    std::array<std::set<std::string>, PlayerRoom::kClients> showing;
    // Counts appearances and not frames: samples of Idle, Hit, Hit, Idle, Hit count Hit twice.
    // `showing` is kept between rows while `entered` is cleared, so a state lingering from the
    // previous row is not counted for the next one.
    const auto sample = [&] {
        for (std::size_t c = 0; c < PlayerRoom::kClients; ++c) {
            world.On(c, [&] {
                const Ref<engine::Animator> animator = room.Sync(kVictim)->Get<engine::Animator>();
                std::set<std::string> now;
                for (int layer = 0; layer < animator->LayerCount(); ++layer) {
                    now.insert(animator->Runtime().CurrentState(layer).name);
                    now.insert(animator->Runtime().NextState(layer).name);
                }
                for (const std::string& state : now) {
                    if (!showing[c].contains(state)) ++entered[c][state];
                }
                showing[c] = std::move(now);
            });
        }
    };
    // The map's `[]` adds a zero entry for a state not yet seen, so asking for an unknown state
    // gives 0.
    const auto enteredCount = [&](std::size_t c, const std::string& state) { return entered[c][state]; };
    // Lists the holder's items in order, with inactive ones in brackets: "A(B)C" means B is
    // hidden. Destroying indexes 0 and 2 must leave "(B)", so both indexes refer to the list
    // before anything is removed; otherwise C would have moved to index 1.
    const auto holderItems = [&](std::size_t c) {
        return world.On(c, [&] {
            std::string names;
            const Ref<SceneObject> items = room.Sync(kVictim)->Owner()->GetTransform().Child(static_cast<std::size_t>(holder));
            for (const Ref<SceneObject>& item : items->GetTransform().Children()) {
                names += item->IsActiveSelf() ? item->Name() : "(" + item->Name() + ")";
            }
            return names;
        });
    };
    const auto gravity = [&](std::size_t c) {
        return world.On(c, [&] { return room.Sync(kVictim)->Get<kit::CharacterController>()->useGravity; });
    };
    // Row order matters, as state carries over. The reported 60.5 is stored as 60 on the copies
    // while the owner stays at 100, and later rows expect exactly that; the one accepted 30-point
    // hit then takes the owner to 70. Gravity stays off from the jump until the owner lands, and B
    // stays hidden to the end. Many conditions let `kVictim` pass because `Target::Others` skips
    // the owner, and some also skip client 2, the caller.
    const std::vector<Row> script = {
        {"the owner places its character", kVictim, "SetPositionRotation",
         netplay::Arguments(PoseJson(glm::quat(1, 0, 0, 0)), PoseJson(placed)), Via::Relay, false,
         [&](std::size_t c) { return glm::distance(room.PositionOn(c, kVictim), placed) < 0.3f; }},
        {"another member teleports it", 2, "SetPositionRotation",
         netplay::Arguments(PoseJson(glm::quat(1, 0, 0, 0)), PoseJson(forgedPlace)), Via::Relay, true,
         [&](std::size_t c) { return glm::distance(room.PositionOn(c, kVictim), placed) < 0.3f; }},
        {"another member teleports it past the relay", 2, "SetPositionRotation",
         netplay::Arguments(PoseJson(glm::quat(1, 0, 0, 0)), PoseJson(forgedPlace)), Via::Receivers, true,
         [&](std::size_t c) { return glm::distance(room.PositionOn(c, kVictim), placed) < 0.3f; }},
        {"the owner reports its health", kVictim, "ReceiveDamage", netplay::Arguments(hit(0, 20), 60.5f), Via::Relay,
         false, [&](std::size_t c) { return c == kVictim || room.HealthOn(c, kVictim) == 60.0f; }},
        {"another member sets its health", 2, "ReceiveDamage", netplay::Arguments(hit(2, 99), 1.0f), Via::Relay, true,
         [&](std::size_t c) { return room.HealthOn(c, kVictim) == (c == kVictim ? 100.0f : 60.0f); }},
        {"another member sets its health past the relay", 2, "ReceiveDamage", netplay::Arguments(hit(2, 99), 1.0f),
         Via::Receivers, true,
         [&](std::size_t c) { return room.HealthOn(c, kVictim) == (c == kVictim ? 100.0f : 60.0f); }},
        {"a hit sent on a view the caller does not control", 2, "SendDamage", netplay::Arguments(hit(2, 30)),
         Via::Relay, true, [&](std::size_t) { return room.HealthOn(kVictim, kVictim) == 100.0f; }},
        {"a hit in another player's name", 2, "SendDamage", netplay::Arguments(hit(0, 30)), Via::Receivers, true,
         [&](std::size_t) { return room.HealthOn(kVictim, kVictim) == 100.0f; }},
        {"a hit in nobody's name", 2, "SendDamage", netplay::Arguments(hit(9, 30)), Via::Receivers, true,
         [&](std::size_t) { return room.HealthOn(kVictim, kVictim) == 100.0f; }},
        {"a hit by the caller's own character", 2, "SendDamage", netplay::Arguments(hit(2, 30)), Via::Receivers, false,
         [&](std::size_t) { return room.HealthOn(kVictim, kVictim) == 70.0f; }},
        {"the owner jumps", kVictim, "NetworkJump", netplay::Arguments("Jump", 0.1f), Via::Relay, false,
         [&](std::size_t c) { return c == kVictim || !gravity(c); }},
        {"another member switches its gravity", 2, "UseRigidBodyGravity", netplay::Arguments(true), Via::Relay, true,
         [&](std::size_t c) { return c == kVictim || !gravity(c); }},
        {"another member switches its gravity past the relay", 2, "UseRigidBodyGravity", netplay::Arguments(true),
         Via::Receivers, true, [&](std::size_t c) { return c == kVictim || !gravity(c); }},
        {"the owner lands", kVictim, "UseRigidBodyGravity", netplay::Arguments(true), Via::Relay, false,
         [&](std::size_t c) { return gravity(c); }},
        {"the owner's hit reaction by name", kVictim, "SetTriggers",
         netplay::Arguments(net::room::TextArray{"TriggerReaction"}), Via::Relay, false,
         [&](std::size_t c) { return c == kVictim || enteredCount(c, "Hit") == 1; }},
        {"the owner's hit reaction by hash", kVictim, "SetTriggers",
         netplay::Arguments(net::room::IntArray{engine::AnimatorHash("TriggerReaction")}), Via::Relay, false,
         [&](std::size_t c) { return c == kVictim || enteredCount(c, "Hit") == 1; }},
        {"an empty trigger list", kVictim, "SetTriggers", netplay::Arguments(net::room::TextArray{}), Via::Relay, false,
         [&](std::size_t c) { return c == kVictim || enteredCount(c, "Hit") == 0; }},
        {"another member's trigger past the relay", 2, "SetTriggers",
         netplay::Arguments(net::room::TextArray{"TriggerReaction"}), Via::Receivers, true,
         [&](std::size_t c) { return c == kVictim || c == 2 || enteredCount(c, "Hit") == 0; }},
        {"the owner's cross-fade", kVictim, "CrossFadeInFixedTime", netplay::Arguments("Roll", 0.1f), Via::Relay, false,
         [&](std::size_t c) { return c == kVictim || enteredCount(c, "Roll") >= 1; }},
        {"the owner hides an item", kVictim, "NetworkSetActive",
         netplay::Arguments(net::room::IntArray{holder}, net::room::IntArray{1, 7}, false), Via::Relay, false,
         [&](std::size_t c) { return c == kVictim || holderItems(c) == "A(B)C"; }},
        {"another member shows it past the relay", 2, "NetworkSetActive",
         netplay::Arguments(net::room::IntArray{holder}, net::room::IntArray{1}, true), Via::Receivers, true,
         [&](std::size_t c) { return c == kVictim || c == 2 || holderItems(c) == "A(B)C"; }},
        {"an index past the children", kVictim, "Item_NetworkDestroy",
         netplay::Arguments(net::room::IntArray{holder}, net::room::IntArray{7}), Via::Relay, false,
         [&](std::size_t c) { return c == kVictim || holderItems(c) == "A(B)C"; }},
        {"another member destroys items past the relay", 2, "Item_NetworkDestroy",
         netplay::Arguments(net::room::IntArray{holder}, net::room::IntArray{0}), Via::Receivers, true,
         [&](std::size_t c) { return c == kVictim || c == 2 || holderItems(c) == "A(B)C"; }},
        {"the owner destroys the first and third item", kVictim, "Item_NetworkDestroy",
         netplay::Arguments(net::room::IntArray{holder}, net::room::IntArray{0, 2}), Via::Relay, false,
         [&](std::size_t c) { return c == kVictim || holderItems(c) == "(B)"; }},
    };
    // Turns a client index into the actor id that calls carry, by asking who owns that client's
    // character.
    const auto actorOf = [&](std::size_t client) {
        return world.On(0, [&] { return netplay::Network::Find(room.views[client])->OwnerActor(); });
    };
    for (const Row& row : script) {
        SCOPED_TRACE(row.what);
        for (std::size_t c = 0; c < PlayerRoom::kClients; ++c) {
            // Clearing the logs per row keeps a refusal logged by an earlier row from satisfying
            // this one.
            world.ClearLog(c);
            entered[c].clear();  // each row counts the states its own call entered
        }
        // A pose the owner announces is the one its own character has.
        if (row.method == "SetPositionRotation" && row.from == kVictim) {
            // The call does not run on the owner, and its stream goes on sending its own position.
            // Without this move the copies would be drawn back to the old place, and the row's
            // check on the owner's client would fail.
            world.On(kVictim, [&] { room.Sync(kVictim)->Owner()->GetTransform().SetPosition(placed); });
        }
        if (row.via == Via::Relay) {
            room.Call(row.from, kVictim, row.method, row.args);
            if (row.refused) {
                // The refusal has to travel back to the caller, so it is waited for; the direct
                // path below can check its log at once.
                EXPECT_TRUE(world.Until([&] { return world.Logged(row.from, "only the view's owner may call " + row.method); }));
            }
        } else {
            // Filled in as a delivered call would be, with the row's caller as sender, since the
            // receivers decide by `info.sender`.
            netplay::CallInfo info;
            info.sender = actorOf(row.from);
            info.viewId = room.views[kVictim];
            info.method = row.method;
            info.target = Target::Others;
            for (std::size_t c = 0; c < PlayerRoom::kClients; ++c) {
                // Mirrors `Target::Others`, which does not deliver to the sender.
                if (c == row.from) continue;
                world.On(c, [&] {
                    // `Ran` is expected for refused rows too: it says the method was found and
                    // entered. The refusal happens inside the method and shows only in the log and
                    // in the unchanged state.
                    EXPECT_EQ(netplay::RemoteMethods::Invoke(*room.Sync(kVictim), row.method, row.args, info),
                              netplay::RemoteMethods::Result::Ran);
                });
                if (row.refused) {
                    EXPECT_TRUE(world.Logged(c, "refused")) << c;
                }
            }
        }
        if (!row.refused) {
            // Samples on each poll, because a short animator state could come and go before the
            // condition is next examined.
            EXPECT_TRUE(world.Until([&] {
                sample();
                for (std::size_t c = 0; c < PlayerRoom::kClients; ++c) {
                    if (!row.holds(c)) return false;
                }
                return true;
            }));
        }
        // Refused rows, and accepted ones that should change nothing, hold from the start, so
        // these frames give a wrong effect time to appear. They also catch a trigger that fires
        // twice, as the count must still be 1.
        for (int frame = 0; frame < 5; ++frame) {
            world.Step(1);
            sample();
        }
        for (std::size_t c = 0; c < PlayerRoom::kClients; ++c) {
            std::string seen;
            for (const auto& [state, n] : entered[c]) seen += state + "=" + std::to_string(n) + " ";
            EXPECT_TRUE(row.holds(c)) << "client " << c << " entered " << seen;
        }
    }

    // A destroy that arrives before the holder it names exists waits for the holder.
    world.ClearLog(0);
    // The holder is the last child, so this is the next free index: nothing is there until a new
    // child is added.
    const std::int32_t late = holder + 1;
    room.Call(kVictim, kVictim, "Item_NetworkDestroy", netplay::Arguments(net::room::IntArray{late}, net::room::IntArray{0}));
    // Seeing this line proves the call arrived while the holder was still absent, so the wait
    // itself is under test.
    ASSERT_TRUE(world.Until([&] { return world.Logged(0, "Delay Item_NetworkDestroy RPC and wait for Player Setup"); }));
    world.Step(15);
    Ref<SceneObject> lateHolder;
    world.On(0, [&] {
        // Parent and item are added in one go with no frame between, so the waiting call finds the
        // holder with D already at index 0. Only client 0 gets this holder.
        lateHolder = SceneObject::Create("Late");
        lateHolder->GetTransform().SetParent(room.Sync(kVictim)->Owner(), false);
        SceneObject::Create("D")->GetTransform().SetParent(lateHolder, false);
    });
    // The holder begins with one child, so a count of zero means the delayed call ran and
    // destroyed D.
    EXPECT_TRUE(world.Until([&] { return world.On(0, [&] { return lateHolder->GetTransform().ChildCount() == 0; }); }));
    // Drops the test's reference while client 0 is current, the client the object belongs to.
    world.On(0, [&] { lateHolder = nullptr; });
}

}  // namespace
}  // namespace game::test
