#include <game/GameTypes.h>
#include <game/multiplayer/Generics/ForcefieldImpact.h>
#include <game/multiplayer/Generics/ParticleCollisionFX.h>
#include <game/multiplayer/UI/DeathCamera.h>

#include <character/CharacterController.h>
#include <character/CharacterTypes.h>
#include <character/ThirdPersonCamera.h>

#include <base/Log.h>
#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/physics/Collider.h>
#include <engine/platform/InputSystem.h>
#include <engine/render/ParticleSystem.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::Ref;
using engine::SceneObject;

namespace {

void Frames(engine::Client& client, int frames) {
    for (int i = 0; i < frames; ++i) client.Advance(1.0 / 60.0);
}

/// A scene with the third-person camera, four characters ("C0".."C3", in creation order) and a
/// death camera with its visual and its buttons "Prev" and "Next".
struct Spectating {
    Spectating() {
        kit::RegisterCharacterTypes();
        game::RegisterGameTypes();
        engine::SetContentRoot(std::string(SF_SOURCE_DIR) + "/content");
        const Ref<SceneObject> original = engine::Builtin::Load<SceneObject>("Templates/Camera/ThirdPersonCamera");
        EXPECT_TRUE(original);
        camera = engine::Clone(original)->Get<kit::ThirdPersonCamera>();
        for (int i = 0; i < 4; ++i) {
            const Ref<SceneObject> o = SceneObject::Create("C" + std::to_string(i));
            o->GetTransform().SetPosition({static_cast<float>(i) * 3.0f, 0.0f, 0.0f});
            characters.push_back(o->AddComponent<kit::CharacterController>());
        }
        camera->SetMainTarget(characters[0]->Owner());
        visual->SetActive(true);
        const Ref<SceneObject> holder = SceneObject::Create("DeathCamera");
        holder->SetActive(false);
        deathCamera = holder->AddComponent<game::DeathCamera>();
        deathCamera->deathVisual = visual;
        deathCamera->keyToSwitchPrevious = "Prev";
        deathCamera->keyToSwitchNext = "Next";
        holder->SetActive(true);
        deathCamera->OnTargetChange.AddListener([this](Ref<SceneObject> o) { changes.push_back(o ? o->Name() : "?"); });
        Frames(client, 2);
    }

    [[nodiscard]] std::string Followed() const {
        return camera->target ? camera->target->Name() : std::string("none");
    }
    void Release(const std::string& button) {
        engine::Input::Current().SetButton(button, true);
        Frames(client, 1);
        engine::Input::Current().SetButton(button, false);
        Frames(client, 1);
    }

    engine::Client client;
    Ref<kit::ThirdPersonCamera> camera;
    std::vector<Ref<kit::CharacterController>> characters;
    Ref<SceneObject> visual = SceneObject::Create("DeathVisual");
    Ref<game::DeathCamera> deathCamera;
    std::vector<std::string> changes;
};

}  // namespace

// Stepping wraps at both ends, follows with a locked camera, and the followed character's death
// moves the camera on at once; a non-character leaves the target as it is.
TEST(DeathCamera, StepsThroughTheCharactersWrapsAndMovesOnWhenTheTargetDies) {
    Spectating s;
    EXPECT_EQ(game::DeathCamera::instance, s.deathCamera);
    EXPECT_FALSE(s.visual->IsActiveSelf()) << "hidden on wake";
    EXPECT_EQ(s.deathCamera->TargetIndex(), 0);

    for (const char* expected : {"C1", "C2", "C3", "C0"}) {
        s.deathCamera->SelectNextTarget();
        EXPECT_EQ(s.Followed(), expected);
    }
    EXPECT_EQ(s.deathCamera->TargetIndex(), 0);
    EXPECT_TRUE(s.camera->lockCamera);
    EXPECT_EQ(s.camera->mainTarget, s.characters[0]->Owner()) << "the player's own character stays the main target";
    s.deathCamera->SelectPreviousTarget();
    EXPECT_EQ(s.Followed(), "C3");
    EXPECT_EQ(s.deathCamera->currentTarget, s.characters[3]);
    EXPECT_EQ(s.changes, (std::vector<std::string>{"C1", "C2", "C3", "C0", "C3"}));

    // Not a character: false, nothing changes.
    const Ref<SceneObject> crate = SceneObject::Create("Crate");
    EXPECT_FALSE(s.deathCamera->SwitchCameraTarget(crate));
    EXPECT_FALSE(s.deathCamera->SwitchCameraTarget({}));
    EXPECT_EQ(s.Followed(), "C3");
    EXPECT_EQ(s.deathCamera->currentTarget, s.characters[3]);
    EXPECT_EQ(s.changes.size(), 5u);

    // The followed character dies: the next one at once; a character no longer followed
    // dying moves nothing.
    s.characters[3]->ChangeHealth(0);
    EXPECT_EQ(s.Followed(), "C0");
    s.characters[2]->ChangeHealth(0);
    EXPECT_EQ(s.Followed(), "C0");
    EXPECT_EQ(s.changes.size(), 6u);
}

// The buttons step only while switching is enabled; the visual and the events follow the
// switch, and `Exit` ends it.
TEST(DeathCamera, ButtonsStepOnlyWhileSwitchingIsEnabled) {
    Spectating s;
    std::vector<std::string> events;
    s.deathCamera->OnEnableSwitching.AddListener([&] { events.push_back("enable"); });
    s.deathCamera->OnDisableSwitching.AddListener([&] { events.push_back("disable"); });
    s.deathCamera->OnExit.AddListener([&] { events.push_back("exit"); });

    s.Release("Next");
    EXPECT_EQ(s.Followed(), "C0") << "switching is off";
    s.deathCamera->EnableSwitching(true);
    EXPECT_TRUE(s.visual->IsActiveSelf());
    s.Release("Next");
    EXPECT_EQ(s.Followed(), "C1");
    s.Release("Prev");
    s.Release("Prev");
    EXPECT_EQ(s.Followed(), "C3");
    s.deathCamera->Exit();
    EXPECT_FALSE(s.visual->IsActiveSelf());
    EXPECT_FALSE(s.deathCamera->CanSwitch());
    s.Release("Next");
    EXPECT_EQ(s.Followed(), "C3");
    EXPECT_EQ(events, (std::vector<std::string>{"enable", "disable", "exit"}));
}

// With no character in the scene stepping changes nothing and ends.
TEST(DeathCamera, StepsThroughAnEmptySceneWithoutEnd) {
    engine::Client client;
    game::RegisterGameTypes();
    const Ref<game::DeathCamera> deathCamera = SceneObject::Create("DeathCamera")->AddComponent<game::DeathCamera>();
    Frames(client, 1);
    deathCamera->SelectNextTarget();
    deathCamera->SelectPreviousTarget();
    EXPECT_FALSE(deathCamera->currentTarget);
    EXPECT_EQ(deathCamera->TargetIndex(), 0);
}

// Particles striking a force field leave an effect on its surface, turned along the normal,
// that goes after its life time, and the field hears where it was hit; without a template the
// hit is logged and nothing is placed.
TEST(ParticleCollisionFX, PlacesAnEffectWhereParticlesHitAndTellsTheField) {
    struct Case {
        const char* name;
        bool withTemplate;
    };
    for (const Case c : {Case{"with a template", true}, Case{"without a template", false}}) {
        SCOPED_TRACE(c.name);
        engine::Client client;
        base::LogCapture log;
        const Ref<SceneObject> field = SceneObject::Create("Field");
        field->AddComponent<engine::BoxCollider>()->SetSize({10, 1, 10});  // top at y = 0.5
        const Ref<game::ForcefieldImpact> impact = field->AddComponent<game::ForcefieldImpact>();
        const Ref<SceneObject> spark = SceneObject::Create("Spark");
        spark->SetActive(false);
        const Ref<SceneObject> nozzle = SceneObject::Create("Nozzle");
        nozzle->GetTransform().SetPosition({1.0f, 2.1f, 2.0f});
        nozzle->GetTransform().SetEulerAngles({90, 0, 0});  // forward is down
        const Ref<engine::ParticleSystem> spray = nozzle->AddComponent<engine::ParticleSystem>();
        spray->Stop();
        spray->coneAngle = 0.0f;
        spray->startSpeed = 3.0f;
        spray->collision = true;
        const Ref<game::ParticleCollisionFX> fx = nozzle->AddComponent<game::ParticleCollisionFX>();
        EXPECT_EQ(fx->primaryFX, spray);
        if (c.withTemplate) fx->collisionFXPrefab = spark;
        fx->lifeTime = 1.0f;
        client.Advance(0.125);  // the field joins the world
        spray->Emit(1);
        for (int i = 0; i < 5; ++i) client.Advance(0.125);

        std::vector<Ref<SceneObject>> placed;
        for (const Ref<SceneObject>& o : engine::AllObjects(true)) {
            if (o->Name().starts_with("Spark") && o != spark) placed.push_back(o);
        }
        if (!c.withTemplate) {
            EXPECT_TRUE(log.Contains("PARTICLE COLLISION FX OnParticleCollsiion: missing Collision FX Prefab!"));
            EXPECT_TRUE(placed.empty());
            EXPECT_EQ(impact->ImpactCount(), 0);
            continue;
        }
        ASSERT_EQ(placed.size(), 1u);
        const glm::vec3 at = placed[0]->GetTransform().Position();
        EXPECT_NEAR(at.x, 1.0f, 1e-3f);
        EXPECT_NEAR(at.y, 0.5f, 1e-3f);
        EXPECT_NEAR(at.z, 2.0f, 1e-3f);
        EXPECT_NEAR(placed[0]->GetTransform().Forward().y, 1.0f, 1e-3f) << "looks along the normal";
        EXPECT_EQ(impact->ImpactCount(), 1);
        EXPECT_NEAR(impact->LastPoint().y, 0.5f, 1e-3f);
        EXPECT_NEAR(impact->LastNormal().y, 1.0f, 1e-4f);
        for (int i = 0; i < 12; ++i) client.Advance(0.125);
        EXPECT_FALSE(placed[0]) << "gone after its life time";
    }
}
