// Weapon skins on the shipped weapon models: a skin is the skin's model (the gun's mesh in the
// skin's material set) in place of the default model, chosen by the weapon's number in a
// player's "WeaponSkinData"; the pump-action gun's grip follows the model shown.
#include "../../tests/ShippedCatalogue.h"

#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/GameDataAsset.h>
#include <game/economy/ClothSelection/WaponSkinManagerForBucky.h>

#include <base/Log.h>
#include <character/CharacterTypes.h>
#include <engine/content/Builtin.h>
#include <engine/render/RenderComponents.h>

#include <gtest/gtest.h>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

/// The models shown under the weapon, by the name of the material set they draw with.
std::vector<std::string> ShownMaterials(const Ref<SceneObject>& weapon) {
    std::vector<std::string> shown;
    for (const auto& r : weapon->FindAllInChildren<engine::Renderer>()) {
        const auto& set = r->SharedMaterials();
        shown.push_back(set.empty() || !set.front() ? "default" : set.front()->Name());
    }
    return shown;
}

TEST(WeaponSkinManager, SkinDataSwitchesMaterialSetsByWeaponNumber) {
    RunWithShippedCatalogue([](engine::Client&) {
        const Ref<SceneObject> gun = engine::Clone(engine::Builtin::Load<SceneObject>("Weapons/Preview/M416"));
        ASSERT_TRUE(gun);
        const Ref<WeaponSkinManager> skins = gun->Get<WeaponSkinManager>();
        ASSERT_TRUE(skins && skins->defultSkinObject);
        EXPECT_EQ(ShownMaterials(gun), std::vector<std::string>{"default"});

        struct Step {
            const char* what;
            base::Json data;
            std::vector<std::string> shown;
        };
        const Step steps[] = {
            {"the M416's number names its skin", {{"1", "M416_Skin_0"}, {"3", ""}}, {"M416_Skin_0"}},
            {"the same skin again keeps one copy", {{"1", "M416_Skin_0"}}, {"M416_Skin_0"}},
            {"another skin replaces it", {{"1", "M416_Skin_1"}}, {"M416_Skin_1"}},
            {"a table without this weapon changes nothing", {{"2", "AKM_Skin_0"}}, {"M416_Skin_1"}},
            {"the weapon's name is not its key", {{"M416", "M416_Skin_0"}}, {"M416_Skin_1"}},
            {"the empty id is the default skin", {{"1", ""}}, {"default"}},
            {"an unknown skin shows the default model", {{"1", "M416_Skin_9"}}, {"default"}},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            skins->setSkinData(s.data);
            EXPECT_EQ(ShownMaterials(gun), s.shown);
            EXPECT_EQ(skins->defultSkinObject->IsActiveSelf(), s.shown.front() == "default");
            EXPECT_EQ(static_cast<bool>(skins->currentSkinObject), s.shown.front() != "default");
        }
        base::LogCapture log;
        skins->setSkinData(base::Json());
        EXPECT_TRUE(log.Contains("Key not found---------------> M416 data : ", base::LogLevel::Log));
        skins->setSkin("M416_Skin_0");
        ASSERT_TRUE(skins->currentSkinObject);
        EXPECT_EQ(skins->currentSkinObject->GetTransform().Parent(), skins->defultSkinObject->GetTransform().Parent());
        EXPECT_EQ(skins->currentSkinObject->GetTransform().Position(), skins->defultSkinObject->GetTransform().Position());
        engine::DestroyNow(gun);
    });
}

TEST(WeaponSkinManager, ThePumpGunGripsTheDefaultModelWhenASkinCarriesNoGrip) {
    RunWithShippedCatalogue([](engine::Client& client) {
        const Ref<SceneObject> gun = engine::Clone(engine::Builtin::Load<SceneObject>("Weapons/Items/Bucky"));
        ASSERT_TRUE(gun);
        const Ref<WaponSkinManagerForBucky> skins = gun->Get<WaponSkinManagerForBucky>();
        ASSERT_TRUE(skins);
        client.Advance(0.02);
        ASSERT_TRUE(skins->shooterWeapon) << "found on the gun when it starts";
        EXPECT_EQ(skins->leftHandIKTarget, skins->defultSkinObject);

        // A model of its own with "PUMP/leftHandIK" and an animator takes the grip.
        const Ref<SceneObject> model = SceneObject::Create("PumpModel");
        (void)model->AddComponent<engine::Animator>();
        const Ref<SceneObject> grip = SceneObject::Create("leftHandIK", SceneObject::Create("PUMP", model));
        skins->leftHandIKOffset = {0.1f, 0.0f, 0.0f};
        skins->SetCurentHandIk(model);
        EXPECT_EQ(skins->leftHandIKTarget, grip);
        EXPECT_EQ(skins->currentPumpAnimator, model->Get<engine::Animator>());
        EXPECT_EQ(skins->leftHandIKOffset, glm::vec3(0.0f));

        // A model without them falls back to the default model as grip.
        skins->SetCurentHandIk(SceneObject::Create("Plain"));
        EXPECT_EQ(skins->leftHandIKTarget, skins->defultSkinObject);
        skins->setSkin("");
        EXPECT_EQ(skins->leftHandIKTarget, skins->defultSkinObject);
        engine::DestroyNow(gun);
        engine::DestroyNow(model);
    });
}

}  // namespace
}  // namespace game::test
