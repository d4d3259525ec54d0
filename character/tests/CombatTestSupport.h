#pragma once

#include <character/CharacterController.h>
#include <character/CharacterTypes.h>

#include "KitTestSupport.h"

#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Physics.h>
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

    /// A copy of the kit's humanoid template standing at `at`, with hit colliders on its head
    /// (a sphere) and chest and hips (boxes) on `kBodyPartLayer`.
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
            bone->SetLayer(kBodyPartLayer);
            return bone;
        };
        part("Hips/Spine/Chest/Neck/Head")->AddComponent<engine::SphereCollider>()->SetRadius(0.12f);
        part("Hips/Spine/Chest")->AddComponent<engine::BoxCollider>()->SetSize({0.4f, 0.35f, 0.25f});
        part("Hips")->AddComponent<engine::BoxCollider>()->SetSize({0.35f, 0.3f, 0.25f});
        return body;
    }
};

}  // namespace kittest
