// The inventory window's widgets on real frames: the ammunition slot's texts, colour and pulse
// for the gun kinds, the drop slot's button and whole-stack drop, the amount slider's bounds.
#include <game/GameTypes.h>
#include <game/player/Inventory/vEquipSlotwithDrop.h>
#include <game/player/Inventory/vEquipmentDisplayWithAmmo.h>
#include <game/player/Inventory/vItemAmountWindowSlider.h>

#include <character/Inventory.h>
#include <character/ItemList.h>
#include <character/ItemManager.h>
#include <character/ShooterWeapon.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// Puts an item into an inventory widget, then reads back what the widget shows or what the item
// manager reports as dropped. Bag supplies a running character whose window object is the parent
// of the widgets, and AmmoSlot wires an ammunition slot into it. A widget's references are
// assigned before the frame that lets it start. After that it is driven by direct calls or by
// raising the inventory's updated event by hand, so a check can follow at once; frames are run
// again only to watch the pulse. Drops are observed through the manager's itemDropped event.
constexpr int kRifle = 1;
constexpr int kRifleAmmo = 102;
constexpr int kGrenade = 18;

// A character with items, an ammunition record for the rifle's rounds and an inventory window.
struct Bag {
    // Members are built in this order and destroyed in reverse, so the client exists before the
    // initialisers below create objects and is destroyed after the references to them are
    // released.
    engine::Client client;
    Ref<kit::ItemList> list = engine::MakeRef<kit::ItemList>();
    Ref<SceneObject> root = SceneObject::Create("Soldier");
    Ref<SceneObject> gunTemplate = SceneObject::Create("M416Model");
    Ref<kit::ShooterWeapon> gun = gunTemplate->AddComponent<kit::ShooterWeapon>();
    Ref<kit::ItemManager> items;
    Ref<kit::AmmoManager> ammo;
    Ref<kit::Inventory> inventory;
    Ref<SceneObject> window;

    Bag() {
        RegisterGameTypes();
        // The gun object is never shown. It only serves as the rifle item's model object, and the
        // slot has to find the weapon on it although it is inactive.
        gunTemplate->SetActive(false);
        gun->ammoId = kRifleAmmo;
        gun->clipSize = 30;
        kit::Item rifle;
        rifle.id = kRifle;
        rifle.name = "M416";
        rifle.type = kit::ItemType::ShooterWeapon;
        // Seven rounds are loaded out of a clip of 30. The expected texts and the tint of 23/30
        // both follow from these two numbers.
        rifle.attributes = {{"AmmoCount", 7}};
        list->Add(rifle);
        kit::Item rounds;
        rounds.id = kRifleAmmo;
        rounds.name = "Rifle Ammo";
        rounds.type = kit::ItemType::Ammo;
        list->Add(rounds);
        kit::Item grenade;
        grenade.id = kGrenade;
        grenade.name = "Grenade";
        list->Add(grenade);
        // The root is off while its components are added and filled in, so itemList and ammoIds
        // are already set when SetActive(true) brings them to life. The two frames afterwards let
        // them start before a test adds items.
        root->SetActive(false);
        items = root->AddComponent<kit::ItemManager>();
        items->itemList = list;
        ammo = root->AddComponent<kit::AmmoManager>();
        ammo->ammoIds = {kRifleAmmo};
        inventory = root->AddComponent<kit::Inventory>();
        window = SceneObject::Create("InventoryWindow", root);
        root->SetActive(true);
        Frames(2);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) client.Advance(1.0 / 60.0);
    }
    // Returns the item the manager hands back, which may be null. The gun is attached only to the
    // rifle, so a grenade reaches a slot without a model object and counts as no gun.
    Ref<kit::Item> Add(int id, int amount) {
        kit::ItemReference reference;
        reference.id = id;
        reference.amount = amount;
        const Ref<kit::Item> item = items->AddItem(reference);
        if (item && id == kRifle) item->modelObject = gunTemplate;
        return item;
    }
    static Ref<ui::Label> LabelUnder(const Ref<SceneObject>& parent, const std::string& name) {
        return SceneObject::Create(name, parent)->AddComponent<ui::Label>();
    }
};

// Takes the bag only to build the slot under its window and to run one frame. Both labels and the
// gradient are assigned before that frame.
struct AmmoSlot {
    Ref<vEquipmentDisplayWithAmmo> slot;
    explicit AmmoSlot(Bag& bag) {
        const Ref<SceneObject> o = SceneObject::Create("AmmoSlot", bag.window);
        slot = o->AddComponent<vEquipmentDisplayWithAmmo>();
        slot->mainAmmoLbl = Bag::LabelUnder(o, "Main");
        slot->secondaryAmmoLbl = Bag::LabelUnder(o, "Secondary");
        // The gradient is read by emptiness, not by fill: 0 is a full clip in green and 1 an empty
        // one in red. With 7 of 30 rounds left the position is 1 - 7/30 = 23/30, which is also the
        // red channel.
        slot->colorOverAmmo = engine::Gradient({{engine::Color{0, 1, 0, 1}, 0.0f}, {engine::Color{1, 0, 0, 1}, 1.0f}}, {});
        bag.Frames(1);
    }
    // Joins both labels so that one comparison covers them; a lone bar means that both are empty.
    std::string Texts() const { return slot->mainAmmoLbl->Text() + "|" + slot->secondaryAmmoLbl->Text(); }
};

TEST(InventoryWidgets, TheAmmunitionSlotShowsClipAndSpareByGunKind) {
    struct Case {
        const char* what;
        bool reloads;
        bool infinite;
        const char* texts;
    };
    // With 7 rounds loaded and 30 spare, a reloading gun shows the two numbers apart, the spare
    // ones after a slash. A gun that never reloads has no separate clip to show, so it adds them,
    // 7 + 30 = 37, and leaves the second label empty.
    const std::vector<Case> cases{
        {"a reloading gun: clip, then the spare rounds", true, false, "07|/30"},
        {"a reloading gun with endless rounds", true, true, "07|/\xE2\x88\x9E"},
        {"a gun that never reloads: clip and spare together", false, false, "37|"},
        {"a gun that never reloads and never runs out", false, true, "\xE2\x88\x9E|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bag bag;
        // The flags have to be set before the slot gets the rifle, because AddItem writes the
        // texts itself and no frame runs before they are read.
        bag.gun->usesReload = c.reloads;
        bag.gun->infiniteAmmo = c.infinite;
        const Ref<kit::Item> rifle = bag.Add(kRifle, 1);
        bag.Add(kRifleAmmo, 30);
        AmmoSlot ammo(bag);
        ammo.slot->AddItem(rifle);
        EXPECT_EQ(ammo.Texts(), c.texts);
        EXPECT_EQ(ammo.slot->weapon, bag.gun);
        ASSERT_TRUE(ammo.slot->ammo.has_value());
        // The record holds the real count in all four cases; endless rounds change the text but
        // not the record.
        EXPECT_EQ(ammo.slot->ammo->count, 30);
        // Tinted by how empty the clip is: 7 of 30 left.
        EXPECT_NEAR(ammo.slot->mainAmmoLbl->GetColor().r, 23.0f / 30.0f, 1e-4);
    }
}

TEST(InventoryWidgets, TheAmmunitionSlotPulsesOnAChangeAndEmptiesWithoutAGun) {
    Bag bag;
    const Ref<kit::Item> rifle = bag.Add(kRifle, 1);
    const Ref<kit::Item> grenade = bag.Add(kGrenade, 2);
    AmmoSlot ammo(bag);
    // The label is hidden first so that the slot has to switch it on itself when it gets a text.
    ammo.slot->mainAmmoLbl->Owner()->SetActive(false);
    ammo.slot->AddItem(rifle);
    // A hidden label with something to say shows; the records keep no rifle rounds yet.
    EXPECT_TRUE(ammo.slot->mainAmmoLbl->Owner()->IsActiveSelf());
    // No rounds were added to this bag, so the spare count is a two-digit zero rather than an
    // empty text.
    EXPECT_EQ(ammo.Texts(), "07|/00");
    bag.Frames(3);
    // Three frames are 0.05 seconds, early enough to catch the label while it is enlarged.
    const float grown = ammo.slot->mainAmmoLbl->Owner()->GetTransform().LocalScale().x;
    EXPECT_GT(grown, 1.0f);
    bag.Frames(30);  // out to 1.5 and back once
    EXPECT_NEAR(ammo.slot->mainAmmoLbl->Owner()->GetTransform().LocalScale().x, 1.0f, 1e-4);
    // The same number again does not pulse.
    ammo.slot->Refresh();
    // The same wait showed a scale above 1 after the real change, so a pulse started by this
    // refresh would be visible here.
    bag.Frames(3);
    EXPECT_NEAR(ammo.slot->mainAmmoLbl->Owner()->GetTransform().LocalScale().x, 1.0f, 1e-4);
    // A clip emptied by shots is redrawn from the item.
    rifle->SetAttribute("AmmoCount", 0);
    ammo.slot->Refresh();
    EXPECT_EQ(ammo.Texts(), "00|/00");
    // An empty clip sits at the gradient's end, 1 - 0/30 = 1, which is full red.
    EXPECT_NEAR(ammo.slot->mainAmmoLbl->GetColor().r, 1.0f, 1e-4);
    // Something that is no gun shows no counters; nor does an empty slot.
    ammo.slot->AddItem(grenade);
    EXPECT_FALSE(ammo.slot->weapon);
    EXPECT_EQ(ammo.Texts(), "|");
    // The rifle goes back in first, so RemoveItem has a weapon, texts and a record to clear.
    ammo.slot->AddItem(rifle);
    ammo.slot->RemoveItem();
    EXPECT_EQ(ammo.Texts(), "|");
    // An empty slot has no record at all, which differs from a record with a count of 0.
    EXPECT_FALSE(ammo.slot->ammo.has_value());
}

// Builds its own scene instead of a Bag, because a Bag comes with an ammunition manager.
// WeaponAmmo has to answer with no record both for a real gun and for a null one.
TEST(InventoryWidgets, WithoutAnAmmunitionManagerTheSlotHasNoRecord) {
    engine::Client client;
    RegisterGameTypes();
    const Ref<SceneObject> o = SceneObject::Create("Loose");
    const Ref<vEquipmentDisplayWithAmmo> slot = o->AddComponent<vEquipmentDisplayWithAmmo>();
    const Ref<kit::ShooterWeapon> gun = SceneObject::Create("Gun")->AddComponent<kit::ShooterWeapon>();
    EXPECT_FALSE(slot->WeaponAmmo(gun).has_value());
    EXPECT_FALSE(slot->WeaponAmmo({}).has_value());
}

TEST(InventoryWidgets, TheDropSlotShowsItsButtonWithAnItemAndDropsTheWholeStack) {
    Bag bag;
    const Ref<kit::Item> grenades = bag.Add(kGrenade, 3);
    const Ref<SceneObject> o = SceneObject::Create("DropSlot", bag.window);
    const Ref<vEquipSlotwithDrop> slot = o->AddComponent<vEquipSlotwithDrop>();
    const Ref<SceneObject> buttonObject = SceneObject::Create("Drop", o);
    slot->dropBtn = buttonObject->AddComponent<ui::Button>();
    int stale = 0;
    // Added before the slot's first frame, when the slot takes over the button. A count still at 0
    // after the press shows that listeners set earlier were removed.
    slot->dropBtn->onClick.AddListener([&stale] { ++stale; });
    bag.Frames(1);
    EXPECT_FALSE(buttonObject->IsActiveSelf());
    std::vector<int> dropped;
    bag.items->itemDropped.AddListener([&dropped](const Ref<kit::Item>&, int amount) { dropped.push_back(amount); });
    slot->AddItem(grenades);
    // Raised by hand to make the slot refresh now that it holds an item; that refresh shows the
    // button.
    bag.inventory->updated.Raise();
    EXPECT_TRUE(buttonObject->IsActiveSelf());
    slot->dropBtn->Press();
    // The stack of 3 leaves as one event with amount 3, not as three events of 1.
    EXPECT_EQ(dropped, std::vector<int>{3});
    EXPECT_EQ(stale, 0);  // the drop is the button's only listener
    // The stack is gone: the next refresh empties the slot and hides the button.
    bag.inventory->updated.Raise();
    EXPECT_FALSE(buttonObject->IsActiveSelf());
    // Calls the handler directly, past the hidden button. With the slot empty it must do nothing,
    // so the number of drops stays at one.
    slot->OnDropBtnClick();
    EXPECT_EQ(dropped.size(), 1u);
}

TEST(InventoryWidgets, TheAmountSliderKeepsTheAmountWithinOneAndTheStack) {
    Bag bag;
    const Ref<kit::Item> grenades = bag.Add(kGrenade, 5);
    const Ref<SceneObject> o = SceneObject::Create("AmountWindow", bag.window);
    const Ref<vItemAmountWindowSlider> window = o->AddComponent<vItemAmountWindowSlider>();
    window->slider = SceneObject::Create("Slider", o)->AddComponent<ui::Slider>();
    bag.Frames(1);
    window->ChangeAmount(1);  // nothing selected: nothing moves
    EXPECT_EQ(window->slider->Value(), 1.0f);
    // Show sets the slider's maximum to the stack's 5 grenades and starts the choice at 1.
    window->Show(grenades);
    EXPECT_EQ(window->slider->model.MaxValue(), 5.0f);
    EXPECT_EQ(window->slider->Value(), 1.0f);
    // A relative change: 1 + 2 = 3. The amount and its label must follow the slider.
    window->ChangeAmount(2);
    EXPECT_EQ(window->amount, 3);
    EXPECT_EQ(window->amountLabel, "3");
    struct Case {
        float value;
        int amount;
    };
    // These values are absolute, so no case depends on the one before. 0 and -4 are raised to 1,
    // 2.9 is cut down to 2 instead of rounded to 3, 9 is lowered to the stack's 5, and 5 itself is
    // allowed.
    for (const Case c : {Case{0.0f, 1}, Case{-4.0f, 1}, Case{2.9f, 2}, Case{9.0f, 5}, Case{5.0f, 5}}) {
        SCOPED_TRACE(c.value);
        window->ChangeAmountSlider(c.value);
        EXPECT_EQ(window->amount, c.amount);
        EXPECT_EQ(window->amountLabel, std::to_string(c.amount));
    }
    // The last case left the amount at 5, so this asks for 15.
    window->ChangeAmount(10);  // the slider stops at the stack
    EXPECT_EQ(window->amount, 5);
    std::vector<int> dropped;
    bag.items->itemDropped.AddListener([&dropped](const Ref<kit::Item>&, int amount) { dropped.push_back(amount); });
    // Confirm drops the chosen amount, here the whole stack, in a single event.
    window->Confirm();
    EXPECT_EQ(dropped, std::vector<int>{5});
}

}  // namespace
}  // namespace game::test
