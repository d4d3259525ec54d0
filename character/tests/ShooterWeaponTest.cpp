#include <character/DamageReceiver.h>
#include <character/HealthController.h>
#include <character/Projectile.h>
#include <character/ShooterWeapon.h>

#include "CombatTestSupport.h"

#include <engine/content/CheckContent.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using engine::Ref;
using engine::SceneObject;

namespace {

// A gun from content, held by a plain shooter object at `at`.
Ref<kit::ShooterWeapon> Gun(std::string_view templatePath, const Ref<SceneObject>& holder) {
    const Ref<SceneObject> original = engine::Builtin::Load<SceneObject>(std::string(templatePath));
    EXPECT_TRUE(original) << templatePath;
    if (!original) return {};
    const Ref<SceneObject> gun = engine::Clone(original, holder);
    return gun->Get<kit::ShooterWeapon>();
}

struct Counts {
    int shots = 0;
    int clicks = 0;
    int finished = 0;
};

}  // namespace

// Calling shoot every frame with the trigger held fires at the gun's rate of fire: a shot before
// the next shot time is refused. An emptied clip clicks and says so once.
TEST(ShooterWeapon, FiresAtItsRateOfFireAndClicksOnAnEmptyClip) {
    kittest::CombatLevel level;
    kittest::LogCapture log;
    const Ref<SceneObject> shooter = SceneObject::Create("Shooter");
    shooter->GetTransform().SetPosition({-15, 1.5f, -18});

    struct Case {
        std::string_view gun;
        int loaded;
        int frames;
        int shots;   // what fires in those frames at 60 frames per second
        int clicks;  // trigger calls that found the clip empty (at the same rate)
    };
    const Case cases[] = {
        {"Templates/Weapons/Pistol", 12, 60, 4, 0},        // one shot per 0.25 s
        {"Templates/Weapons/AssaultRifle", 30, 60, 10, 0},  // one shot per 0.1 s
        {"Templates/Weapons/AssaultRifle", 3, 60, 3, 7},    // 3 rounds, then clicks at the same rate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.gun) + " loaded " + std::to_string(c.loaded));
        const Ref<kit::ShooterWeapon> gun = Gun(c.gun, shooter);
        ASSERT_TRUE(gun);
        gun->loadedRounds = c.loaded;
        Counts counts;
        gun->shotFired.AddListener([&counts](glm::vec3) { ++counts.shots; });
        gun->emptyClip.AddListener([&counts] { ++counts.clicks; });
        gun->ammoFinished.AddListener([&counts] { ++counts.finished; });
        EXPECT_EQ(gun->shotFired.ListenerCount(), 1U);
        EXPECT_EQ(gun->ammoFinished.ListenerCount(), 1U);
        int accepted = 0;
        for (int frame = 0; frame < c.frames; ++frame) {
            if (gun->Shoot({-15, 1.5f, 0}, shooter)) ++accepted;
            kittest::Frames(level.client, 1);
        }
        EXPECT_EQ(counts.shots, c.shots);
        EXPECT_EQ(accepted, c.shots);
        EXPECT_EQ(counts.clicks, c.clicks);
        EXPECT_EQ(gun->loadedRounds, c.loaded - c.shots);
        EXPECT_EQ(counts.finished, c.loaded == c.shots ? 1 : 0);
        engine::Destroy(gun->Owner());
        kittest::Frames(level.client, 1);
    }

    // Infinite ammunition never empties the clip; rounds added never overfill it.
    const Ref<kit::ShooterWeapon> rifle = Gun("Templates/Weapons/AssaultRifle", shooter);
    rifle->infiniteAmmo = true;
    rifle->loadedRounds = 1;
    for (int frame = 0; frame < 30; ++frame) {
        static_cast<void>(rifle->Shoot({-15, 1.5f, 0}, shooter));
        kittest::Frames(level.client, 1);
    }
    EXPECT_EQ(rifle->loadedRounds, 1);
    rifle->infiniteAmmo = false;
    EXPECT_EQ(rifle->AddAmmo(100), 29);
    EXPECT_TRUE(rifle->ClipFull());
    rifle->UseAmmo(40);
    EXPECT_EQ(rifle->loadedRounds, 0);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
}

// Rays from the pistol reach a character's head and chest receivers; the records name the
// sender and the body part, with the head typed apart, and damage falls with distance.
TEST(ShooterWeapon, HitScanRoundsHitHeadAndBodyReceiversWithTheirDamageTypes) {
    kittest::CombatLevel level;
    kittest::LogCapture log;
    const Ref<kit::CharacterController> target = level.Character("Target", {-15, 0, -10});
    level.Run(0.3);
    ASSERT_TRUE(target->grounded);
    const Ref<SceneObject> shooter = SceneObject::Create("Shooter");
    const Ref<kit::ShooterWeapon> pistol = Gun("Templates/Weapons/Pistol", shooter);
    ASSERT_TRUE(pistol);
    std::vector<kit::Damage> seen;
    target->damageReceived.AddListener([&seen](const kit::Damage& d) { seen.push_back(d); });
    std::vector<kit::Damage> dealt;
    pistol->damageDealt.AddListener([&dealt](const kit::Damage& d) { dealt.push_back(d); });
    const Ref<SceneObject> head = target->GetTransform().FindChild("Hips/Spine/Chest/Neck/Head");
    const Ref<SceneObject> chest = target->GetTransform().FindChild("Hips/Spine/Chest");

    struct Case {
        glm::vec3 muzzle;  // aiming at the part's centre
        Ref<SceneObject> part;
        std::string_view type;
        int damage;        // 25 up to 10 m, falling to 18 at 40 m
        glm::vec3 hitPoint;
    };
    const Case cases[] = {
        {{-15, 1.55f, -18}, head, "projectileHeadshot", 25, {-15, 1.55f, -10.12f}},
        {{-15, 1.25f, -18}, chest, "projectile", 25, {-15, 1.25f, -10.125f}},
        {{9.8f, 1.25f, -10}, chest, "projectile", 22, {-14.8f, 1.25f, -10}},  // 24.6 m: halfway down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " from x " + std::to_string(c.muzzle.x));
        seen.clear();
        target->ResetHealth();
        shooter->GetTransform().SetPosition(c.muzzle - glm::vec3(0, 0.05f, 0.2f));
        level.Run(0.3);
        ASSERT_TRUE(pistol->Shoot(c.part->GetTransform().Position(), shooter));
        ASSERT_EQ(seen.size(), 1U);
        EXPECT_EQ(seen[0].damageType, c.type);
        EXPECT_EQ(seen[0].receiver, c.part);
        EXPECT_EQ(seen[0].sender, shooter);
        EXPECT_EQ(seen[0].damageValue, c.damage);
        EXPECT_NEAR(glm::length(seen[0].hitPosition - c.hitPoint), 0.0f, 0.02f);
        EXPECT_FLOAT_EQ(target->currentHealth, 100.0f - static_cast<float>(c.damage));
        ASSERT_FALSE(dealt.empty());
        EXPECT_EQ(dealt.back().damageType, c.type);
    }

    // A round passes what carries an ignored tag, and what is off its layers; a round aimed
    // over the head hits nothing.
    constexpr engine::LayerMask kAllButCapsules{~(1u << 2)};
    struct Miss {
        std::string_view why;
        std::vector<std::string> ignoreTags;
        engine::LayerMask layers;
        float aimHeight;
    };
    const Miss misses[] = {
        {"ignored tag", {"Player"}, kAllButCapsules, 1.25f},
        {"off its layers", {}, engine::LayerMask{kAllButCapsules.bits & ~(1u << kittest::kBodyPartLayer)}, 1.25f},
        {"over the head", {}, kAllButCapsules, 2.2f},
    };
    target->Owner()->SetTag("Player");
    for (const Miss& m : misses) {
        SCOPED_TRACE(m.why);
        seen.clear();
        target->ResetHealth();
        pistol->ignoreTags = m.ignoreTags;
        pistol->hitLayer = m.layers;
        shooter->GetTransform().SetPosition({-15, m.aimHeight - 0.05f, -18.2f});
        level.Run(0.3);
        ASSERT_TRUE(pistol->Shoot({-15, m.aimHeight, -10}, shooter));
        EXPECT_TRUE(seen.empty());
        EXPECT_FLOAT_EQ(target->currentHealth, 100.0f);
    }
    // Tags a holder adds for one shot pass through for that shot only.
    pistol->ignoreTags.clear();
    pistol->hitLayer = kAllButCapsules;
    shooter->GetTransform().SetPosition({-15, 1.2f, -18.2f});
    level.Run(0.3);
    const std::vector<std::string> holderTags{"Player"};
    ASSERT_TRUE(pistol->Shoot({-15, 1.25f, -10}, shooter, holderTags));
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(pistol->ignoreTags.empty());
    level.Run(0.3);
    ASSERT_TRUE(pistol->Shoot({-15, 1.25f, -10}, shooter));
    EXPECT_EQ(seen.size(), 1U);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
}

// A projectile round flies over several fixed steps, hits the chest it was aimed at from its
// sender, and is gone; one fired at a wall stops there and hurts nobody behind it.
TEST(ShooterWeapon, ProjectileRoundsFlyAndHit) {
    kittest::CombatLevel level;
    kittest::LogCapture log;
    const Ref<kit::CharacterController> target = level.Character("Target", {-15, 0, -10});
    const Ref<kit::CharacterController> behindWall = level.Character("BehindWall", {-5, 0, 3});
    level.Run(0.3);
    const Ref<SceneObject> shooter = SceneObject::Create("Shooter");
    const Ref<kit::ShooterWeapon> gun = Gun("Templates/Weapons/Pistol", shooter);
    gun->shotMode = kit::ShotMode::Projectile;
    gun->projectile = engine::Builtin::Load<SceneObject>("Templates/Weapons/Bullet");
    ASSERT_TRUE(gun->projectile);
    gun->projectileSpeed = 20.0f;
    gun->minDamage = gun->maxDamage = 30;
    gun->damageByDistance = false;
    std::vector<kit::Damage> seen;
    target->damageReceived.AddListener([&seen](const kit::Damage& d) { seen.push_back(d); });
    std::vector<kit::Damage> dealt;
    gun->damageDealt.AddListener([&dealt](const kit::Damage& d) { dealt.push_back(d); });

    shooter->GetTransform().SetPosition({-15, 1.2f, -20.2f});  // muzzle 10 m before the chest
    level.Run(0.1);
    ASSERT_TRUE(gun->Shoot({-15, 1.25f, -10}, shooter));
    const Ref<kit::Projectile> round = engine::FindObjectOfType<kit::Projectile>();
    ASSERT_TRUE(round);
    EXPECT_EQ(round->sender, shooter);
    EXPECT_NEAR(round->launch.speed, 20.0f, 1e-4f);
    kittest::Frames(level.client, 6);  // 0.1 s: 2 m on its way
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(round);
    EXPECT_GT(round->GetTransform().Position().z, -19.0f);
    EXPECT_LT(round->GetTransform().Position().z, -17.0f);
    level.Run(0.6);
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].damageType, "projectile");
    EXPECT_EQ(seen[0].sender, shooter);
    EXPECT_EQ(seen[0].receiver, target->GetTransform().FindChild("Hips/Spine/Chest"));
    EXPECT_EQ(seen[0].damageValue, 30);
    EXPECT_FLOAT_EQ(target->currentHealth, 70.0f);
    EXPECT_EQ(dealt.size(), 1U);
    EXPECT_FALSE(round);  // destroyed on the hit

    // Through the inner wall (z = 0) at a character standing behind it.
    shooter->GetTransform().SetPosition({-5, 1.2f, -6.2f});
    level.Run(0.1);
    ASSERT_TRUE(gun->Shoot({-5, 1.25f, 3}, shooter));
    level.Run(1.0);
    EXPECT_FLOAT_EQ(behindWall->currentHealth, 100.0f);
    EXPECT_FALSE(engine::FindObjectOfType<kit::Projectile>());
    EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
}

// The weapon templates read strictly with the kit's types registered.
TEST(WeaponTemplates, PassTheContentCheck) {
    kit::RegisterCharacterTypes();
    const engine::ContentCheckReport report = engine::CheckContent(std::string(SF_SOURCE_DIR) + "/content");
    EXPECT_GT(report.files, 0U);
    for (const engine::ContentError& problem : report.errors) {
        EXPECT_EQ(problem.file.find("Templates/Weapons"), std::string::npos) << problem.Text();
    }
}

// Gun values out of range from content are brought into range, each with a logged error.
TEST(ShooterWeapon, BadContentValuesAreFixedWithAClearError) {
    kittest::CombatLevel level;
    struct Case {
        std::string_view field;
        void (*spoil)(kit::ShooterWeapon&);
        bool (*fixed)(const kit::ShooterWeapon&);
    };
    const Case cases[] = {
        {"clipSize", [](kit::ShooterWeapon& w) { w.clipSize = 0; w.loadedRounds = 0; }, [](const kit::ShooterWeapon& w) { return w.clipSize == 1; }},
        {"loadedRounds", [](kit::ShooterWeapon& w) { w.loadedRounds = 99; },
         [](const kit::ShooterWeapon& w) { return w.loadedRounds == w.clipSize; }},
        {"shotFrequency", [](kit::ShooterWeapon& w) { w.shotFrequency = -1.0f; },
         [](const kit::ShooterWeapon& w) { return w.shotFrequency == 0.0f; }},
        {"reloadTime", [](kit::ShooterWeapon& w) { w.reloadTime = std::nanf(""); },
         [](const kit::ShooterWeapon& w) { return w.reloadTime == 0.0f; }},
        {"projectilesPerShot", [](kit::ShooterWeapon& w) { w.projectilesPerShot = 0; },
         [](const kit::ShooterWeapon& w) { return w.projectilesPerShot == 1; }},
        {"dispersion", [](kit::ShooterWeapon& w) { w.dispersion = 200.0f; },
         [](const kit::ShooterWeapon& w) { return w.dispersion == 45.0f; }},
        {"minDamage", [](kit::ShooterWeapon& w) { w.minDamage = -5; }, [](const kit::ShooterWeapon& w) { return w.minDamage == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        kittest::LogCapture log;
        const Ref<SceneObject> object = SceneObject::Create("Gun");
        const Ref<kit::ShooterWeapon> gun = object->AddComponent<kit::ShooterWeapon>();
        c.spoil(*gun);
        gun->OnFieldsRead();
        EXPECT_TRUE(c.fixed(*gun));
        ASSERT_EQ(log.lines.size(), 1U);
        EXPECT_NE(log.lines[0].text.find(std::string("Gun: ") + std::string(c.field)), std::string::npos) << log.lines[0].text;
        engine::DestroyNow(object);
    }
}

// Several rounds per shot spread within the gun's dispersion cone around the aim line; with no
// dispersion they all meet the aim point.
TEST(ShooterWeapon, RoundsSpreadWithinTheDispersionCone) {
    kittest::CombatLevel level;
    const Ref<SceneObject> board = SceneObject::Create("Board");
    board->GetTransform().SetPosition({-15, 1.5f, -8});
    board->AddComponent<engine::BoxCollider>()->SetSize({6, 3, 0.2f});
    const Ref<kit::BasicHealthController> boardHealth = board->AddComponent<kit::BasicHealthController>();
    boardHealth->maxHealth = 100000;
    boardHealth->ResetHealth();
    const Ref<SceneObject> shooter = SceneObject::Create("Shooter");
    shooter->GetTransform().SetPosition({-15, 1.45f, -18.2f});  // muzzle at (-15, 1.5, -18), 9.9 m off
    const Ref<kit::ShooterWeapon> gun = Gun("Templates/Weapons/Pistol", shooter);
    gun->projectilesPerShot = 8;
    gun->infiniteAmmo = true;
    level.Run(0.1);
    std::vector<glm::vec3> points;
    gun->damageDealt.AddListener([&points](const kit::Damage& d) { points.push_back(d.hitPosition); });
    const glm::vec3 aim{-15, 1.5f, -8.1f};
    for (const float degrees : {0.0f, 4.0f}) {
        SCOPED_TRACE(degrees);
        points.clear();
        gun->dispersion = degrees;
        level.Run(0.3);
        ASSERT_TRUE(gun->Shoot(aim, shooter));
        ASSERT_EQ(points.size(), 8U);
        EXPECT_FALSE(boardHealth->IsDead());
        float widest = 0.0f;
        for (const glm::vec3& p : points) widest = std::max(widest, glm::length(p - aim));
        const float cone = 9.9f * std::tan(glm::radians(degrees));
        EXPECT_LE(widest, cone * 1.01f + 0.01f);
        if (degrees > 0.0f) {
            EXPECT_GT(widest, cone * 0.1f);  // spread out, not all on the line
        }
    }
}
