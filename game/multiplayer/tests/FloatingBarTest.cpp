/*
 * Drives health and stamina bars frame by frame on a manual clock and compares the number text,
 * fill amounts and alpha with values worked out by hand. AddBar builds the widgets and OfflineBar
 * puts one such bar over a character on a single client, so a test writes a character field,
 * advances some frames and reads the bar back. The last test does this across two networked
 * clients, where damage taken on one has to show on the other. An offline frame is 0.05 s, so
 * frame counts stand for times: 30 frames are 1.5 s.
 */
#include "KitPlayers.h"

#include <game/GameTypes.h>
#include <game/multiplayer/Player/SerializedDamage.h>
#include <game/multiplayer/Player/SyncPlayer.h>
#include <game/multiplayer/UI/FloatingBar.h>
#include <game/multiplayer/UI/LookAtCamera.h>

#include <character/CharacterController.h>
#include <character/CharacterTypes.h>
#include <character/Damage.h>

#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/physics/Collider.h>
#include <engine/render/RenderComponents.h>
#include <engine/ui/Graphic.h>
#include <netplay/TemplatePool.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

/// A bar's widgets under `parent`: a coloured bar, a trailing bar and the number, all fading.
/// The bar object is made inactive first so its fields are set before its creation step.
Ref<FloatingBar> AddBar(const Ref<SceneObject>& parent, FloatingBarType type, NumberDisplayType display,
                        bool onlyForNoneOwner = true) {
    const Ref<SceneObject> bar = SceneObject::Create("Bar");
    bar->SetActive(false);
    bar->GetTransform().SetParent(parent, false);
    const auto child = [&](const char* name) {
        const Ref<SceneObject> o = SceneObject::Create(name);
        o->GetTransform().SetParent(bar, false);
        return o;
    };
    const Ref<ui::Image> colored = child("Colored")->AddComponent<ui::Image>();
    const Ref<ui::Image> trail = child("Trail")->AddComponent<ui::Image>();
    const Ref<ui::Label> number = child("Number")->AddComponent<ui::Label>();
    const Ref<FloatingBar> floating = bar->AddComponent<FloatingBar>();
    floating->type = type;
    floating->displayType = display;
    floating->coloredBar = colored;
    floating->fillBar = trail;
    floating->displayBarNumber = number;
    // The fade checks read alpha through this list, so an image left out here would go unchecked.
    floating->allImages = {colored, trail};
    floating->allTexts = {number};
    floating->onlyEnableForNoneOwner = onlyForNoneOwner;
    bar->SetActive(true);
    return floating;
}

float Fill(const Ref<ui::Image>& image) { return image->FillAmount(); }

/// One client offline: a character with a bar over it, frames of 1/20 s on the manual clock.
struct OfflineBar {
    // The defaults give a health of 120, so 90 reads as 75% and 30 as 25%.
    explicit OfflineBar(FloatingBarType type = FloatingBarType::Health,
                        NumberDisplayType display = NumberDisplayType::Percent, float max = 120.0f) {
        kit::RegisterCharacterTypes();
        RegisterGameTypes();
        const Ref<SceneObject> o = SceneObject::Create("Character");
        character = o->AddComponent<kit::CharacterController>();
        // The maximum is a whole number but the current value is not: a `max` with a fraction
        // would start the character above its own maximum.
        character->maxHealth = static_cast<int>(max);
        character->currentHealth = max;
        // A stamina of 100 that holds still unless the test changes it.
        character->maxStamina = 100.0f;
        character->currentStamina = 100.0f;
        character->staminaRecovery = 0.0f;
        bar = AddBar(o, type, display);
        // Two frames let the bar start and take the full values as its baseline, so that a later
        // write counts as a change and not as the starting value.
        Frames(2);
    }
    void Frames(int frames) {
        for (int i = 0; i < frames; ++i) client.Advance(0.05);
    }

    // Declared first, so the client exists before the constructor body creates objects and
    // outlives the two references below, which are released before it.
    engine::Client client;
    Ref<kit::CharacterController> character;
    Ref<FloatingBar> bar;
};

TEST(FloatingBar, ALossShowsAtOnceThenTheTrailWaitsFallsAndTheBarFades) {
    OfflineBar t;
    EXPECT_TRUE(t.bar->Owner()->IsActiveSelf()) << "a character with no view is no one's own";
    EXPECT_EQ(t.bar->Alpha(), 0.0f) << "starts hidden";
    EXPECT_EQ(t.bar->MaxNumber(), 120.0f);
    EXPECT_EQ(t.bar->displayBarNumber->Text(), "");

    t.character->currentHealth = 90.0f;
    t.Frames(1);
    EXPECT_EQ(t.bar->displayBarNumber->Text(), "75%");
    // 90 / 120 = 0.75, but the coloured bar shows 0.076 more than the share. The trail uses the
    // bare share and comes to rest at 0.75.
    EXPECT_NEAR(Fill(t.bar->coloredBar), 0.826f, 1e-5f);
    EXPECT_EQ(t.bar->Alpha(), 1.0f);
    for (const Ref<ui::Image>& image : t.bar->allImages) EXPECT_EQ(image->GetColor().a, 1.0f);
    EXPECT_EQ(t.bar->displayBarNumber->GetColor().a, 1.0f);

    // 1.45 s after the refresh the trail has not moved.
    t.Frames(29);
    EXPECT_EQ(Fill(t.bar->fillBar), 1.0f);
    // Then it falls at 0.4 per second, gradually, and stops at the new value.
    t.Frames(4);
    // The first frame of the fall is not pinned, only bounded: at 0.02 per frame, four frames take
    // off at most 0.08, which leaves 0.92 or more.
    const float falling = Fill(t.bar->fillBar);
    EXPECT_LT(falling, 1.0f);
    EXPECT_GT(falling, 0.9f);
    t.Frames(3);
    // Measured from `falling`, so the rate is checked whichever frame the fall began on: three
    // frames take off 0.06.
    EXPECT_NEAR(Fill(t.bar->fillBar), falling - 3 * 0.05f * 0.4f, 1e-4f);
    // Twenty frames would cover 0.4, more than the quarter that was lost, so the trail has to stop
    // at 0.75 and not run past it.
    t.Frames(20);
    EXPECT_NEAR(Fill(t.bar->fillBar), 0.75f, 1e-5f);
    EXPECT_FALSE(t.bar->IsAdjustingFillBar());

    // Fully visible for 6 s (120 frames) after the change, 57 frames ago; then fading at 0.4 per second.
    t.Frames(110 - 57);
    // The 57 frames are 1 + 29 + 4 + 3 + 20, which makes this frame 110, or 5.5 s.
    EXPECT_EQ(t.bar->Alpha(), 1.0f);
    EXPECT_FALSE(t.bar->IsFading());
    // Frame 130 is 6.5 s: about ten frames of fading at 0.02 each, so alpha is near 0.8.
    t.Frames(20);
    EXPECT_TRUE(t.bar->IsFading());
    EXPECT_LT(t.bar->Alpha(), 1.0f);
    EXPECT_GT(t.bar->Alpha(), 0.5f);
    EXPECT_FLOAT_EQ(t.bar->displayBarNumber->GetColor().a, t.bar->Alpha());
    // A whole fade takes 1 / 0.4 = 2.5 s, or 50 frames, and so ends near frame 170; this goes on
    // to frame 190.
    t.Frames(60);
    EXPECT_EQ(t.bar->Alpha(), 0.0f);
    EXPECT_FALSE(t.bar->IsFading());
    for (const Ref<ui::Image>& image : t.bar->allImages) EXPECT_EQ(image->GetColor().a, 0.0f);
}

TEST(FloatingBar, HealingMakesTheTrailJumpUpAfterTheDelayAndEachRefreshRestartsIt) {
    OfflineBar t;
    t.character->currentHealth = 30.0f;
    // The wait takes about 30 frames and the fall from 1 to 0.25 about 38, so 80 frames cover
    // both.
    t.Frames(80);  // the trail has fallen to 0.25 meanwhile
    ASSERT_NEAR(Fill(t.bar->fillBar), 0.25f, 1e-5f);

    t.character->currentHealth = 50.0f;
    t.Frames(20);
    t.character->currentHealth = 60.0f;  // a second refresh 1 s later: the wait begins again
    t.Frames(29);
    // 49 frames have passed since the first heal, well over the wait. Had the second heal not
    // restarted it, the trail would already stand at 50 / 120, about 0.417.
    EXPECT_NEAR(Fill(t.bar->fillBar), 0.25f, 1e-5f);
    t.Frames(4);
    EXPECT_NEAR(Fill(t.bar->fillBar), 0.5f, 1e-5f) << "jumps, no slide";
    EXPECT_NEAR(Fill(t.bar->coloredBar), 0.576f, 1e-5f);
}

TEST(FloatingBar, NumberFormsFollowTheDisplayType) {
    struct Row {
        NumberDisplayType display;
        float max;
        float value;
        const char* text;
    };
    // The two halves pin how Whole rounds: 2.5 gives 2 and 3.5 gives 4, so a half goes to the even
    // neighbour. Percent divides by the maximum, 25 / 200 = 12.5%, and Raw shows a decimal point
    // only when there is a fraction.
    for (const Row& row : {Row{NumberDisplayType::Whole, 10.0f, 2.5f, "2"}, Row{NumberDisplayType::Whole, 10.0f, 3.5f, "4"},
                           Row{NumberDisplayType::Whole, 10.0f, 7.6f, "8"}, Row{NumberDisplayType::Raw, 120.0f, 82.5f, "82.5"},
                           Row{NumberDisplayType::Raw, 120.0f, 90.0f, "90"}, Row{NumberDisplayType::Percent, 200.0f, 25.0f, "12.5%"}}) {
        SCOPED_TRACE(row.text);
        // Each row gets a new client and a character at full health, so setting `value` is a
        // change and no text is left from the row before.
        OfflineBar t(FloatingBarType::Health, row.display, row.max);
        t.character->currentHealth = row.value;
        t.Frames(1);
        EXPECT_EQ(t.bar->displayBarNumber->Text(), row.text);
    }
}

TEST(FloatingBar, AStaminaBarRefreshesOnlyWhenTheStaminaChanges) {
    OfflineBar t(FloatingBarType::Stamina, NumberDisplayType::Raw);
    EXPECT_EQ(t.bar->MaxNumber(), 100.0f);
    // Health drops while stamina holds at 100, so a bar that tracked the wrong value would show a
    // number here.
    t.character->currentHealth = 10.0f;
    t.Frames(3);
    EXPECT_EQ(t.bar->displayBarNumber->Text(), "");
    EXPECT_EQ(t.bar->Alpha(), 0.0f);
    t.character->currentStamina = 40.0f;
    t.Frames(1);
    EXPECT_EQ(t.bar->displayBarNumber->Text(), "40");
    // 40 / 100 = 0.4, shown with the same 0.076 on top as a health bar.
    EXPECT_NEAR(Fill(t.bar->coloredBar), 0.476f, 1e-5f);
    EXPECT_EQ(t.bar->Alpha(), 1.0f);
}

TEST(FloatingBar, WithoutACharacterTheBarHidesItself) {
    engine::Client client;
    RegisterGameTypes();
    // The parent has no character controller. AddBar leaves the bar active, so the cleared flag
    // one frame later is the bar's own doing.
    const Ref<FloatingBar> bar = AddBar(SceneObject::Create("Alone"), FloatingBarType::Health, NumberDisplayType::Percent);
    client.Advance(0.05);
    EXPECT_FALSE(bar->Owner()->IsActiveSelf());
}

TEST(LookAtCamera, FacesTheMainCameraElseTheHeadBoneElseStaysAsItIs) {
    engine::Client client;
    RegisterGameTypes();
    const Ref<SceneObject> label = SceneObject::Create("Label");
    label->GetTransform().SetPosition({0, 0, 0});
    const Ref<LookAtCamera> look = label->AddComponent<LookAtCamera>();
    const glm::quat before = label->GetTransform().Rotation();
    for (int i = 0; i < 3; ++i) client.Advance(0.05);
    // Compared exactly, since a tolerance would let a small turn pass unnoticed.
    EXPECT_EQ(label->GetTransform().Rotation(), before) << "no camera and no local player: no turn";

    const Ref<SceneObject> head = SceneObject::Create("Head");
    head->GetTransform().SetPosition({5, 0, 0});
    look->head_bone = head;
    client.Advance(0.05);
    // Both vectors have length one, so a dot product of 1 means the same direction.
    EXPECT_NEAR(glm::dot(label->GetTransform().Forward(), glm::vec3(1, 0, 0)), 1.0f, 1e-4f);

    const Ref<SceneObject> eye = SceneObject::Create("Eye");
    eye->GetTransform().SetPosition({0, 0, -5});
    // The head bone stays set at +x, so facing -z shows that the camera wins when both are
    // present.
    look->camera = eye->AddComponent<engine::Camera>();
    client.Advance(0.05);
    EXPECT_NEAR(glm::dot(label->GetTransform().Forward(), glm::vec3(0, 0, -1)), 1.0f, 1e-4f);
}

// ---- over the room: real characters on two clients ----

constexpr const char* kPlayerPath = "Templates/NetPlayer";

/// The kit's humanoid character with 120 health, a view observing its sync, and a health bar.
std::shared_ptr<KitCharacterPool> BarPlayerPool() {
    return std::make_shared<KitCharacterPool>(kPlayerPath, [](const Ref<SceneObject>& o) {
        // Health is set before the bar is added, so 120 is the maximum it works with and a hit of
        // 30 leaves 75%.
        const Ref<kit::CharacterController> character = o->Get<kit::CharacterController>();
        character->maxHealth = 120;
        character->currentHealth = 120.0f;
        (void)AddSyncedView(o);
        (void)AddBar(o, FloatingBarType::Health, NumberDisplayType::Percent);
    });
}

TEST(FloatingBar, OverTheRoomOnlyOtherPlayersSeeTheBarAndItFollowsTheOwnersLoss) {
    kit::RegisterCharacterTypes();
    RegisterGameTypes();
    constexpr std::size_t kClients = 2;
    RoomWorld world(kClients, {}, AddCharacterContent);
    UseTemplatePool(world, [] { return BarPlayerPool(); });
    world.SettleRegionSearch();
    ASSERT_TRUE(world.EnterOneGameRoom(kClients, "bar-room"));
    std::array<netplay::ViewId, kClients> views{};
    SpawnPlayers(
        world, kClients, kPlayerPath, [](std::size_t i) { return glm::vec3(-15.0f + 3.0f * static_cast<float>(i), 0.1f, -15.0f); },
        views, [](std::size_t) { (void)AddLevelFloor(); });
    // Player p's bar on client c (found among inactive objects too).
    const auto bar = [&](std::size_t p) -> Ref<FloatingBar> {
        // The view id is shared by the clients but the object is not, so this has to run inside
        // world.On for the client meant. It gives null until that client has the player's object.
        const Ref<netplay::NetView> view = netplay::Network::Find(views[p]);
        return view ? view->Owner()->FindInChildren<FloatingBar>(true) : nullptr;
    };
    // AddBar leaves a bar active, so the bars must have started before the test reads which of
    // them hid themselves.
    ASSERT_TRUE(UntilEveryoneSeesEveryone(world, kClients, [&](std::size_t p) { return bar(p) && bar(p)->HasStarted(); }));
    for (std::size_t c = 0; c < kClients; ++c) {
        for (std::size_t p = 0; p < kClients; ++p) {
            EXPECT_EQ(world.On(c, [&] { return bar(p)->Owner()->IsActiveSelf(); }), c != p) << c << "/" << p;
        }
    }
    // With the owner-only hiding off, the own bar shows on its own client too.
    world.On(1, [&] {
        (void)AddBar(netplay::Network::Find(views[1])->Owner(), FloatingBarType::Health, NumberDisplayType::Whole, false);
    });
    world.Step(3);
    // Player 1's object on client 1 now carries two bars, so the new one is picked by its flag.
    // The checks further down use player 0's bar, which has no such double.
    EXPECT_TRUE(world.On(1, [&] {
        for (const Ref<FloatingBar>& b : netplay::Network::Find(views[1])->Owner()->FindAllInChildren<FloatingBar>(true)) {
            if (!b->onlyEnableForNoneOwner) return b->Owner()->IsActiveSelf() && b->HasStarted();
        }
        return false;
    }));

    // Player 0 is hit on its own client and reports its health as the owner does: player 1
    // sees the loss on player 0's bar.
    world.On(0, [&] {
        const Ref<netplay::NetView> view = netplay::Network::Find(views[0]);
        kit::Damage hit(30);
        // The damage is applied before the call is built, because the health sent along is read
        // from the character afterwards: 120 - 30 = 90.
        view->Get<kit::CharacterController>()->TakeDamage(hit);
        SerializedDamage wire(hit);
        wire.receiverViewId = Number(views[0]);
        EXPECT_TRUE(view->SendCall("ReceiveDamage", net::room::Target::Others,
                                   netplay::Arguments(wire.ToJson(), view->Get<kit::CharacterController>()->currentHealth)));
    });
    ASSERT_TRUE(world.Until([&] { return world.On(1, [&] { return bar(0)->displayBarNumber->Text() == "75%"; }); }));
    world.On(1, [&] {
        const Ref<FloatingBar> seen = bar(0);
        EXPECT_EQ(seen->TrackedNumber(), 90.0f);
        EXPECT_NEAR(seen->coloredBar->FillAmount(), 0.826f, 1e-5f);
        // Read without stepping after the number appeared, so the trail is still in its wait and
        // has not left 1.
        EXPECT_EQ(seen->fillBar->FillAmount(), 1.0f);
        EXPECT_EQ(seen->Alpha(), 1.0f);
    });
    EXPECT_TRUE(world.Until([&] {
        return world.On(1, [&] { return std::abs(bar(0)->fillBar->FillAmount() - 0.75f) < 1e-5f; });
    }));
    EXPECT_EQ(world.On(0, [&] { return bar(0)->displayBarNumber->Text(); }), "") << "the owner's hidden bar never ran";
}

}  // namespace
}  // namespace game::test
