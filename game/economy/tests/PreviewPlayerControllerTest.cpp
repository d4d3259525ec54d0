// Menu characters: the shipped preview templates wear a look on their own bones, take a weapon
// in hand after 0.1 s (re-skinning the one in hand at once), holster weapons high or low by how
// they are drawn, and a viewer turns and zooms a model by pointer drags within its limits.
#include "../../tests/ShippedCatalogue.h"

#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/GameDataAsset.h>
#include <game/economy/ClothSelection/PreviewPlayerController.h>
#include <game/economy/ClothSelection/Weapon3dPreview.h>
#include <game/economy/ClothSelection/WeaponSkinManager.h>
#include <game/multiplayer/Objects/Shooter/MP_ShooterWeapon.h>

#include <base/Log.h>
#include <character/CharacterTypes.h>
#include <engine/content/Builtin.h>
#include <engine/platform/Device.h>
#include <engine/platform/InputSystem.h>

#include <gtest/gtest.h>

#include <cmath>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// Names of the weapons under a holder, in child order and without the clone suffix. Children
// already marked for destruction are skipped, because a replaced weapon can remain attached for a
// while and would be counted beside its successor.
std::vector<std::string> Held(const Ref<SceneObject>& holder) {
    std::vector<std::string> names;
    for (const auto& child : holder->GetTransform().Children()) {
        if (!child->IsPendingDestroy()) names.push_back(engine::WithoutCloneSuffix(child->Name()));
    }
    return names;
}

TEST(PreviewPlayerController, APreviewWearsALookAndHoldsAndHolstersSkinnedWeapons) {
    RunWithShippedCatalogue([](engine::Client& client) {
        const Ref<SceneObject> figure = engine::Clone(engine::Builtin::Load<SceneObject>("Players/Preview/Male_0"));
        ASSERT_TRUE(figure);
        client.Advance(0.02);
        const Ref<PreviewPlayerController> preview = figure->Get<PreviewPlayerController>();
        ASSERT_TRUE(preview && preview->clothManager && preview->rightHandler);
        EXPECT_EQ(preview->rightHandler->Name(), "RightHand");

        // Capturing starts before the look is put on, so that errors logged while the items are
        // fitted are caught.
        base::LogCapture log;
        preview->clothManager->UpdateClothData(base::Json{{"currentHeadGearId", "HeadGear_1"}, {"currentSuitId", ""},
                                                          {"currentShirtId", "Shirt_0"}, {"currentPantId", "Pant_0"},
                                                          {"currentGloveId", ""}});
        EXPECT_FALSE(log.Contains("", base::LogLevel::Error)) << "the preview's bones carry every item";
        ASSERT_TRUE(preview->clothManager->headGear.currentBodyPart);
        EXPECT_EQ(preview->clothManager->headGear.rootBone->Name(), "Head");

        // A new weapon comes to the hand after 0.1 s of game time, skinned, without its network part.
        const base::Json skins{{"1", "M416_Skin_0"}, {"0", ""}};
        // Skins are keyed by weapon id written as text, so weapon 1 takes M416_Skin_0 from this
        // map.
        preview->SetEquipWeapon(1, skins);
        // -1 means an empty hand. The id changes only once the delay has passed, so callers can't
        // read the new weapon right after the call.
        EXPECT_EQ(preview->currentEquipWeapon, -1);
        // Eight frames of 0.02 s make 0.16 s. Five would land right on the 0.1 s limit, where
        // float rounding could decide the result.
        for (int i = 0; i < 8; ++i) client.Advance(0.02);
        ASSERT_EQ(preview->currentEquipWeapon, 1);
        ASSERT_TRUE(preview->primaryWeapon);
        const Ref<SceneObject> gun = preview->primaryWeapon->Owner();
        EXPECT_EQ(gun->GetTransform().Parent(), preview->rightHandler);
        EXPECT_FALSE(gun->Get<MP_ShooterWeapon>()) << "a menu weapon never talks to the room";
        const Ref<WeaponSkinManager> gunSkin = gun->FindInChildren<WeaponSkinManager>(true);
        ASSERT_TRUE(gunSkin && gunSkin->currentSkinObject);

        // The same weapon again only changes its skin, at once.
        preview->SetEquipWeapon(1, base::Json{{"1", ""}});
        // The owner is still the same object, so the weapon was kept and not cloned again; with no
        // frame in between, the skin must go within the call.
        EXPECT_EQ(preview->primaryWeapon->Owner(), gun);
        EXPECT_FALSE(gunSkin->currentSkinObject);

        // Holsters by how the item list draws the weapon.
        preview->SetHoldingWeapon(0, skins);
        // Weapon 0 is holstered low while weapon 1 is still in the hand.
        EXPECT_EQ(Held(preview->lowWeaponHolder), std::vector<std::string>{"Pistol_Holding"});
        EXPECT_TRUE(Held(preview->highWeaponHolder).empty());
        // Holstering both also empties the hand. Weapons 1 and 2 hang high in argument order, and
        // the pistol from the previous call must leave the low holder. The map has no entry for
        // weapon 2, so a missing skin key has to be accepted.
        preview->SetBothAsHoldingWeapon(1, 2, skins);
        EXPECT_FALSE(preview->primaryWeapon);
        EXPECT_EQ(preview->currentEquipWeapon, -1);
        EXPECT_EQ(Held(preview->highWeaponHolder), (std::vector<std::string>{"M416_Holding", "AKM_Holding"}));
        EXPECT_TRUE(Held(preview->lowWeaponHolder).empty());
        const Ref<WeaponSkinManager> holstered = preview->highWeaponHolder->FindInChildren<WeaponSkinManager>(true);
        ASSERT_TRUE(holstered);
        EXPECT_TRUE(holstered->currentSkinObject) << "the holstered M416 wears its skin";
        // Two low weapons share one holder just as two high ones do. No frame has run since the
        // last call, which is why Held must ignore children awaiting destruction.
        preview->SetBothAsHoldingWeapon(0, 21, skins);
        EXPECT_EQ(Held(preview->lowWeaponHolder), (std::vector<std::string>{"Pistol_Holding", "P9_Holding"}));

        // The dissolve is set first and a weapon equipped after it, so a newly made holster weapon
        // must not reset the flag.
        preview->DissolvePlayer(true, 0.3f);
        preview->SetHoldingWeapon(0, skins);
        EXPECT_TRUE(preview->isPlayerDissolve) << "equips keep the dissolved look";
        engine::DestroyNow(figure);
    });
}

// Each case presses the pointer, drags it for some frames, checks the angles, then releases and
// waits for the model to settle. A separate run at the end covers a viewer without auto-rotation.
TEST(Weapon3dPreview, DragsTurnAndZoomWithinLimitsAndReleaseReturns) {
    struct Case {
        const char* what;
        // The device kind picks both the input source and the degrees per pixel. Auto-rotation is
        // on in all the table's cases, since they all expect the model to return.
        bool handheld, autoRotate;
        glm::vec2 move;  ///< pixels per frame after the first
        int frames;
        float z, y;      ///< angles at the end of the drag
    };
    // Vertical travel turns z and horizontal travel turns y. In the first case three moves of {4,
    // 10} add up to {12, 30}, so z is 30 * 0.09 = 2.7 and y is 12 * -0.25 = -3. In the third, 1600
    // pixels would give z 144, which is cut to 55. In the fourth, 1500 pixels by mouse give y -450
    // with no limit.
    const Case cases[] = {
        {"a finger turns z by 0.09 and y by -0.25 per pixel", true, true, {4, 10}, 3, 2.7f, -3.0f},
        {"a mouse by 0.1 and -0.3", false, true, {4, 10}, 3, 3.0f, -3.6f},
        {"z stops at 55", true, true, {0, 400}, 4, 55.0f, 0.0f},
        {"y is free", false, true, {500, 0}, 3, 0.0f, -450.0f},
        {"a one-frame drag turns nothing", true, true, {50, 50}, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Viewer and model are made anew for each case, so no angle or scale carries over.
        RunGameClient([&](engine::Client& client) {
            engine::Device::SetKind(c.handheld ? engine::DeviceKind::Handheld : engine::DeviceKind::Desktop);
            const Ref<SceneObject> area = SceneObject::Create("PreviewArea");
            const Ref<Weapon3dPreview> viewer = area->AddComponent<Weapon3dPreview>();
            const Ref<SceneObject> model = SceneObject::Create("Model");
            viewer->useAutoRotate = c.autoRotate;
            viewer->UpdateModel(model);
            // 0.7 is the resting scale, applied by UpdateModel at once; growth and shrinking below
            // are measured against it.
            EXPECT_EQ(model->GetTransform().LocalScale(), glm::vec3(0.7f));
            engine::InputState& input = engine::Input::Current();
            glm::vec2 at{100, 100};
            // The simulated input must match the device kind set above: a touch for a handheld,
            // the left mouse button for a desktop.
            if (c.handheld) {
                input.TouchDown(0, at);
            } else {
                input.SetMousePosition(at);
                input.SetMouseButton(0, true);
            }
            // The event carries no position. It only starts the drag, and the viewer then reads
            // the pointer from the input state on each frame, so the press has to be in place
            // first.
            viewer->OnPointer(ui::PointerEvent::BeginDrag, {});
            client.Advance(0.02);  // the first frame only records the pointer
            for (int i = 0; i < c.frames; ++i) {
                at += c.move;
                if (c.handheld) {
                    input.TouchMove(0, at);
                } else {
                    input.SetMousePosition(at);
                }
                client.Advance(0.02);
            }
            EXPECT_NEAR(viewer->zRot, c.z, 1e-3);
            EXPECT_NEAR(viewer->yRot, c.y, 1e-3);
            // With zero moved frames only the recording frame has run, so no growth is claimed for
            // that case.
            if (c.frames > 0) {
                EXPECT_GT(model->GetTransform().LocalScale().x, 0.7f) << "grows while dragged";
            }
            viewer->OnPointer(ui::PointerEvent::EndDrag, {});
            if (c.handheld) {
                input.TouchUp(0);
            } else {
                input.SetMouseButton(0, false);
            }
            // The return is gradual, so 300 frames give it 6 s. The angle must unwind to 0 itself:
            // from -450, stopping at -360 would look the same but fail the check.
            for (int i = 0; i < 300; ++i) client.Advance(0.02);
            EXPECT_NEAR(viewer->zRot, 0.0f, 1e-2) << "turns back when released";
            EXPECT_NEAR(viewer->yRot, 0.0f, 1e-2);
            EXPECT_NEAR(model->GetTransform().LocalScale().x, 0.7f, 1e-3) << "and shrinks back";
        });
    }
    RunGameClient([&](engine::Client& client) {
        engine::Device::SetKind(engine::DeviceKind::Desktop);
        const Ref<Weapon3dPreview> viewer = SceneObject::Create("PreviewArea")->AddComponent<Weapon3dPreview>();
        viewer->useAutoRotate = false;
        viewer->UpdateModel(SceneObject::Create("Model"));
        engine::InputState& input = engine::Input::Current();
        // The drag starts at the origin and makes one move of 100 pixels, which at the mouse rate
        // of 0.1 turns z by 10.
        input.SetMousePosition({0, 0});
        input.SetMouseButton(0, true);
        viewer->OnPointer(ui::PointerEvent::BeginDrag, {});
        client.Advance(0.02);
        input.SetMousePosition({0, 100});
        client.Advance(0.02);
        viewer->OnPointer(ui::PointerEvent::EndDrag, {});
        input.SetMouseButton(0, false);
        // One second passes after the release, time in which an auto-rotating viewer would already
        // be turning back towards 0.
        for (int i = 0; i < 50; ++i) client.Advance(0.02);
        EXPECT_NEAR(viewer->zRot, 10.0f, 1e-3) << "without auto-rotation the model keeps its angles";
    });
}

}  // namespace
}  // namespace game::test
