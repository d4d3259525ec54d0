#include "KitPlayers.h"

#include <game/GameTypes.h>
#include <game/multiplayer/Player/Basic/MP_vGenericAction.h>
#include <game/multiplayer/Player/Basic/MP_vSimpleInput.h>
#include <game/multiplayer/Player/SyncPlayer.h>

#include <character/CharacterController.h>
#include <character/CharacterTypes.h>
#include <character/GenericAction.h>

#include <engine/content/Builtin.h>
#include <engine/physics/Collider.h>
#include <engine/platform/InputSystem.h>
#include <netplay/TemplatePool.h>

#include <array>
#include <string>
#include <vector>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;
using net::room::Target;

constexpr const char* kPlayerPath = "Templates/NetPlayer";
constexpr const char* kButtonPath = "Templates/NetButton";
constexpr const char* kButton = "PressMe";

/// Records the character calls that reach this client, beside their real receivers.
class CallTap final : public engine::Component {
public:
    static void Register() {
        netplay::RemoteMethods::Register<CallTap>("AnimatorActionState", &CallTap::State);
        netplay::RemoteMethods::Register<CallTap>("CrossFadeInFixedTime", &CallTap::CrossFade);
        netplay::RemoteMethods::Register<CallTap>("GenericAction_EndAction", &CallTap::End);
    }
    void State(std::int32_t s) { states.push_back(s); }
    void CrossFade(std::string name, float seconds) { fades.push_back(name + "/" + std::to_string(seconds)); }
    void End() { ++ends; }

    std::vector<std::int32_t> states;
    std::vector<std::string> fades;
    int ends = 0;
};

/// The networked player (the kit's humanoid with the networked generic action in place of the
/// kit's own) and a networked button.
class ActionPool final : public netplay::TemplatePool {
public:
    Ref<SceneObject> Instantiate(const std::string& path, glm::vec3 position, glm::quat rotation) override {
        if (path == kButtonPath) {
            const Ref<SceneObject> o = SceneObject::Create("Button");
            o->AddComponent<netplay::NetView>();
            o->AddComponent<MP_vSimpleInput>()->input = kit::InputBinding{"", "", kButton};
            return o;
        }
        return player_.Instantiate(path, position, rotation);
    }
    void Destroy(const Ref<SceneObject>& object) override { player_.Destroy(object); }

private:
    KitCharacterPool player_{kPlayerPath, [](const Ref<SceneObject>& o) {
                                 if (const Ref<kit::GenericAction> plain = o->Get<kit::GenericAction>()) o->RemoveComponentNow(plain);
                                 (void)AddSyncedView(o);
                                 o->AddComponent<MP_vGenericAction>();
                                 o->AddComponent<CallTap>();
                             }};
};

/// Three clients in one room on a floor; player 0's character is the one under test.
class ActionRoom {
public:
    static constexpr std::size_t kClients = 3;

    ActionRoom() : world(kClients, {}, AddCharacterContent) {
        kit::RegisterCharacterTypes();
        RegisterGameTypes();
        static std::once_flag once;
        std::call_once(once, &CallTap::Register);
        UseTemplatePool(world, [] { return std::make_shared<ActionPool>(); });
        world.SettleRegionSearch();
        EXPECT_TRUE(world.EnterOneGameRoom(kClients, "action-room"));
        world.On(0, [&] {
            (void)AddLevelFloor();
            const Ref<SceneObject> player =
                netplay::Network::Instantiate(kPlayerPath, glm::vec3(-15.0f, 0.1f, -15.0f), glm::quat(1, 0, 0, 0));
            EXPECT_TRUE(player);
            view = player ? player->Get<netplay::NetView>()->ViewId() : 0;
        });
        EXPECT_TRUE(world.Until([&] {
            for (std::size_t c = 0; c < kClients; ++c) {
                if (!world.On(c, [&] { return Action() && Action()->Get<SyncPlayer>()->Started(); })) return false;
            }
            return true;
        }));
        world.Step(10);
    }

    /// Player 0's networked action on the calling client.
    [[nodiscard]] Ref<MP_vGenericAction> Action() const {
        const Ref<netplay::NetView> v = netplay::Network::Find(view);
        return v ? v->Get<MP_vGenericAction>() : nullptr;
    }
    [[nodiscard]] Ref<CallTap> Tap() const { return Action() ? Action()->Get<CallTap>() : nullptr; }
    int StateOn(std::size_t c) {
        return world.On(c, [&] { return Action()->Get<kit::CharacterController>()->actionState; });
    }
    /// Sends a call on player 0's view from client `from`.
    void Call(std::size_t from, const std::string& method, netplay::ObjectArray args) {
        world.On(from, [&] { EXPECT_TRUE(Action()->Get<netplay::NetView>()->SendCall(method, Target::Others, args)); });
    }

    RoomWorld world;
    std::int32_t view = 0;
};

/// A trigger object on the calling client only (the owner's world).
Ref<kit::TriggerGenericAction> MakeTrigger(int state, std::string animation, float delay) {
    const Ref<SceneObject> o = SceneObject::Create("ActionTrigger");
    const Ref<kit::TriggerGenericAction> t = o->AddComponent<kit::TriggerGenericAction>();
    t->actionState = state;
    t->playAnimation = std::move(animation);
    t->pressActionDelay = delay;
    return t;
}

TEST(NetworkedGenericAction, TheOwnersActionIsMirroredOnceAndForgedCallsChangeNothing) {
    ActionRoom room;
    RoomWorld& world = room.world;

    // A copy never starts an action of its own.
    world.On(1, [&] { EXPECT_FALSE(room.Action()->StartAction(MakeTrigger(5, "Roll", 1.0f))); });
    EXPECT_EQ(room.StateOn(1), 0);

    // The owner starts an action with a state and an animation: the copies take both.
    world.On(0, [&] {
        EXPECT_TRUE(room.Action()->StartAction(MakeTrigger(3, "Roll", 2.0f)));
        EXPECT_TRUE(room.Action()->ActionStarted());
        EXPECT_TRUE(room.Action()->PlayingAnimation());
    });
    EXPECT_EQ(room.StateOn(0), 3);
    for (std::size_t c : {1u, 2u}) {
        EXPECT_TRUE(world.Until([&] { return room.StateOn(c) == 3; })) << c;
        EXPECT_TRUE(world.Until([&] { return world.On(c, [&] { return room.Tap()->fades.size(); }) == 1; })) << c;
    }

    // Another player's forged state changes nothing on any copy or on the owner; the relay
    // already refuses a forged end.
    room.Call(2, "AnimatorActionState", netplay::Arguments(std::int32_t{7}));
    EXPECT_TRUE(world.Until([&] { return world.Logged(1, "AnimatorActionState on") && world.Logged(0, "AnimatorActionState on"); }));
    EXPECT_EQ(room.StateOn(0), 3);
    EXPECT_EQ(room.StateOn(1), 3);

    // The action ends on the owner after its delay: the copies follow, and none of them sends it on.
    for (std::size_t c : {1u, 2u}) {
        EXPECT_TRUE(world.Until([&] { return room.StateOn(c) == 0 && world.On(c, [&] { return room.Tap()->ends; }) == 1; }))
            << c;
    }
    world.Step(20);
    EXPECT_EQ(room.StateOn(0), 0);
    world.On(0, [&] {
        EXPECT_FALSE(room.Action()->ActionStarted());
        EXPECT_TRUE(room.Action()->CurrentTrigger().IsNull());
        // The owner hears nothing back from its copies, only the forged call.
        EXPECT_EQ(room.Tap()->states, (std::vector<std::int32_t>{7}));
        EXPECT_EQ(room.Tap()->ends, 0);
        room.Tap()->states.clear();
        room.Tap()->ends = 0;
    });
    world.On(1, [&] {
        // Client 2's forged state arrived as a call, but changed nothing.
        EXPECT_EQ(room.Tap()->states, (std::vector<std::int32_t>{3, 7, 0, 0}));
        EXPECT_EQ(room.Tap()->fades, (std::vector<std::string>{"Roll/0.100000"}));
        EXPECT_EQ(room.Tap()->ends, 1);
    });
    world.On(2, [&] {
        EXPECT_EQ(room.Tap()->states, (std::vector<std::int32_t>{3, 0, 0}));
        EXPECT_EQ(room.Tap()->ends, 1);
        room.Tap()->states.clear();
        room.Tap()->fades.clear();
        room.Tap()->ends = 0;
    });
    world.On(1, [&] {
        room.Tap()->states.clear();
        room.Tap()->fades.clear();
        room.Tap()->ends = 0;
    });

    // A trigger with state 0 and no animation only marks the action started; its end still resets to 0.
    world.On(0, [&] {
        EXPECT_TRUE(room.Action()->StartAction(MakeTrigger(0, "", 1.0f)));
        EXPECT_TRUE(room.Action()->ActionStarted());
        EXPECT_FALSE(room.Action()->PlayingAnimation());
    });
    for (std::size_t c : {1u, 2u}) {
        EXPECT_TRUE(world.Until([&] { return world.On(c, [&] { return room.Tap()->ends; }) == 1; })) << c;
    }
    world.Step(20);
    EXPECT_TRUE(world.On(0, [&] { return room.Tap()->states.empty() && room.Tap()->ends == 0; }));
    for (std::size_t c : {1u, 2u}) {
        world.On(c, [&] {
            EXPECT_EQ(room.Tap()->states, (std::vector<std::int32_t>{0})) << c;
            EXPECT_TRUE(room.Tap()->fades.empty()) << c;
            EXPECT_EQ(room.Tap()->ends, 1) << c;
        });
    }
}

TEST(NetworkedSimpleInput, TheOwnersPressFiresOnceOnEveryClientThroughTheCall) {
    ActionRoom room;
    RoomWorld& world = room.world;
    std::int32_t button = 0;
    world.On(1, [&] {
        const Ref<SceneObject> o = netplay::Network::Instantiate(kButtonPath, glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
        ASSERT_TRUE(o);
        button = o->Get<netplay::NetView>()->ViewId();
    });
    const auto input = [&] {
        const Ref<netplay::NetView> v = netplay::Network::Find(button);
        return v ? v->Get<MP_vSimpleInput>() : nullptr;
    };
    std::array<int, ActionRoom::kClients> presses{};
    for (std::size_t c = 0; c < ActionRoom::kClients; ++c) {
        ASSERT_TRUE(world.Until([&] { return world.On(c, [&] { return input() != nullptr; }); })) << c;
        world.On(c, [&, c] { input()->onPressInput.AddListener([&presses, c] { ++presses[c]; }); });
    }
    const auto press = [&](std::size_t c) {
        world.On(c, [] { engine::Input::Current().SetButton(kButton, true); });
        world.Step(2);
        world.On(c, [] { engine::Input::Current().SetButton(kButton, false); });
        world.Step(2);
    };
    const auto all = [&](int n) {
        for (std::size_t c = 0; c < ActionRoom::kClients; ++c) {
            if (world.On(c, [&] { return presses[c]; }) != n) return false;
        }
        return true;
    };

    // A copy's button does nothing anywhere.
    press(0);
    world.Step(10);
    EXPECT_TRUE(all(0));

    // The owner's press fires once on every client, the owner included.
    press(1);
    EXPECT_TRUE(world.Until([&] { return all(1); }));
    world.Step(20);
    EXPECT_TRUE(all(1));

    // Switched off after its press on the owner; it still fires everywhere, and then presses do nothing.
    world.On(1, [&] { input()->disableThisObjectAfterInput = true; });
    press(1);
    EXPECT_TRUE(world.Until([&] { return all(2); }));
    EXPECT_FALSE(world.On(1, [&] { return input()->Owner()->IsActiveSelf(); }));
    EXPECT_TRUE(world.On(0, [&] { return input()->Owner()->IsActiveSelf(); }));
    press(1);
    world.Step(20);
    EXPECT_TRUE(all(2));

    // Another player's forged press is refused.
    world.On(2, [&] {
        EXPECT_TRUE(netplay::Network::Find(button)->SendCall("NetworkOnPressInput", Target::All, {}));
    });
    world.Step(20);
    EXPECT_TRUE(all(2));
    // The relay refuses it; the sender's own run of the call to all refuses it too.
    EXPECT_TRUE(world.Logged(2, "NetworkOnPressInput on Button from actor"));
}

}  // namespace
}  // namespace game::test
