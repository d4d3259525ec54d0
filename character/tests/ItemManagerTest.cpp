/*
 * Checks the item catalogue and the item manager without an inventory: reading and refusing
 * entries, stacking, dropping, delayed use, ammo counts and equip points. Rig puts a character and
 * an item manager on one object and turns the manager's events into text that carries the item's
 * amount at that moment. A test calls the manager, steps the client where a delay or a deferred
 * add or destruction is involved, and compares the text with Events(), which also clears it. Event
 * order is therefore part of what is tested.
 */
#include <character/CharacterController.h>
#include <character/Inventory.h>
#include <character/ItemList.h>
#include <character/ItemManager.h>

#include "KitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::Ref;
using engine::SceneObject;
using kit::Item;
using kit::ItemReference;

namespace {

// The Medkit's useDelay of 2 seconds equals 120 test frames, and its Health value of 40 is what a
// use gives back; the use test counts on both.
constexpr std::string_view kList = R"({"items": [
  {"id": 1, "name": "M416", "type": 2, "attributes": [{"name": "AmmoCount", "value": 30}]},
  {"id": 16, "name": "Medkit", "type": 0, "useDelay": 2.0, "attributes": [{"name": "Health", "value": 40}]},
  {"id": 102, "name": "Rifle Ammo", "type": 3},
  {"id": 30, "name": "Grenade", "type": 7, "dropObjectPath": "Drops/Grenade"}
]})";

struct Rig {
    engine::Client client;
    // Members are initialised in the order they are declared, so root has to stand before the two
    // components that are added to it.
    Ref<SceneObject> root = SceneObject::Create("Soldier");
    Ref<kit::CharacterController> body = root->AddComponent<kit::CharacterController>();
    Ref<kit::ItemManager> items = root->AddComponent<kit::ItemManager>();
    std::vector<std::string> events;

    Rig() {
        items->itemList = kit::ItemList::FromJson(kList);
        body->ResetHealth();
        // Makes one listener per event name. The name is kept as a bare pointer, which is fine for
        // the string literals passed here but would dangle for a temporary string.
        auto record = [this](const char* what) {
            return [this, what](const Ref<Item>& item) { events.push_back(std::string(what) + " " + item->name + " " + std::to_string(item->amount)); };
        };
        items->itemAdded.AddListener(record("added"));
        items->itemAmountChanged.AddListener(record("amount"));
        items->itemDestroyed.AddListener(record("destroyed"));
        items->itemUsageStarted.AddListener(record("usageStarted"));
        items->itemUsed.AddListener(record("used"));
        // Dropping has its own listener because the event passes the dropped amount separately
        // from the item.
        items->itemDropped.AddListener([this](const Ref<Item>& item, int amount) {
            events.push_back("dropped " + item->name + " " + std::to_string(amount));
        });
    }
    std::string Events() {
        std::string out;
        for (const std::string& e : events) out += (out.empty() ? "" : ", ") + e;
        events.clear();
        return out;
    }
};

ItemReference Ref_(int id, int amount = 1) {
    ItemReference r;
    r.id = id;
    r.amount = amount;
    return r;
}

}  // namespace

TEST(ItemList, ReadsTheCatalogueItemList) {
    std::vector<std::string> errors;
    const Ref<kit::ItemList> list =
        kit::ItemList::FromFile(std::string(SF_SOURCE_DIR) + "/content/Resources/ItemListData.asset.json", &errors);
    ASSERT_TRUE(list);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_NE(list->Find(1), nullptr);
    EXPECT_EQ(list->Find(1)->name, "M416");
    EXPECT_EQ(list->Find(102)->icon, "Sprites/Items/RifleAmmo");
    EXPECT_EQ(list->Find(9999), nullptr);
}

TEST(ItemList, LeavesOutBadEntriesAndKeepsTheRest) {
    struct Case {
        const char* entry;
        const char* problem;
    };
    // An entry has one problem each, paired with a fragment of the message it must give. The
    // duplicate clashes with the good entry of id 1 placed ahead of it, and the earlier entry
    // wins.
    const Case cases[] = {
        {R"({"name": "no id"})", "missing \"id\""},
        {R"({"id": -1, "name": "negative"})", "out of range"},
        {R"({"id": 5000000000, "name": "huge"})", "out of range"},
        {R"({"id": 2.5, "name": "fraction"})", "not a whole number"},
        {R"({"id": 7})", "missing \"name\""},
        {R"({"id": 7, "name": 3})", "not a text"},
        {R"({"id": 7, "name": "x", "type": 99})", "unknown \"type\""},
        {R"({"id": 7, "name": "x", "amount": 0})", "out of range"},
        {R"({"id": 7, "name": "x", "useDelay": -1})", "seconds"},
        {R"({"id": 7, "name": "x", "attributes": [{"name": "Health"}]})", "attribute"},
        {R"({"id": 7, "name": "x", "colour": "red"})", "unknown field \"colour\""},
        {R"({"id": 1, "name": "duplicate"})", "used twice"},
        {R"("text")", "not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // A fresh capture and a fresh error list per case, so a message from an earlier case
        // cannot satisfy this one.
        kittest::LogCapture log;
        std::vector<std::string> errors;
        const std::string text = std::string(R"({"items": [{"id": 1, "name": "good"}, )") + c.entry + "]}";
        const Ref<kit::ItemList> list = kit::ItemList::FromJson(text, &errors);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->Items().size(), 1U);
        EXPECT_EQ(list->Items()[0].name, "good");
        ASSERT_EQ(errors.size(), 1U);
        EXPECT_NE(errors[0].find(c.problem), std::string::npos) << errors[0];
        EXPECT_TRUE(log.Contains("item list entry left out"));
    }
    // Here the document as a whole has the wrong shape, so no list comes back, whereas a bad entry
    // costs only itself. The error list may be omitted; the log still reports the problem.
    for (const char* bad : {"", "[1]", R"({"items": 3})", R"({"type": "Other", "fields": {"items": []}})"}) {
        kittest::LogCapture log;
        EXPECT_FALSE(kit::ItemList::FromJson(bad)) << bad;
        EXPECT_TRUE(log.Contains("item list unreadable")) << bad;
    }
}

TEST(ItemManager, AddsStacksAndDestroysWithTheDocumentedEvents) {
    Rig rig;
    const Ref<Item> rifle = rig.items->AddItem(Ref_(1));
    const Ref<Item> ammo = rig.items->AddItem(Ref_(102, 30));
    // The same id tops up the existing stack, 30 + 30 = 60, and raises an amount event instead of
    // a second added event.
    rig.items->AddItem(Ref_(102, 30));
    EXPECT_EQ(rig.Events(), "added M416 1, added Rifle Ammo 30, amount Rifle Ammo 60");
    EXPECT_EQ(rig.items->GetItem(102), ammo);
    EXPECT_EQ(*rifle->GetAttribute("AmmoCount"), 30);

    // 60 - 45 leaves 15 and raises an amount event. Taking the last 15 raises only the destroyed
    // event, by which time the amount reads 0.
    rig.items->DestroyItem(ammo, 45);
    rig.items->DestroyItem(ammo, 15);
    EXPECT_EQ(rig.Events(), "amount Rifle Ammo 15, destroyed Rifle Ammo 0");
    EXPECT_FALSE(ammo);  // a destroyed item tests false
    EXPECT_FALSE(rig.items->GetItem(102));

    rig.items->AddItem(Ref_(30, 2));
    rig.items->DropItem(rig.items->GetItem(30), 5);  // more than held: what is held
    EXPECT_EQ(rig.Events(), "added Grenade 2, dropped Grenade 2, destroyed Grenade 0");

    rig.items->AddItem(Ref_(102, 10));
    // The rifle from the start of the test is still held, so two destroyed events follow, in the
    // order the items were added.
    rig.items->DestroyAllItems();
    EXPECT_EQ(rig.Events(), "added Rifle Ammo 10, destroyed M416 0, destroyed Rifle Ammo 0");
    EXPECT_TRUE(rig.items->Items().empty());

    kittest::LogCapture log;
    // An unknown id and an amount of 0 are both refused with an empty result and a log line, and
    // neither raises an event.
    EXPECT_FALSE(rig.items->AddItem(Ref_(555)));
    EXPECT_FALSE(rig.items->AddItem(Ref_(1, 0)));
    EXPECT_TRUE(log.Contains("not in the item list"));
    EXPECT_TRUE(log.Contains("below 1"));
    EXPECT_EQ(rig.Events(), "");
}

TEST(ItemManager, DeferredAddsArriveInOrderNextFrameEvenWhenDisabled) {
    Rig rig;
    rig.items->SetEnabled(false);
    // Passing false defers the add, so there is no item to return yet and the result is empty even
    // though the request was accepted.
    EXPECT_FALSE(rig.items->AddItem(Ref_(1), false));
    EXPECT_FALSE(rig.items->AddItem(Ref_(102, 5), false));
    EXPECT_EQ(rig.items->PendingAddCount(), 2U);
    EXPECT_TRUE(rig.items->Items().empty());
    kittest::Frames(rig.client, 2);
    EXPECT_EQ(rig.Events(), "added M416 1, added Rifle Ammo 5");
    EXPECT_EQ(rig.items->PendingAddCount(), 0U);
}

TEST(ItemManager, UseWaitsTheDelayAndCancelRaisesNoUse) {
    Rig rig;
    const Ref<Item> medkit = rig.items->AddItem(Ref_(16, 2));
    kit::Damage hit(70);
    rig.body->TakeDamage(hit);
    // Discards the added event, so that the checks below see only the events of using the item.
    rig.Events();

    ASSERT_TRUE(rig.items->UseItem(medkit));
    EXPECT_TRUE(rig.items->usingItem);
    EXPECT_FALSE(rig.items->UseItem(medkit));  // one use at a time
    kittest::Frames(rig.client, 60);           // one of the two seconds
    EXPECT_EQ(rig.Events(), "usageStarted Medkit 2");
    rig.items->usingItem = false;              // cancel by clearing the flag
    // With the 60 frames before it this makes 180, well past the 120 of the delay, so a use that
    // was still pending would have fired.
    kittest::Frames(rig.client, 120);
    EXPECT_EQ(rig.Events(), "");
    EXPECT_FLOAT_EQ(rig.body->currentHealth, 30);

    // A cancelled use does not fire when a new one started before its time.
    ASSERT_TRUE(rig.items->UseItem(medkit));
    kittest::Frames(rig.client, 60);
    rig.items->CancelItemUsage();
    ASSERT_TRUE(rig.items->UseItem(medkit));
    // The first use was due at frame 120. The second started at frame 60 and is due at 180, so
    // frame 150 lies between them and would expose a leftover timer.
    kittest::Frames(rig.client, 90);  // past the first use's time, short of the second's
    EXPECT_EQ(rig.Events(), "usageStarted Medkit 2, usageStarted Medkit 2");
    kittest::Frames(rig.client, 60);
    // The used event comes while the amount is still 2; the stack shrinks after it. Health goes
    // from 30 to 70 with the Medkit's 40.
    EXPECT_EQ(rig.Events(), "used Medkit 2, amount Medkit 1");
    EXPECT_FLOAT_EQ(rig.body->currentHealth, 70);
    EXPECT_FALSE(rig.items->usingItem);
}

TEST(ItemManager, UseAsksEveryCheck) {
    Rig rig;
    const Ref<Item> medkit = rig.items->AddItem(Ref_(16));
    bool allow = false;
    // Each listener adds its own answer, and a single false is enough to refuse the use although
    // this one agrees.
    rig.items->canUseItemChecks.AddListener([](const Ref<Item>&, std::vector<bool>& results) { results.push_back(true); });
    const engine::ListenerId check = rig.items->canUseItemChecks.AddListener(
        [&allow](const Ref<Item>& item, std::vector<bool>& results) { results.push_back(allow && item->id == 16); });
    EXPECT_FALSE(rig.items->UseItem(medkit));
    EXPECT_FALSE(rig.items->usingItem);
    allow = true;
    EXPECT_TRUE(rig.items->CanUseItem(medkit));
    // Set back to false before the check is removed, so the use below can succeed only if the
    // removal worked.
    allow = false;
    rig.items->canUseItemChecks.RemoveListener(check);
    EXPECT_TRUE(rig.items->UseItem(medkit));
}

TEST(AmmoManager, CountsAreTheAmmoItemAmounts) {
    Rig rig;
    const Ref<kit::AmmoManager> ammo = rig.root->AddComponent<kit::AmmoManager>();
    EXPECT_FALSE(ammo->HasRecords());
    // Id 104 is not in the catalogue above, yet it gets a record with count 0. Id 999 is in
    // neither, so looking it up gives the record with id -1.
    ammo->ammoIds = {102, 104};
    rig.items->AddItem(Ref_(102, 30));
    rig.items->AddItem(Ref_(102, 30));
    EXPECT_EQ(ammo->Find(102).count, 60);
    EXPECT_EQ(ammo->Find(104).count, 0);
    EXPECT_EQ(ammo->Find(999).ammoId, -1);  // an empty record
    // 60 - 25 = 35: the record follows the item's amount without being told of the change.
    rig.items->DestroyItem(rig.items->GetItem(102), 25);
    EXPECT_EQ(ammo->Records()[0].count, 35);
}

TEST(ItemManager, EquippingAnObjectUnderTheCharacterNeverReparentsIt) {
    Rig rig;
    const Ref<SceneObject> hand = SceneObject::Create("RightHand", rig.root);
    const Ref<SceneObject> holster = SceneObject::Create("Holster", rig.root);
    const Ref<SceneObject> carried = SceneObject::Create("M416", holster);
    const Ref<SceneObject> outside = SceneObject::Create("GrenadeModel");
    rig.items->equipPoints.push_back({"RightHand", hand, {}, {}, false});
    const Ref<Item> rifle = rig.items->AddItem(Ref_(1));
    std::vector<std::string> finished;
    rig.items->equipFinished.AddListener([&](const Ref<Item>& item) { finished.push_back(item->name); });

    // The object already sits under the character, so it is used as it is and keeps its place
    // below the holster.
    EXPECT_EQ(rig.items->EquipObject("RightHand", carried, rifle), carried);
    EXPECT_EQ(carried->GetTransform().Parent(), holster);
    EXPECT_EQ(carried->GetTransform().SiblingIndex(), 0U);

    // This model lies outside the character, so the hand gets a copy as its child and the original
    // is left alone.
    const Ref<SceneObject> copy = rig.items->EquipObject("RightHand", outside);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, outside);
    EXPECT_EQ(copy->GetTransform().Parent(), hand);
    EXPECT_FALSE(carried->IsActiveSelf());  // the previous one is put away where it is
    EXPECT_EQ(carried->GetTransform().Parent(), holster);

    EXPECT_FALSE(rig.items->EquipObject("RightHand", {}));  // an empty hand
    // The copy's destruction takes effect within the next frame, so its reference is tested only
    // after that.
    kittest::Frames(rig.client, 1);
    EXPECT_FALSE(copy);  // made for the hand, gone with it
    EXPECT_FALSE(rig.items->FindEquipPoint("RightHand")->equippedObject);
    // Only the first call passed an item, and only that one is reported here. The listener reads
    // the item's name, so it relies on the item being present.
    EXPECT_EQ(finished, std::vector<std::string>{"M416"});
}
