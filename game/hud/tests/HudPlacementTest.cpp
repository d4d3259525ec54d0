// The play widgets every level HUD template carries, as a real match scene gets them: the look
// area under every other widget, the move joystick with its sprint button and wider area, the
// nearby-items list, the spectator view bound to the maps, and the in-match loadout popup.
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/WeaponInfo.h>
#include <game/economy/Loadout/InGameLoadoutPopup.h>
#include <game/hud/HeadshotEffect.h>
#include <game/hud/LevelUI.h>
#include <game/hud/UIMap/GlobalMap.h>
#include <game/hud/UIMap/MiniMapManager.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/HealthController.h>
#include <game/player/JoystickWithSprintLock/JoysticAreaExtender.h>
#include <game/player/JoystickWithSprintLock/JoystickWithSprintLock.h>
#include <game/player/MyDeathCamera.h>
#include <game/player/NearByItemList.h>
#include <game/player/QXMoveCamera.h>

#include <character/AimCanvas.h>
#include <character/DamageReceiver.h>
#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/InputSystem.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Pointer.h>

#include <gtest/gtest.h>

#include <optional>

#include "../../tests/TestClient.h"

namespace game {
namespace {

using engine::Ref;
using engine::SceneObject;

class QuietLevel final : public LevelManagerDeathMatch {
public:
    engine::Routine SetupingLevel() override { co_return; }
};

std::shared_ptr<WeaponInfo> Gun(WeaponIdName id, WeaponType type, const char* name) {
    auto gun = std::make_shared<WeaponInfo>();
    gun->weaponId = id;
    gun->weaponType = type;
    gun->AssetName = name;
    return gun;
}

/// A screen point whose topmost widget is `object`, searched on a coarse grid of its rectangle.
std::optional<glm::vec2> PointOn(const Ref<SceneObject>& object) {
    const auto rect = object->Get<ui::Rect>();
    if (!rect) return std::nullopt;
    const auto box = rect->WorldBox();
    for (float y = box.y + 5; y < box.y + box.height; y += 23) {
        for (float x = box.x + 5; x < box.x + box.width; x += 23) {
            if (ui::Pointer::HitAt({x, y}) == object) return glm::vec2(x, y);
        }
    }
    return std::nullopt;
}

TEST(HudPlacement, EveryLevelHudCarriesThePlayWidgetsWired) {
    struct Case {
        const char* hud;
        GameMode mode;
    };
    for (const Case c : {Case{"UI/TeamHUD", GameMode::DeathMatch}, Case{"UI/StoryHUD", GameMode::StoryMode},
                         Case{"UI/SurvivalHUD", GameMode::SurvivalMode}}) {
        SCOPED_TRACE(c.hud);
        test::RunGameClient([&](engine::Client& client) {
            GameManager::currentGameMode(c.mode);
            GameData::intance().weaponList = {Gun(WeaponIdName::M416, WeaponType::PrimaryWeapon, "M416"),
                                              Gun(WeaponIdName::AKM, WeaponType::PrimaryWeapon, "AKM"),
                                              Gun(WeaponIdName::Pistol, WeaponType::SecondaryWeapon, "Pistol")};
            (void)SceneObject::Create("Level")->AddComponent<QuietLevel>();
            const auto prototype = engine::Builtin::Load<SceneObject>(c.hud);
            ASSERT_TRUE(prototype);
            const Ref<SceneObject> hud = engine::Clone(prototype);
            for (int i = 0; i < 3; ++i) client.Advance(0.02);
            const Ref<LevelUI> view = LevelUI::instance;
            ASSERT_TRUE(view);

            // A press no widget takes turns the camera; the buttons stay on top of the look area.
            const auto look = hud->FindInChildren<QXMoveCamera>(true);
            ASSERT_TRUE(look);
            const auto free = PointOn(look->Owner());
            ASSERT_TRUE(free.has_value()) << "the look area is covered everywhere";
            engine::InputState& in = engine::Input::Current();
            in.TouchDown(3, *free);
            client.Advance(0.02);
            in.TouchMove(3, *free + glm::vec2(40, 0));
            client.Advance(0.02);
            EXPECT_NE(in.GetAxis("Mouse X"), 0.0f);
            in.TouchUp(3);
            client.Advance(0.02);
            // Without a player the touch controls are hidden: shown here, they lie above the look.
            ASSERT_TRUE(view->onScreenControlManager && view->onScreenControlManager->shoot && view->onScreenControlManager->analog);
            view->onScreenControlManager->shoot->SetActive(true);
            view->onScreenControlManager->analog->SetActive(true);
            client.Advance(0.02);
            EXPECT_NE(ui::Pointer::HitAt(view->onScreenControlManager->shoot->Get<ui::Rect>()->WorldBox().Center()),
                      look->Owner());

            // The joystick moves the character and shows its sprint button when pushed far up;
            // the wider area beside it drives it too.
            const auto stick = hud->FindInChildren<JoystickWithSprintLock>(true);
            ASSERT_TRUE(stick && stick->analogUI && stick->sprintButtonUI);
            EXPECT_EQ(stick->Owner(), view->onScreenControlManager->analog);
            EXPECT_FALSE(stick->sprintButtonUI->IsActiveSelf());
            const glm::vec2 centre = stick->Owner()->Get<ui::Rect>()->WorldBox().Center();
            ASSERT_EQ(ui::Pointer::HitAt(centre), stick->Owner());
            in.TouchDown(4, centre);
            client.Advance(0.02);
            in.TouchMove(4, centre + glm::vec2(0, 60));
            client.Advance(0.02);
            EXPECT_GT(in.GetAxis("Vertical"), 0.0f);
            in.TouchUp(4);
            client.Advance(0.02);
            EXPECT_EQ(in.GetAxis("Vertical"), 0.0f);
            const auto area = hud->FindInChildren<JoysticAreaExtender>(true);
            ASSERT_TRUE(area);
            EXPECT_EQ(area->joystick, stick);

            // The nearby list starts closed with its row template hidden.
            const auto nearby = hud->FindInChildren<NearByItemList>(true);
            ASSERT_TRUE(nearby && nearby->nearByItemPrefab && nearby->content && nearby->popup);
            EXPECT_FALSE(nearby->popup->isOpen);
            EXPECT_FALSE(nearby->nearByItemPrefab->Owner()->IsActiveSelf());
            EXPECT_EQ(nearby->content->Owner()->GetTransform().ChildCount(), 0u);

            // The spectator view: overlay hidden until it is on, its buttons bound, and the
            // watched player becoming the maps' focus through the HUD.
            const Ref<MyDeathCamera> spectator = MyDeathCamera::instance;
            ASSERT_TRUE(spectator && spectator->deathVisualCanvas && spectator->messageLbl);
            EXPECT_EQ(spectator->Owner()->GetTransform().Root(), hud);
            EXPECT_FALSE(spectator->deathVisualCanvas->IsActiveSelf());
            for (const auto& button : spectator->deathVisualCanvas->FindAllInChildren<ui::Button>(true)) {
                ASSERT_EQ(button->onClick.BindingCount(), 1u) << button->Owner()->Name();
                EXPECT_EQ(button->onClick.Binding(0)->target, spectator);
            }
            ASSERT_EQ(spectator->OnTargetChange.BindingCount(), 1u);
            EXPECT_EQ(spectator->OnTargetChange.Binding(0)->target, view);
            const Ref<MiniMapManager> maps = MiniMapManager::intance;
            ASSERT_TRUE(maps && maps->globalMap);
            const Ref<SceneObject> watchedObject = SceneObject::Create("Watched");
            watchedObject->AddComponent<HealthController>();
            const Ref<MyPlayerController> watched = watchedObject->AddComponent<MyPlayerController>();
            watched->miniMapFlags = maps->CreatePlayerFlag(watchedObject, false);
            ASSERT_EQ(watched->miniMapFlags.size(), 2u);
            spectator->OnTargetChange.Raise(watchedObject);
            EXPECT_EQ(maps->globalMap->focusFlag, watched->miniMapFlags[1]);

            // The in-match loadout: the HUD knows it, its button waits for a respawn, and the
            // popup lists the primary and secondary guns.
            const Ref<InGameLoadoutPopup> loadout = view->inGameLoadoutPopup;
            ASSERT_TRUE(loadout && loadout->mainPopup && loadout->loadoutBtn && loadout->loadoutText);
            EXPECT_FALSE(loadout->loadoutBtn->IsActiveSelf());
            EXPECT_FALSE(loadout->mainPopup->isOpen);
            EXPECT_EQ(loadout->primaryWeaponItems.size(), 2u);
            EXPECT_EQ(loadout->secondaryWeaponItems.size(), 1u);
            EXPECT_FALSE(loadout->weaponPrefab->Owner()->IsActiveSelf());
            GameData::intance().weaponList.clear();
        });
    }
}

TEST(HudPlacement, CharacterTemplatesCarryTheHeadShotTriggerOnTheirHeadAndThePlayerItsAimOverlay) {
    test::RunGameClient([](engine::Client&) {
        for (const char* path : {"Templates/Character/PlayerCharacter", "Templates/Character/BotCharacter",
                                 "Templates/Character/NetworkedSoldier"}) {
            SCOPED_TRACE(path);
            const auto character = engine::Builtin::Load<SceneObject>(path);
            ASSERT_TRUE(character);
            const auto triggers = character->FindAllInChildren<HeadshotEffect>(true);
            ASSERT_EQ(triggers.size(), 1u);
            EXPECT_EQ(triggers[0]->Owner()->Name(), "Head");
            EXPECT_TRUE(triggers[0]->Get<kit::DamageReceiver>());
        }
        const auto player = engine::Builtin::Load<SceneObject>("Templates/Character/PlayerCharacter");
        const auto aim = player->FindInChildren<kit::AimCanvas>(true);
        ASSERT_TRUE(aim && aim->aimReticle && aim->scopeUI);
        EXPECT_TRUE(aim->Owner()->FindInChildren<ui::Canvas>(true));
    });
}

}  // namespace
}  // namespace game
