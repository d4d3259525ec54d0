// The throw manager's choice of explosive kinds on two players' characters over the loopback
// relay: the chosen kind and its count follow the inventory, a copy of it rides in the hand
// while aiming, the throw panel follows, every client launches at 1.5 times the size, and the
// inventory opening ends the aim everywhere.
#include <game/GameTypes.h>
#include <game/player/MP_vThrowManager.h>
#include <game/player/ThrowObjectUI.h>

#include <character/CharacterTypes.h>
#include <character/Inventory.h>
#include <character/ItemList.h>
#include <engine/content/Builtin.h>
#include <engine/platform/InputSystem.h>
#include <engine/ui/Graphic.h>

#include "../../multiplayer/tests/KitPlayers.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// The pool registers the character under this name and Instantiate asks for it by the same name,
// so both must use the constant.
constexpr const char* kThrowPlayer = "Templates/ThrowPlayer";
constexpr int kFrag = 301;
constexpr int kSmoke = 302;

// Writes one template per explosive. The file names have to match the item names in ThrowItems,
// which loads "Templates/Frag" and "Templates/Smoke". The raw string is split in two so that the
// object's name can be put in between.
void AddThrowContent(const std::filesystem::path& root) {
    AddCharacterContent(root);
    for (const char* name : {"Frag", "Smoke"}) {
        std::ofstream(root / "Resources/Templates" / (std::string(name) + ".template.json"))
            << R"({"format": "template/1", "root": {"id": "g", "name": ")" << name
            << R"(", "components": [{"type": "RigidBody", "fields": {"isKinematic": true}}, {"type": "SphereCollider", "fields": {"radius": 0.1}}]}})";
    }
}

// Builds the list of throwable kinds, loading each model from the written templates, so that
// content must be in place first. Its ids are 301 and 302, which is why the last test can use 999
// as an unknown one.
Ref<kit::ItemList> ThrowItems() {
    const Ref<kit::ItemList> list = engine::MakeRef<kit::ItemList>();
    for (const auto& [id, name] : std::vector<std::pair<int, std::string>>{{kFrag, "Frag"}, {kSmoke, "Smoke"}}) {
        kit::Item item;
        item.id = id;
        item.name = name;
        item.type = kit::ItemType::Explosive;
        item.modelObject = engine::Builtin::LoadTemplate("Templates/" + name);
        list->Add(item);
    }
    return list;
}

/// The humanoid with a view, a throw manager under it, and the throw panel under its items.
std::shared_ptr<KitCharacterPool> ThrowPlayerPool() {
    // The captured list starts empty and is built with the first character, then shared by all
    // later characters of this pool. The lambda is mutable because it keeps the list between
    // calls.
    return SyncedKitPool(kThrowPlayer, [list = Ref<kit::ItemList>()](const Ref<SceneObject>& o) mutable {
        if (!list) list = ThrowItems();
        // The character gets its item list before the throw manager is added, so the manager never
        // meets an item manager without one.
        o->Get<kit::ItemManager>()->itemList = list;
        const Ref<SceneObject> thrower = SceneObject::Create("Throw");
        thrower->GetTransform().SetParent(o, false);
        (void)thrower->AddComponent<MP_vThrowManager>();
        const Ref<SceneObject> panel = SceneObject::Create("ThrowPanel");
        panel->GetTransform().SetParent(o, false);
        const Ref<ThrowObjectUI> ui = panel->AddComponent<ThrowObjectUI>();
        // The three panel parts are bare objects, since the tests read only whether they are
        // active. The count needs a real label because its text is compared.
        for (Ref<SceneObject>* slot : {&ui->aimBtn, &ui->selectionUI, &ui->swapBtn}) {
            *slot = SceneObject::Create("Part");
            (*slot)->GetTransform().SetParent(panel, false);
        }
        const Ref<SceneObject> count = SceneObject::Create("Count");
        count->GetTransform().SetParent(panel, false);
        ui->countLbl = count->AddComponent<ui::Label>();
    });
}

// Puts two clients in one room with a single throwing player, owned by client 0 and mirrored on
// client 1. The constructor returns once the copy exists, so a test can use Thrower() on either
// side at once.
struct ThrowRoom {
    RoomWorld world{2, {}, AddThrowContent};
    std::array<netplay::ViewId, 2> views{};
    static constexpr std::size_t kOwner = 0;
    static constexpr std::size_t kOther = 1;

    ThrowRoom() {
        kit::RegisterCharacterTypes();
        RegisterGameTypes();
        // The pool is set up before the room is entered, so that both the owner's Instantiate and
        // the copy made on the other client can be served from it.
        UseTemplatePool(world, [] { return ThrowPlayerPool(); });
        world.SettleRegionSearch();
        EXPECT_TRUE(world.EnterOneGameRoom(2, "throw-room"));
        world.On(kOwner, [&] {
            (void)AddLevelFloor();
            // Only the owner creates the player. Its view id is stored, and the same id then finds
            // the object on both clients.
            const Ref<SceneObject> player = netplay::Network::Instantiate(kThrowPlayer, {-15, 0.1f, -15}, glm::quat(1, 0, 0, 0));
            views[kOwner] = player ? player->Get<netplay::NetView>()->ViewId() : netplay::ViewId{};
        });
        world.On(kOther, [] { (void)AddLevelFloor(); });
        EXPECT_TRUE(world.Until([&] { return world.On(kOther, [&] { return static_cast<bool>(Thrower()); }); }));
        world.Step(20);
    }
    // Resolves the view on the client whose world is current, so the same call gives the owner's
    // manager or the copy's. It is empty until the player has arrived there, which the constructor
    // relies on while waiting. Items() has no such check and needs an existing player.
    [[nodiscard]] Ref<MP_vThrowManager> Thrower() const {
        const Ref<netplay::NetView> view = netplay::Network::Find(views[kOwner]);
        return view ? view->Owner()->FindInChildren<MP_vThrowManager>(true) : Ref<MP_vThrowManager>();
    }
    [[nodiscard]] Ref<kit::ItemManager> Items() const { return Thrower()->itemManager; }
    void Give(int id, int amount) {
        world.On(kOwner, [&] {
            kit::ItemReference ref;
            ref.id = id;
            ref.amount = amount;
            ASSERT_TRUE(Items()->AddItem(ref));
        });
    }
    /// The owner's player presses and releases the throw button while aiming.
    void Throw() {
        world.On(kOwner, [] { engine::Input::Current().SetMouseButton(0, true); });
        // The button stays down for two frames and gets two more after the release, so that press
        // and release are seen as separate changes.
        world.Step(2);
        world.On(kOwner, [] { engine::Input::Current().SetMouseButton(0, false); });
        world.Step(2);
    }
};

TEST(MP_vThrowManager, TheChosenKindFollowsTheInventoryWithItsHeldCopyAndPanel) {
    ThrowRoom room;
    RoomWorld& world = room.world;
    constexpr std::size_t kOwner = ThrowRoom::kOwner;
    EXPECT_TRUE(world.On(kOwner, [&] {
        return room.Thrower()->currentExplosiveItemIndex() == -1 && !room.Thrower()->currentExpolosiveItem();
    })) << "nothing held: no kind";
    EXPECT_TRUE(world.On(kOwner, [&] { return !room.Thrower()->throwObjectUI->aimBtn->IsActiveSelf(); }));
    EXPECT_EQ(world.On(ThrowRoom::kOther, [&] { return room.Thrower()->currentThrowCount; }), 99999) << "a copy never runs out";

    // Two frags and one smoke make a total of 3, but the panel counts only the chosen kind: "x2"
    // for the frags at index 0, and "x1" after the swap to smoke.
    room.Give(kFrag, 2);
    room.Give(kSmoke, 1);
    world.Step(2);
    world.On(kOwner, [&] {
        const Ref<MP_vThrowManager> t = room.Thrower();
        EXPECT_EQ(t->currentExplosiveItemIndex(), 0) << "adding an explosive brings the index back to 0";
        EXPECT_EQ(t->totalExplosive(), 3);
        EXPECT_TRUE(t->throwObjectUI->aimBtn->IsActiveSelf());
        EXPECT_TRUE(t->throwObjectUI->swapBtn->IsActiveSelf());
        EXPECT_EQ(t->throwObjectUI->countLbl->Text(), "x2");
        t->SwapExplosive();
        EXPECT_EQ(t->currentExpolosiveItem()->id, kSmoke);
        EXPECT_EQ(t->currentThrowCount, 1);
        EXPECT_EQ(t->throwObjectUI->countLbl->Text(), "x1");
        // Preparing the throw starts the aim and creates the held copy, whose id must follow the
        // kind chosen by the swap and not the first kind in the inventory.
        t->ThrowManager_Prepare(true);
        ASSERT_TRUE(t->fakeExplosiveObject);
        EXPECT_EQ(t->fakeObjectId, kSmoke);
        EXPECT_TRUE(t->fakeExplosiveObject->IsActiveSelf());
        EXPECT_TRUE(t->throwObjectUI->selectionUI->IsActiveSelf());
    });
    ASSERT_TRUE(world.Until([&] { return world.On(ThrowRoom::kOther, [&] { return room.Thrower()->isAiming; }); }));

    // The last smoke goes: the index clamps to the frags, and aiming resumes with a frag in hand.
    std::array<glm::vec3, 2> scales{};
    // Both clients record the scale of what they launch. The scales start at zero, so a non-zero
    // value on the other client also tells that its launch has happened.
    for (const std::size_t c : {kOwner, ThrowRoom::kOther}) {
        world.On(c, [&, c] {
            room.Thrower()->objectThrown.AddListener([&scales, c](Ref<SceneObject> o) { scales[c] = o->GetTransform().LocalScale(); });
        });
    }
    room.Throw();
    ASSERT_TRUE(world.Until([&] { return scales[ThrowRoom::kOther] != glm::vec3(0.0f); }));
    EXPECT_EQ(scales[kOwner], glm::vec3(1.5f));
    EXPECT_EQ(scales[ThrowRoom::kOther], glm::vec3(1.5f)) << "whatever the template's scale";
    // Aiming alone is not enough here, as it may still belong to the throw under way. With inThrow
    // false as well, the kind has been chosen anew and can be checked.
    EXPECT_TRUE(world.Until([&] { return world.On(kOwner, [&] { return room.Thrower()->isAiming && !room.Thrower()->inThrow; }); }));
    world.On(kOwner, [&] {
        const Ref<MP_vThrowManager> t = room.Thrower();
        // The smoke was at index 1. With its last piece thrown only index 0 remains, so the index
        // has to move back for the current item to exist.
        EXPECT_EQ(t->currentExplosiveItemIndex(), 0);
        EXPECT_EQ(t->currentExpolosiveItem()->id, kFrag);
        EXPECT_EQ(t->fakeObjectId, kFrag) << "the held copy is a frag now";
        EXPECT_FALSE(t->throwObjectUI->swapBtn->IsActiveSelf()) << "one kind left";
    });

    // The inventory opens while aiming: aiming ends on every client.
    world.On(kOwner, [&] {
        // Takes the inventory the item manager refers to, or the component on the same object when
        // that reference is empty.
        const Ref<kit::Inventory> inventory = room.Items()->inventory ? room.Items()->inventory : room.Items()->Get<kit::Inventory>();
        ASSERT_TRUE(inventory);
        inventory->Open();
        // On the owner the aim ends within the call to Open, so it is checked without a frame. The
        // other client learns of it over the relay and has to be waited for.
        EXPECT_FALSE(room.Thrower()->isAiming);
        EXPECT_FALSE(room.Thrower()->fakeExplosiveObject->IsActiveSelf());
    });
    EXPECT_TRUE(world.Until([&] { return world.On(ThrowRoom::kOther, [&] { return !room.Thrower()->isAiming; }); }));
}

TEST(MP_vThrowManager, AThrowOfAnItemTheListDoesNotKnowLaunchesNothingOnACopy) {
    ThrowRoom room;
    int launched = 0;
    room.world.On(ThrowRoom::kOther, [&] {
        room.Thrower()->objectThrown.AddListener([&launched](Ref<SceneObject>) { ++launched; });
        // Calls the throw directly on the copy, without an owner's throw behind it, so the unknown
        // id reaches the item lookup there.
        room.Thrower()->ThrowObject({0, 1, 0}, {0, 5, 5}, 999, false);
    });
    // The 40 frames give a delayed launch time to happen, so a count of zero is not just an early
    // reading.
    room.world.Step(40);
    EXPECT_EQ(launched, 0);
    // Exactly one message is expected: the throw is dropped once and not tried again on later
    // frames.
    EXPECT_EQ(room.world.LogCount(ThrowRoom::kOther, "item 999 is not a throwable of the item list"), 1);
}

}  // namespace
}  // namespace game::test
