/*
 * Drives the inventory side of the character kit in a live scene and checks its visible results:
 * the equipped index, the display text and the order of events. Rig builds one soldier with an
 * item manager, an inventory, a weapon area, a bag area and a display, and records equip and
 * unequip events as text. A test adds items or presses inputs, steps the client with
 * kittest::Frames where the effect takes time, then compares. Rig::Events empties the record as it
 * reads, so a check covers just what happened since the previous one.
 */
#include <character/CharacterController.h>
#include <character/GenericAction.h>
#include <character/Inventory.h>
#include <character/ItemManager.h>
#include <character/WeaponHolder.h>

#include "KitTestSupport.h"

#include <engine/platform/InputSystem.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::Ref;
using engine::SceneObject;
using kit::Item;
using kit::ItemReference;

namespace {

// The tests add these items by id. Type 2 fits the weapon slots below, while the Medkit of type 0
// does not. M416 has a second icon path, so the display check also tells that the plain icon is
// the one shown.
constexpr std::string_view kList = R"({"items": [
  {"id": 0, "name": "Pistol", "type": 2, "iconPath": "Icons/Pistol", "attributes": [{"name": "AmmoCount", "value": 12}]},
  {"id": 1, "name": "M416", "type": 2, "iconPath": "Icons/M416", "favouriteIconPath": "Icons/M416Star"},
  {"id": 16, "name": "Medkit", "type": 0, "attributes": [{"name": "Health", "value": 40}]},
  {"id": 102, "name": "Rifle Ammo", "type": 3}
]})";

// A character with an inventory: area 0 takes weapons in three slots, area 1 anything.
struct Rig {
    engine::Client client;
    Ref<SceneObject> root = SceneObject::Create("Soldier");
    Ref<kit::CharacterController> body;
    Ref<kit::ItemManager> items;
    Ref<kit::Inventory> inventory;
    Ref<kit::EquipArea> weapons;
    Ref<kit::EquipArea> bag;
    Ref<kit::EquipmentDisplay> display;
    std::vector<std::string> events;

    Rig() {
        root->SetActive(false);  // wire everything before the hooks run
        body = root->AddComponent<kit::CharacterController>();
        items = root->AddComponent<kit::ItemManager>();
        inventory = root->AddComponent<kit::Inventory>();
        const Ref<SceneObject> ui = SceneObject::Create("InventoryUI", root);
        weapons = ui->AddComponent<kit::EquipArea>();
        bag = ui->AddComponent<kit::EquipArea>();
        display = ui->AddComponent<kit::EquipmentDisplay>();
        for (int i = 0; i < 3; ++i) {
            kit::EquipSlot slot;
            slot.itemTypes = {kit::ItemType::ShooterWeapon};
            weapons->slots.push_back(std::move(slot));
        }
        // No item types are set on these two slots, and the tests put both a Medkit and ammo into
        // them.
        bag->slots.resize(2);
        inventory->areas = {weapons, bag};
        kit::QuickSlotControl control;
        control.area = weapons;
        control.display = display;
        // The first name in a binding is the key and the last is the virtual button of the touch
        // controls; the quick-slot test presses both kinds.
        control.previousInput = kit::InputBinding("Alpha1", "LB", "PreviousWeapon");
        control.nextInput = kit::InputBinding("Alpha2", "RB", "NextWeapon");
        control.useInput = kit::InputBinding("Alpha3", "", "UseItem");
        inventory->quickSlotControls.push_back(control);
        items->itemList = kit::ItemList::FromJson(kList);
        root->SetActive(true);
        body->ResetHealth();
        // The listeners join after activation, so nothing raised during setup is recorded. They
        // capture this, so a Rig has to stay where it was built. The number in the text is 0 for
        // the weapon area and 1 for any other.
        inventory->equipped.AddListener([this](const Ref<kit::EquipArea>& area, const Ref<Item>& item) {
            events.push_back("equipped " + item->name + " in " + std::to_string(area == weapons ? 0 : 1));
        });
        inventory->unequipped.AddListener([this](const Ref<kit::EquipArea>& area, const Ref<Item>& item) {
            events.push_back("unequipped " + item->name + " in " + std::to_string(area == weapons ? 0 : 1));
        });
    }
    // Adds the item at once through the item manager. With autoEquip left false the item fills a
    // slot without being equipped.
    Ref<Item> Add(int id, int amount = 1, int area = 0, bool autoEquip = false) {
        ItemReference r;
        r.id = id;
        r.amount = amount;
        r.equipAreaIndex = area;
        r.autoEquip = autoEquip;
        return items->AddItem(r);
    }
    // Joins the record with commas and clears it, so a second call with no new events returns an
    // empty string.
    std::string Events() {
        std::string out;
        for (const std::string& e : events) out += (out.empty() ? "" : ", ") + e;
        events.clear();
        return out;
    }
};

}  // namespace

TEST(Inventory, SlotsSelectAndUnequipChangeTheEquippedIndex) {
    Rig rig;
    // The weapons take slots 0 and 1 in the order they are added. Only the rifle asks to be
    // equipped, so it alone raises an event and the index becomes 1.
    const Ref<Item> pistol = rig.Add(0);
    const Ref<Item> rifle = rig.Add(1, 1, 0, true);
    const Ref<Item> medkit = rig.Add(16, 1, 0);  // not a weapon: area 0 takes none, so it stays in the bag list only
    EXPECT_EQ(rig.weapons->slots[0].item, pistol);
    EXPECT_EQ(rig.weapons->slots[1].item, rifle);
    EXPECT_EQ(rig.weapons->IndexOf(medkit), -1);
    EXPECT_EQ(rig.weapons->EquippedIndex(), 1);
    EXPECT_EQ(rig.Events(), "equipped M416 in 0");
    EXPECT_EQ(rig.display->identifierText, "M416");
    EXPECT_EQ(rig.display->iconImage, "Icons/M416");

    // A switch unequips the current weapon before it equips the new one, and the old one is kept
    // as the last equipped.
    rig.weapons->Select(0);
    EXPECT_EQ(rig.Events(), "unequipped M416 in 0, equipped Pistol in 0");
    EXPECT_EQ(rig.weapons->LastEquipped(), rifle);
    rig.weapons->Select(2);  // an empty slot empties the hand
    EXPECT_EQ(rig.weapons->EquippedIndex(), 2);
    EXPECT_FALSE(rig.weapons->EquippedItem());
    EXPECT_EQ(rig.Events(), "unequipped Pistol in 0");
    rig.weapons->Select(7);  // out of range: nothing
    EXPECT_EQ(rig.weapons->EquippedIndex(), 2);

    // Slot 2 held nothing, so moving to slot 1 raises just the equipped event. Unequip then sets
    // the index to -1, unlike selecting an empty slot, which keeps that slot's index.
    rig.weapons->Select(1);
    rig.weapons->Unequip(rifle);
    EXPECT_EQ(rig.weapons->EquippedIndex(), -1);
    EXPECT_EQ(rig.Events(), "equipped M416 in 0, unequipped M416 in 0");

    rig.inventory->SetLocked(true);  // attacking or dead: no equipping
    rig.weapons->Select(0);
    EXPECT_EQ(rig.weapons->EquippedIndex(), -1);
    rig.inventory->SetLocked(false);

    // Destroying an equipped item unequips it and empties its slot.
    rig.weapons->Select(0);
    // The pistol's stack is 1, so destroying 1 removes the whole item. Slot, equipped item and
    // display text are cleared within this call; no frame has to pass.
    rig.items->DestroyItem(pistol, 1);
    EXPECT_FALSE(rig.weapons->slots[0].item);
    EXPECT_FALSE(rig.weapons->EquippedItem());
    EXPECT_EQ(rig.Events(), "equipped Pistol in 0, unequipped Pistol in 0");
    EXPECT_EQ(rig.display->identifierText, "");
}

TEST(Inventory, QuickSlotInputsCycleAndUse) {
    Rig rig;
    rig.Add(0);
    rig.Add(1);
    engine::InputState& input = engine::Input::Current();
    struct Step {
        const char* press;  // a key, or a virtual button of the touch controls
        bool virtualButton;
        int expectedIndex;
    };
    // Nothing is equipped at first, so the index starts at -1. Next moves to 0, then 1, then back
    // to 0, passing over the empty slot 2. Previous wraps from 0 to 1, then steps down to 0.
    const Step steps[] = {
        {"Alpha2", false, 0}, {"Alpha2", false, 1}, {"NextWeapon", true, 0}, {"PreviousWeapon", true, 1},
        {"Alpha1", false, 0},
    };
    input.RegisterVirtualButton("NextWeapon");
    input.RegisterVirtualButton("PreviousWeapon");
    for (const Step& s : steps) {
        SCOPED_TRACE(s.press);
        if (s.virtualButton) {
            input.SetVirtualButton(s.press, true);
        } else {
            // Comparing through std::string compares the text; two char pointers would compare
            // addresses. Any name other than Alpha1 means Alpha2, both here and in the release
            // below, so a step with another key needs both places extended.
            input.PressKey(s.press == std::string("Alpha1") ? engine::Key::Alpha1 : engine::Key::Alpha2);
        }
        kittest::Frames(rig.client, 1);
        if (s.virtualButton) {
            input.SetVirtualButton(s.press, false);
        } else {
            input.ReleaseKey(s.press == std::string("Alpha1") ? engine::Key::Alpha1 : engine::Key::Alpha2);
        }
        kittest::Frames(rig.client, 1);  // held for one frame only: one step per press
        EXPECT_EQ(rig.weapons->EquippedIndex(), s.expectedIndex);
    }
    // A quick-slot area holding a consumable uses it with the use input.
    rig.inventory->quickSlotControls[0].area = rig.bag;
    const Ref<Item> medkit = rig.Add(16, 1, 1, true);
    EXPECT_EQ(rig.bag->EquippedItem(), medkit);
    input.PressKey(engine::Key::Alpha3);
    kittest::Frames(rig.client, 1);
    // The flag shows that the use has begun and is still under way one frame after the press.
    EXPECT_TRUE(rig.items->usingItem);
}

TEST(Inventory, AmountWindowDropsThroughTheItemManager) {
    Rig rig;
    const Ref<Item> ammo = rig.Add(102, 90, 1);
    std::vector<int> dropped;
    // The window's Confirm and the inventory's DropItem both end in this event of the item
    // manager, so one listener sees both drops.
    rig.items->itemDropped.AddListener([&](const Ref<Item>&, int amount) { dropped.push_back(amount); });
    const Ref<kit::ItemAmountWindow> window = rig.weapons->Owner()->AddComponent<kit::ItemAmountWindow>();
    // The amount starts at 1: adding 29 gives 30, adding 500 stops at the 90 held, and taking off
    // 70 leaves 20. Confirm drops those 20, which leaves 70 in the stack.
    window->Show(ammo);
    window->ChangeAmount(+29);
    EXPECT_EQ(window->amountLabel, "30");
    window->ChangeAmount(+500);  // no more than the stack
    EXPECT_EQ(window->amount, 90);
    window->ChangeAmount(-70);
    window->Confirm();
    EXPECT_EQ(dropped, std::vector<int>{20});
    EXPECT_EQ(ammo->amount, 70);
    EXPECT_EQ(window->amountLabel, "");
    // This drops all that remains, so the bag slot is emptied too.
    rig.inventory->DropItem(ammo, 70);
    EXPECT_EQ(dropped, (std::vector<int>{20, 70}));
    EXPECT_FALSE(rig.bag->slots[0].item);
}

TEST(Inventory, ReloadGameStepResyncsWithTheItemManager) {
    Rig rig;
    const Ref<Item> rifle = rig.Add(1, 1, 0, true);
    // Slots written directly (from a stream) can name an item the manager no longer has.
    Ref<Item> stale(new Item());
    stale->name = "Stale";
    // The item was not added through the manager, so only the slot knows it. The reload clears
    // this slot, while the rifle, which the manager does hold, keeps slot 0 and stays on the
    // display.
    rig.weapons->slots[2].item = stale;
    rig.inventory->ReloadGameStep();
    EXPECT_FALSE(rig.weapons->slots[2].item);
    EXPECT_EQ(rig.weapons->slots[0].item, rifle);
    EXPECT_EQ(rig.display->identifierText, "M416");
}

TEST(ItemCollection, APilesTriggerActionHandsItsItemsOverOnce) {
    Rig rig;
    const Ref<kit::GenericAction> action = rig.root->AddComponent<kit::GenericAction>();
    const Ref<SceneObject> pileObject = SceneObject::Create("Pile");
    // Inactive until its delay, state and items are set, so that its hooks first run with the
    // finished values.
    pileObject->SetActive(false);
    const Ref<kit::TriggerGenericAction> trigger = pileObject->AddComponent<kit::TriggerGenericAction>();
    const Ref<kit::ItemCollection> pile = pileObject->AddComponent<kit::ItemCollection>();
    // Half a second is 30 frames of 1/60 s. The test looks after 15 frames, before the delay is
    // over, and again after 45, when the action has ended.
    trigger->pressActionDelay = 0.5f;
    trigger->actionState = 3;
    trigger->destroyAfter = true;
    pile->items = {ItemReference{1, "M416", 1, {}, 0, false, true}, ItemReference{102, "Rifle Ammo", 60, {}, 0, false, false}};
    pileObject->SetActive(true);

    std::vector<std::string> order;
    // The four listeners write to one list so that their order can be compared: the character's
    // done event comes before the trigger's own callback, and ended comes last.
    action->actionStarted.AddListener([&](const Ref<kit::TriggerGenericAction>&) { order.push_back("started"); });
    action->actionDone.AddListener([&](const Ref<kit::TriggerGenericAction>&) { order.push_back("done"); });
    action->actionEnded.AddListener([&](const Ref<kit::TriggerGenericAction>&) { order.push_back("ended"); });
    trigger->onDoAction.AddListener([&](const Ref<SceneObject>& who) { order.push_back("pile do for " + who->Name()); });

    // Starting copies the trigger's state to the body at once; the end of the action sets it back
    // to 0.
    ASSERT_TRUE(action->StartAction(trigger));
    EXPECT_EQ(rig.body->actionState, 3);
    EXPECT_FALSE(action->CanPerformAction());  // one action at a time
    kittest::Frames(rig.client, 15);           // a quarter of a second: still pressing
    EXPECT_EQ(order, std::vector<std::string>{"started"});
    EXPECT_TRUE(rig.items->Items().empty());
    kittest::Frames(rig.client, 30);
    EXPECT_EQ(order, (std::vector<std::string>{"started", "done", "pile do for Soldier", "ended"}));
    ASSERT_EQ(rig.items->Items().size(), 2U);
    EXPECT_EQ(rig.items->GetItem(102)->amount, 60);
    EXPECT_EQ(rig.weapons->slots[0].item, rig.items->GetItem(1));
    EXPECT_EQ(rig.body->actionState, 0);
    // The emptied list is what keeps the pile from handing out its items twice. It can still be
    // read here because the destruction shows only after the next frame.
    EXPECT_TRUE(pile->items.empty());
    kittest::Frames(rig.client, 1);
    EXPECT_FALSE(pileObject);  // destroyed after the action
}

TEST(GenericAction, CancelledActionNeverDoesItsStep) {
    Rig rig;
    const Ref<kit::GenericAction> action = rig.root->AddComponent<kit::GenericAction>();
    const Ref<SceneObject> pileObject = SceneObject::Create("Pile");
    const Ref<kit::TriggerGenericAction> trigger = pileObject->AddComponent<kit::TriggerGenericAction>();
    trigger->pressActionDelay = 0.5f;
    int done = 0;
    trigger->onDoAction.AddListener([&](const Ref<SceneObject>&) { ++done; });
    ASSERT_TRUE(action->StartAction(trigger));
    action->CancelAction();
    // Sixty frames are twice the half-second delay, so a step that outlived the cancel would have
    // run by now.
    kittest::Frames(rig.client, 60);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(action->CanPerformAction());

    kit::Damage fatal(1000);
    rig.body->TakeDamage(fatal);
    EXPECT_FALSE(action->CanPerformAction());  // the dead do nothing
    EXPECT_FALSE(action->StartAction(trigger));
}

TEST(WeaponHolderManager, HolstersFollowTheInventory) {
    Rig rig;
    const Ref<SceneObject> holsters = SceneObject::Create("Holsters", rig.root);
    std::vector<Ref<kit::WeaponHolder>> made;
    // The ids run against the hierarchy order: index 0 gets the rifle's id 1 and index 1 the
    // pistol's id 0. GetHolder(0) goes by item id and returns the second holder, so mixing up id
    // and index would fail the checks.
    for (int id : {1, 0}) {
        const Ref<SceneObject> holder = SceneObject::Create("Holder" + std::to_string(id), holsters);
        const Ref<SceneObject> model = SceneObject::Create("Model", holder);
        const Ref<kit::WeaponHolder> h = holder->AddComponent<kit::WeaponHolder>();
        h->holderObject = holder;
        h->weaponObject = model;
        h->itemId = id;
        h->SetActiveHolder(false);
        made.push_back(h);
    }
    const Ref<kit::WeaponHolderManager> manager = holsters->AddComponent<kit::WeaponHolderManager>();
    kittest::Frames(rig.client, 1);
    ASSERT_EQ(manager->holders.size(), 2U);  // hierarchy order, inactive ones included
    EXPECT_EQ(manager->IndexOf(made[1]), 1);
    EXPECT_EQ(manager->GetHolder(0), made[1]);

    // Owning the rifle without equipping it shows holder and model. Equipping hides the model,
    // unequipping brings it back, and destroying the item hides the holder. No pistol is added, so
    // the other holder stays hidden.
    const Ref<Item> rifle = rig.Add(1);
    EXPECT_TRUE(made[0]->holderObject->IsActiveSelf());
    EXPECT_TRUE(made[0]->weaponObject->IsActiveSelf());
    rig.weapons->Select(0);  // in hand: the holster shows empty
    EXPECT_FALSE(made[0]->weaponObject->IsActiveSelf());
    rig.weapons->Unequip(rifle);
    EXPECT_TRUE(made[0]->weaponObject->IsActiveSelf());
    rig.items->DestroyItem(rifle, 1);
    EXPECT_FALSE(made[0]->holderObject->IsActiveSelf());
    EXPECT_FALSE(made[1]->holderObject->IsActiveSelf());
}

TEST(AnimatorEventReceiver, CallsTheCallbacksOfAName) {
    engine::Client client;
    const Ref<SceneObject> o = SceneObject::Create("Soldier");
    const Ref<kit::AnimatorEventReceiver> receiver = o->AddComponent<kit::AnimatorEventReceiver>();
    std::vector<std::string> calls;
    EXPECT_FALSE(receiver->Has("OnThrow"));
    // Both calls reach the same callback list, so one Receive runs the two listeners in the order
    // they were added. GetOrAdd creates the OnLand entry even though no listener follows.
    // Receiving a name with no listeners or no entry does nothing.
    receiver->GetOrAdd("OnThrow").AddListener([&] { calls.push_back("throw 1"); });
    receiver->GetOrAdd("OnThrow").AddListener([&] { calls.push_back("throw 2"); });
    receiver->GetOrAdd("OnLand");
    receiver->Receive("OnThrow");
    receiver->Receive("OnLand");
    receiver->Receive("Unknown");
    EXPECT_TRUE(receiver->Has("OnLand"));
    EXPECT_EQ(calls, (std::vector<std::string>{"throw 1", "throw 2"}));
}
