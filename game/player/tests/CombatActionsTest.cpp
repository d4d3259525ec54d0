// Hand weapons and one-off actions of two players' characters over the loopback relay: the
// owner's equips reach the copy by child path, and an action plays on every client while its
// start and end are heard on the caller only.
#include <game/GameTypes.h>
#include <game/player/Basic/MP_ManualGenericAction.h>
#include <game/player/Melee/MP_vMeleeManager.h>

#include <character/CharacterTypes.h>
#include <character/MeleeWeapon.h>

#include "../../multiplayer/tests/KitPlayers.h"

#include <gtest/gtest.h>

#include <array>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// Runs two clients in one room, each owning one character, and checks what a change made by the
// owner does to the copy on the other client. ActionRoom sets up the template, the room and both
// players, and keeps only their view ids, since those name the same character on either client. A
// test enters a client with On, looks the character up there, acts on it, then steps the world
// until the effect arrives.
constexpr const char* kActionPlayer = "Templates/ActionPlayer";

/// The kit's humanoid with a view, the networked hand-weapon manager with a knife for each hand
/// under it, and the one-off action component.
std::shared_ptr<KitCharacterPool> ActionPlayerPool() {
    return SyncedKitPool(kActionPlayer, [](const Ref<SceneObject>& o) {
        (void)o->AddComponent<MP_vMeleeManager>();
        (void)o->AddComponent<MP_ManualGenericAction>();
        // The names are how Knife() finds these children. Every character comes from this one
        // recipe, so a child path taken on the owner leads to the matching knife on the copy.
        for (const char* name : {"LeftKnife", "RightKnife"}) {
            const Ref<SceneObject> knife = SceneObject::Create(name);
            knife->GetTransform().SetParent(o, false);
            (void)knife->AddComponent<kit::MeleeWeapon>();
        }
    });
}

// Player, Melee and Knife resolve against whichever client is current, so call them inside
// world.On. A reference obtained on one client is not the other client's object.
struct ActionRoom {
    RoomWorld world{2, {}, AddCharacterContent};
    std::array<netplay::ViewId, 2> views{};

    ActionRoom() {
        kit::RegisterCharacterTypes();
        RegisterGameTypes();
        // The types and the template pool have to be in place before the players are instantiated
        // from the template's name.
        UseTemplatePool(world, [] { return ActionPlayerPool(); });
        world.SettleRegionSearch();
        EXPECT_TRUE(world.EnterOneGameRoom(2, "actions-room"));
        for (std::size_t i = 0; i < 2; ++i) {
            world.On(i, [&, i] {
                (void)AddLevelFloor();
                // Each client instantiates its own player and so becomes its owner: views[i]
                // belongs to client i. The characters stand 3 units apart, at x = 0 and x = 3.
                const Ref<SceneObject> player =
                    netplay::Network::Instantiate(kActionPlayer, glm::vec3(3.0f * static_cast<float>(i), 0.1f, 0), glm::quat(1, 0, 0, 0));
                views[i] = player ? player->Get<netplay::NetView>()->ViewId() : netplay::ViewId{};
            });
        }
        // Waits until both clients can find both players, four lookups in all. Melee() and Knife()
        // dereference the result unchecked, so tests rely on this wait.
        EXPECT_TRUE(world.Until([&] {
            for (std::size_t c = 0; c < 2; ++c) {
                for (std::size_t p = 0; p < 2; ++p) {
                    if (!world.On(c, [&] { return static_cast<bool>(Player(p)); })) return false;
                }
            }
            return true;
        }));
        world.Step(20);
    }
    // Gives null while the current client does not have the view yet, which is what lets the
    // constructor poll with it.
    [[nodiscard]] Ref<SceneObject> Player(std::size_t p) const {
        const Ref<netplay::NetView> view = netplay::Network::Find(views[p]);
        return view ? view->Owner() : Ref<SceneObject>();
    }
    [[nodiscard]] Ref<MP_vMeleeManager> Melee(std::size_t p) const { return Player(p)->Get<MP_vMeleeManager>(); }
    [[nodiscard]] Ref<kit::MeleeWeapon> Knife(std::size_t p, const char* name) const {
        return Player(p)->GetTransform().FindChild(name)->Get<kit::MeleeWeapon>();
    }
};

TEST(MP_vMeleeManager, TheOwnersHandWeaponsReachTheCopyAndAnEmptiedHandEmptiesOnlyThatHand) {
    ActionRoom room;
    constexpr std::size_t kOwner = 1;
    constexpr std::size_t kOther = 0;
    room.world.On(kOwner, [&] {
        // The left hand is given a weapon component and the right hand a scene object, so both
        // forms of the setter are covered.
        room.Melee(kOwner)->SetLeftWeapon(room.Knife(kOwner, "LeftKnife"));
        room.Melee(kOwner)->SetRightWeapon(room.Knife(kOwner, "RightKnife")->Owner());
    });
    EXPECT_TRUE(room.world.Until([&] {
        return room.world.On(kOther, [&] {
            // Evaluated on the other client, so the knives compared are the copy's own children:
            // the copy must hold its own knife.
            return room.Melee(kOwner)->leftWeapon == room.Knife(kOwner, "LeftKnife") &&
                   room.Melee(kOwner)->rightWeapon == room.Knife(kOwner, "RightKnife");
        });
    }));
    room.world.On(kOwner, [&] { room.Melee(kOwner)->SetRightWeapon(Ref<SceneObject>()); });
    EXPECT_TRUE(room.world.Until([&] { return room.world.On(kOther, [&] { return !room.Melee(kOwner)->rightWeapon; }); }));
    EXPECT_TRUE(room.world.On(kOther, [&] { return room.Melee(kOwner)->leftWeapon == room.Knife(kOwner, "LeftKnife"); }));

    // The other player's client equips the owner's copy by hand: nothing is sent from a copy.
    room.world.On(kOther, [&] { room.Melee(kOwner)->SetRightWeapon(room.Knife(kOwner, "RightKnife")); });
    // That nothing arrives cannot be polled for, so a fixed number of steps gives a stray message
    // time to show. The owner's right hand was emptied above, so a weapon there could only have
    // come from the copy.
    room.world.Step(20);
    EXPECT_FALSE(room.world.On(kOwner, [&] { return static_cast<bool>(room.Melee(kOwner)->rightWeapon); }));
}

TEST(MP_ManualGenericAction, AnActionStartsOnceAndItsEndIsHeardOnTheCallerOnly) {
    ActionRoom room;
    constexpr std::size_t kOwner = 0;
    constexpr std::size_t kOther = 1;
    std::array<int, 2> starts{}, ends{};
    for (std::size_t c = 0; c < 2; ++c) {
        room.world.On(c, [&, c] {
            const auto action = room.Player(kOwner)->Get<MP_ManualGenericAction>();
            action->OnStartAction.AddListener([&starts, c] { ++starts[c]; });
            action->OnEndAction.AddListener([&ends, c] { ++ends[c]; });
        });
    }
    // Looks the component up anew on each call, so it yields the instance of the client it is
    // called on.
    const auto action = [&] { return room.Player(kOwner)->Get<MP_ManualGenericAction>(); };
    EXPECT_TRUE(room.world.On(kOwner, [&] { return action()->StartAction("HealthKit"); }));
    EXPECT_FALSE(room.world.On(kOwner, [&] { return action()->StartAction("EnergyDrink"); })) << "one at a time";
    EXPECT_TRUE(room.world.On(kOwner, [&] { return action()->playingAnimation; }));
    // Gives the start time to reach the other client before the action ends, so its listeners had
    // the chance to be called.
    room.world.Step(20);
    room.world.On(kOwner, [&] { action()->EndAction(0.0f); });
    room.world.Step(20);
    // Index 0 is the caller. Its count of 1 also shows that the refused second action raised no
    // start.
    EXPECT_EQ(starts, (std::array<int, 2>{1, 0}));
    EXPECT_EQ(ends, (std::array<int, 2>{1, 0}));
    EXPECT_FALSE(room.world.On(kOwner, [&] { return action()->playingAnimation; }));
    // A new action may start once the last one ended.
    EXPECT_TRUE(room.world.On(kOwner, [&] { return action()->StartAction("PainKiller"); }));
    (void)kOther;
}

}  // namespace
}  // namespace game::test
