#pragma once

#include <character/CharacterController.h>
#include <character/CharacterTypes.h>
#include <character/ItemManager.h>
#include <character/MeleeManager.h>
#include <character/ShooterManager.h>
#include <character/ShooterMeleeInput.h>

#include "KitTestSupport.h"

#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Physics.h>
#include <engine/platform/InputSystem.h>
#include <engine/render/Mesh.h>

#include <gtest/gtest.h>

#include <string>

namespace kittest {

/// Body-part colliders of combat targets sit on this layer, kept out of the bodies' own casts.
constexpr int kBodyPartLayer = 9;

/// The level floor (40 m square, top at y = 0, a wall across x -10..10 at z = 0) on a client
/// with the kit's types registered; combat runs in the west lane (x = -15).
struct CombatLevel {
    CombatLevel() {
        kit::RegisterCharacterTypes();
        engine::SetContentRoot(std::string(SF_SOURCE_DIR) + "/content");
        floor = engine::SceneObject::Create("Level");
        const engine::Ref<engine::MeshAsset> mesh = engine::Builtin::Load<engine::MeshAsset>("Meshes/LevelFloor");
        EXPECT_TRUE(mesh);
        floor->AddComponent<engine::MeshCollider>()->SetMesh(mesh);
    }
    engine::Client client;
    engine::Ref<engine::SceneObject> floor;

    void Run(double seconds) { Frames(client, static_cast<int>(std::lround(seconds * 60))); }

    /// A copy of the kit's humanoid template standing at `at`; the template's hit colliders on
    /// its head (a sphere), chest and hips (boxes) and limbs lie on `kBodyPartLayer`.
    engine::Ref<kit::CharacterController> Character(const std::string& name, glm::vec3 at) {
        const engine::Ref<engine::SceneObject> original =
            engine::Builtin::Load<engine::SceneObject>("Templates/Character/HumanoidCharacter");
        EXPECT_TRUE(original);
        if (!original) return {};
        const engine::Ref<engine::SceneObject> copy = engine::Clone(original, at, glm::quat(1, 0, 0, 0));
        copy->SetName(name);
        const engine::Ref<kit::CharacterController> body = copy->Get<kit::CharacterController>();
        body->groundMask.bits &= ~(1u << kBodyPartLayer);
        const auto part = [&](std::string_view path) {
            const engine::Ref<engine::SceneObject> bone = copy->GetTransform().FindChild(path);
            EXPECT_TRUE(bone) << path;
            if (bone) {
                EXPECT_EQ(bone->Layer(), kBodyPartLayer) << path;
            }
            return bone ? bone : copy;
        };
        EXPECT_TRUE(part("Hips/Spine/Chest/Neck/Head")->Get<engine::SphereCollider>());
        EXPECT_TRUE(part("Hips/Spine/Chest")->Get<engine::BoxCollider>());
        EXPECT_TRUE(part("Hips")->Get<engine::BoxCollider>());
        return body;
    }

    /// A character that fights: the humanoid with a shooter manager, a melee manager and the
    /// shooter-and-melee input in place of its plain input, facing +z.
    struct Soldier {
        engine::Ref<kit::CharacterController> body;
        engine::Ref<kit::ShooterManager> shooter;
        engine::Ref<kit::MeleeManager> melee;
        engine::Ref<kit::ShooterMeleeInput> input;
        engine::Ref<kit::ItemManager> items;

        /// A gun from content, held under the right hand and put in the right hand.
        engine::Ref<kit::ShooterWeapon> EquipGun(std::string_view templatePath) {
            const engine::Ref<engine::SceneObject> original = engine::Builtin::Load<engine::SceneObject>(std::string(templatePath));
            EXPECT_TRUE(original) << templatePath;
            if (!original) return {};
            const engine::Ref<engine::SceneObject> hand =
                body->GetTransform().FindChild("Hips/Spine/Chest/RightShoulder/RightUpperArm/RightLowerArm/RightHand");
            EXPECT_TRUE(hand);
            const engine::Ref<engine::SceneObject> gun = engine::Clone(original, hand);
            shooter->SetRightWeapon(gun);
            return gun->Get<kit::ShooterWeapon>();
        }
        /// Spare rounds carried as ammo items.
        void CarryAmmo(int ammoId, int rounds) {
            EXPECT_TRUE(items->AddItem(kit::ItemReference{ammoId, "", rounds, {}, 0, false, false}));
        }
    };

    Soldier MakeSoldier(const std::string& name, glm::vec3 at) {
        Soldier s;
        s.body = Character(name, at);
        const engine::Ref<engine::SceneObject> object = s.body->Owner();
        engine::DestroyNow(object->Get<kit::ThirdPersonInput>());
        s.shooter = object->AddComponent<kit::ShooterManager>();
        s.melee = object->AddComponent<kit::MeleeManager>();
        s.input = object->AddComponent<kit::ShooterMeleeInput>();
        s.items = object->Get<kit::ItemManager>();
        EXPECT_EQ(s.input->controller, s.body);
        EXPECT_EQ(s.shooter->itemManager, s.items);
        return s;
    }
};

}  // namespace kittest
