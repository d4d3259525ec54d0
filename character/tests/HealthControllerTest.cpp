/*
 * Follows a hit through the health code: damageStarting gets a record that listeners may change,
 * and only if damage remains on a living, mortal character do damageReceived, healthChanged and,
 * at zero, died follow. Rig writes these events down as text, so a single string comparison checks
 * their order, their values and that nothing extra was raised. Body parts pass hits to the health
 * on the root or to an override target. Recovery and the lifetime of hit effects depend on time,
 * so those tests also advance the client.
 */
#include <character/CharacterController.h>
#include <character/DamageReceiver.h>
#include <character/HealthController.h>
#include <character/HitDamageParticle.h>

#include "KitTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using engine::Ref;
using engine::SceneObject;
using kit::Damage;

namespace {

// A character with a body part two levels down, recording every health event in order.
struct Rig {
    engine::Client client;
    // The declaration order matters from here on: each object is the parent of the next, and the
    // components need their objects, so moving a member up would hand it an empty reference.
    Ref<SceneObject> root = SceneObject::Create("Soldier");
    Ref<SceneObject> spine = SceneObject::Create("Spine", root);
    Ref<SceneObject> head = SceneObject::Create("Head", spine);
    Ref<kit::CharacterController> health = root->AddComponent<kit::CharacterController>();
    Ref<kit::DamageReceiver> headPart = head->AddComponent<kit::DamageReceiver>();
    std::vector<std::string> events;

    // The listeners capture this, so a Rig has to stay where it was built. They are attached after
    // ResetHealth, which keeps the setup out of the events.
    Rig() {
        health->maxHealth = 100;
        health->ResetHealth();
        events.clear();
        // Being the first listener, this one notes the value before a test's own listener changes
        // it; a halved hit of 30 therefore reads "starting 30, received 15".
        health->damageStarting.AddListener([this](Damage& d) { events.push_back("starting " + std::to_string(d.damageValue)); });
        health->damageReceived.AddListener([this](const Damage& d) { events.push_back("received " + std::to_string(d.damageValue)); });
        // The cast keeps the text short: to_string on a float would give "70.000000".
        health->healthChanged.AddListener([this](float h) { events.push_back("changed " + std::to_string(static_cast<int>(h))); });
        health->died.AddListener([this](const Ref<SceneObject>& who) { events.push_back("died " + who->Name()); });
    }
};

// The separator goes in front of every entry but the first, so no trailing comma has to be
// removed.
std::string Join(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v) out += (out.empty() ? "" : ", ") + s;
    return out;
}

}  // namespace

TEST(HealthController, RunsTheDamagePipelineInOrder) {
    struct Case {
        const char* name;
        int startHealth;
        bool immortal;
        std::function<void(Damage&)> starting;  // an extra listener, after the recorder
        std::vector<int> hits;
        const char* expectedEvents;
        float expectedHealth;
    };
    // In the death case 20 falls to 5, then 5 - 15 stops at 0 rather than -10. The third hit still
    // raises damageStarting, but a dead character gets no further events. The negative hit already
    // reads 0 in damageStarting, so it is raised to zero before listeners see it.
    const Case cases[] = {
        {"plain hit", 100, false, nullptr, {30}, "starting 30, received 30, changed 70", 70},
        {"listener reduces by 100 %", 100, false, [](Damage& d) { d.Reduce(100); }, {30}, "starting 30", 100},
        {"listener halves", 100, false, [](Damage& d) { d.Reduce(50); }, {30}, "starting 30, received 15, changed 85", 85},
        {"immortal", 100, true, nullptr, {30}, "starting 30", 100},
        {"zero damage", 100, false, nullptr, {0}, "starting 0", 100},
        {"negative damage reads as zero", 100, false, nullptr, {-20}, "starting 0", 100},
        {"death once, then nothing", 20, false, nullptr, {15, 15, 15},
         "starting 15, received 15, changed 5, starting 15, received 15, changed 0, died Soldier, starting 15", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kittest::LogCapture log;  // the negative case warns
        Rig rig;
        rig.health->ChangeHealth(c.startHealth);
        // Setting the start health can raise events of its own, which don't belong to the hits
        // under test.
        rig.events.clear();
        rig.health->isImmortal = c.immortal;
        // An empty std::function throws when called, so cases without an extra listener must skip
        // this.
        if (c.starting) rig.health->damageStarting.AddListener(c.starting);
        for (int value : c.hits) {
            // A named record, since listeners change it in place while the hit is processed.
            Damage d(value);
            rig.health->TakeDamage(d);
        }
        EXPECT_EQ(Join(rig.events), c.expectedEvents);
        EXPECT_FLOAT_EQ(rig.health->currentHealth, c.expectedHealth);
    }
}

TEST(HealthController, ReentersWithANetworkMarkedRecord) {
    Rig rig;
    // The owner's listener stops the local hit and sends it round as a marked record, the way
    // a networked health applies hits it received.
    rig.health->damageStarting.AddListener([&rig](Damage& d) {
        // Stops the recursion: the inner TakeDamage raises damageStarting again and comes back to
        // this listener.
        if (d.fromNetwork) return;
        // Copied before the value is zeroed, so the marked record still carries the full 40.
        Damage marked = d;
        marked.fromNetwork = true;
        // With nothing left, the outer hit ends after its listeners; otherwise the 40 would be
        // applied twice and leave 20 instead of 60.
        d.damageValue = 0;
        rig.health->TakeDamage(marked);
    });
    std::vector<bool> receivedMarks;
    rig.health->damageReceived.AddListener([&](const Damage& d) { receivedMarks.push_back(d.fromNetwork); });
    Damage hit(40);
    rig.health->TakeDamage(hit);
    EXPECT_EQ(Join(rig.events), "starting 40, starting 40, received 40, changed 60");
    EXPECT_EQ(receivedMarks, std::vector<bool>{true});
    EXPECT_FLOAT_EQ(rig.health->currentHealth, 60);
}

TEST(HealthController, BodyPartForwardsToTheRootNamingItself) {
    Rig rig;
    Ref<SceneObject> seenReceiver;
    rig.health->damageReceived.AddListener([&](const Damage& d) { seenReceiver = d.receiver; });
    Damage d(25);
    d.damageType = "projectileHeadshot";
    rig.headPart->TakeDamage(d);
    EXPECT_FLOAT_EQ(rig.health->currentHealth, 75);
    // The record names the part that was struck, although the health that lost the points is on
    // the root.
    EXPECT_EQ(seenReceiver, rig.head);
    EXPECT_EQ(rig.headPart->Target(), Ref<kit::HealthController>(rig.health));

    // A receiver pointed elsewhere (a hit box set up on another object) forwards there.
    Ref<SceneObject> other = SceneObject::Create("Other");
    Ref<kit::BasicHealthController> otherHealth = other->AddComponent<kit::BasicHealthController>();
    otherHealth->ResetHealth();
    rig.headPart->overrideTarget = other;
    Damage again(10);
    rig.headPart->TakeDamage(again);
    // The override wins over the root above the part: the other health drops from 100 to 90 while
    // the rig keeps its 75.
    EXPECT_FLOAT_EQ(otherHealth->currentHealth, 90);
    EXPECT_FLOAT_EQ(rig.health->currentHealth, 75);

    // A part with nothing to forward to logs and drops the hit.
    kittest::LogCapture log;
    Ref<SceneObject> loose = SceneObject::Create("Loose");
    Damage lost(10);
    loose->AddComponent<kit::DamageReceiver>()->TakeDamage(lost);
    EXPECT_TRUE(log.Contains("no health to forward to"));
}

TEST(HealthController, DeadStaysDeadUntilReset) {
    Rig rig;
    // Reaching zero through ChangeHealth kills just as a hit does, with healthChanged before died.
    rig.health->ChangeHealth(0);
    ASSERT_TRUE(rig.health->IsDead());
    rig.health->ChangeHealth(80);  // a late health update must not resurrect
    rig.health->AddHealth(50);
    EXPECT_TRUE(rig.health->IsDead());
    EXPECT_FLOAT_EQ(rig.health->currentHealth, 0);
    int resets = 0;
    rig.health->healthReset.AddListener([&resets] { ++resets; });
    rig.health->ResetHealth();
    EXPECT_FALSE(rig.health->IsDead());
    EXPECT_FLOAT_EQ(rig.health->currentHealth, 100);
    EXPECT_EQ(resets, 1);
    rig.health->AddHealth(500);
    EXPECT_FLOAT_EQ(rig.health->currentHealth, 100);  // capped
    // The two calls on the dead character left no trace. The last "changed 100" comes from
    // AddHealth(500), which reports even though health was already at its maximum.
    EXPECT_EQ(Join(rig.events), "changed 0, died Soldier, changed 100, changed 100");
}

TEST(HealthController, DamageHistoryIsCappedAndClearedPerLife) {
    Rig rig;
    // Enough health to outlast the loop; with the Rig's 100, the hundredth hit would bring it to
    // zero.
    rig.health->maxHealth = 100000;
    rig.health->ResetHealth();
    for (int i = 0; i < 100; ++i) {
        Damage d(1);
        // The id serves as a sequence number to tell which hits were kept.
        d.reactionId = i;
        rig.health->TakeDamage(d);
    }
    // Asserted rather than expected, because front() and back() on an empty history would be
    // undefined behaviour. The oldest hits are dropped first: with a cap of N, ids 100 - N to 99
    // remain in order.
    ASSERT_EQ(rig.health->DamageHistory().size(), kit::HealthController::kMaxDamageHistory);
    EXPECT_EQ(rig.health->DamageHistory().front().reactionId, 100 - static_cast<int>(kit::HealthController::kMaxDamageHistory));
    EXPECT_EQ(rig.health->DamageHistory().back().reactionId, 99);
    rig.health->ResetHealth();
    EXPECT_TRUE(rig.health->DamageHistory().empty());
}

TEST(HealthController, RecoversAfterTheDelay) {
    Rig rig;
    rig.health->healthRecovery = 30.0f;
    rig.health->healthRecoveryDelay = 1.0f;
    Damage d(50);
    rig.health->TakeDamage(d);
    kittest::Frames(rig.client, 30);  // half a second: still waiting
    EXPECT_FLOAT_EQ(rig.health->currentHealth, 50);
    kittest::Frames(rig.client, 60);  // recovering from one second on
    // Now 90 frames, or 1.5 s, after the hit: recovery must be under way but not finished.
    EXPECT_GT(rig.health->currentHealth, 50);
    EXPECT_LT(rig.health->currentHealth, 100);
    kittest::Frames(rig.client, 180);
    EXPECT_FLOAT_EQ(rig.health->currentHealth, 100);  // and never past the maximum
}

TEST(Damage, ReducesByPercentAndComparesTypesWithoutCase) {
    struct Case {
        int value;
        float percent;
        int expected;
    };
    // 33 less 50 % is 16.5 and becomes 17, so the result is rounded, not cut off. Percentages
    // outside 0 to 100 are held to that range: 150 gives 0 rather than -50, and -10 leaves 100
    // rather than 110.
    constexpr Case cases[] = {{100, 0, 100}, {100, 25, 75}, {33, 50, 17}, {100, 100, 0}, {100, 150, 0}, {100, -10, 100}};
    for (const Case& c : cases) {
        Damage d(c.value);
        d.Reduce(c.percent);
        EXPECT_EQ(d.damageValue, c.expected) << c.value << " less " << c.percent << " %";
    }
    Damage d;
    d.damageType = "Explosion";
    EXPECT_TRUE(d.IsType("explosion"));
    EXPECT_TRUE(d.IsType("Explosion"));
    EXPECT_FALSE(d.IsType("projectile"));
    EXPECT_TRUE(d.hitReaction);  // a hit reacts unless told otherwise
    EXPECT_FLOAT_EQ(d.staminaBlockCost, 5.0f);
    EXPECT_FLOAT_EQ(d.staminaRecoveryDelay, 1.0f);
}

// Every hit with damage leaves the effect where it landed, facing its sender, for its life time;
// an immortal character shows its hits as well, and a switched-off component shows none.
TEST(HitDamageParticle, EachHitLeavesTheEffectWhereItLandedForItsLifeTime) {
    Rig rig;
    const Ref<SceneObject> effect = SceneObject::Create("Blood");
    // Serves as an inactive template; each damaging hit is expected to add a separate object to
    // the scene.
    effect->SetActive(false);
    const Ref<kit::HitDamageParticle> particle = rig.root->AddComponent<kit::HitDamageParticle>();
    particle->effect = effect;
    particle->lifeTime = 0.5f;
    const Ref<SceneObject> shooter = SceneObject::Create("Shooter");
    // Same height as the hit and 10 m along +z, so an effect facing its sender has a forward z
    // close to 1.
    shooter->GetTransform().SetPosition({0, 1.5f, 10});
    // Searches the scene anew on each call, so expired copies drop out of the count. The
    // template's own name matches the prefix too and has to be excluded by identity.
    const auto copies = [&effect] {
        std::vector<Ref<SceneObject>> found;
        for (const Ref<SceneObject>& o : engine::AllObjects(true)) {
            if (o && o != effect && o->Name().starts_with("Blood")) found.push_back(o);
        }
        return found;
    };
    const auto effects = [&copies] { return copies().size(); };
    const auto hit = [&](int value) {
        Damage d;
        d.damageValue = value;
        d.sender = shooter;
        d.hitPosition = {0, 1.5f, 0};
        rig.health->TakeDamage(d);
    };

    hit(10);
    ASSERT_EQ(effects(), 1u);
    const Ref<SceneObject> made = copies().front();
    EXPECT_EQ(made->GetTransform().Position(), glm::vec3(0, 1.5f, 0));
    EXPECT_GT(made->GetTransform().Forward().z, 0.99f) << "it faces the sender";
    hit(0);
    EXPECT_EQ(effects(), 1u) << "a hit without damage shows nothing";
    // An immortal character's hit stops after damageStarting, as the pipeline test shows, so the
    // effect can't depend on damageReceived alone.
    rig.health->isImmortal = true;
    hit(10);
    EXPECT_EQ(effects(), 2u) << "an immortal character shows the hit it takes no damage from";
    particle->SetEnabled(false);
    // No frame has run since the first hit, so both earlier effects still exist and the count
    // stays at 2.
    hit(10);
    EXPECT_EQ(effects(), 2u);
    // 40 steps of 0.02 s make 0.8 s, past the 0.5 s life time.
    for (int i = 0; i < 40; ++i) rig.client.Advance(0.02);
    EXPECT_EQ(effects(), 0u) << "each goes after its life time";
}
