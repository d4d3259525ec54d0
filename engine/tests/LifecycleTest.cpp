/*
 * Checks the order and timing of component hooks as scene objects are created, activated, cloned,
 * destroyed and moved between scenes, along with look-ups, tags, instance ids and transforms.
 * Tests build objects through SceneObject::Create, which works on the fixture's Client, and drive
 * frames by hand with Advance. Recorder components append strings such as "obj.OnStart" to the
 * shared Calls() log, which is then compared as a whole, so an extra, missing or swapped hook
 * fails the test. Some tests clear the log after their setup so that creation hooks do not count.
 */
#include <engine/core/Client.h>
#include <engine/content/Scene.h>
#include <engine/core/SceneObject.h>
#include <engine/core/TagsAndLayers.h>

#include <base/Log.h>

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include <string>
#include <vector>

namespace {

using engine::Client;
using engine::Ref;
using engine::SceneObject;
using enginetest::Calls;
using enginetest::Recorder;
using Log = std::vector<std::string>;

// GoogleTest builds a new fixture for each test, so each gets its own Client, constructed before
// SetUp runs. The Calls() log lives outside the fixture and would carry entries from one test into
// the next, which is why it is cleared here.
class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { Calls().clear(); }
    Client client;
};

TEST_F(Lifecycle, AddComponentOnAnActiveObjectRunsCreateAndActivateAtOnce) {
    auto obj = SceneObject::Create("obj");
    obj->AddComponent<Recorder>();
    // OnCreate and OnActivate have run inside AddComponent, before it returned. OnStart waits for
    // the next Advance, where it comes right before the first OnFrame.
    EXPECT_EQ(Calls(), (Log{"obj.OnCreate", "obj.OnActivate"}));
    client.Advance(0.01);
    EXPECT_EQ(Calls(), (Log{"obj.OnCreate", "obj.OnActivate", "obj.OnStart", "obj.OnFrame", "obj.OnLateFrame"}));
}

TEST_F(Lifecycle, InactiveObjectsWaitForTheirFirstActivationToBeCreated) {
    auto parent = SceneObject::Create("parent");
    parent->SetActive(false);
    auto child = SceneObject::Create("child", parent);
    auto recorder = child->AddComponent<Recorder>();
    recorder->SetEnabled(false);
    // An inactive ancestor is enough to hold creation back, even though the child itself was not
    // switched off.
    EXPECT_TRUE(Calls().empty());
    parent->SetActive(true);
    EXPECT_EQ(Calls(), (Log{"child.OnCreate"}));  // created although disabled
    recorder->SetEnabled(true);
    // Switching the parent off deactivates the child's component, and the component then reports
    // itself as not active although its own enabled flag is still set.
    parent->SetActive(false);
    EXPECT_EQ(Calls(), (Log{"child.OnCreate", "child.OnActivate", "child.OnDeactivate"}));
    EXPECT_FALSE(recorder->IsActiveAndEnabled());
}

TEST_F(Lifecycle, ObjectDestroyedDuringItsOwnCreateGetsOnlyOnDestroyed) {
    struct Case {
        const char* name;
        bool now;
    };
    for (const Case c : {Case{"now", true}, Case{"deferred", false}}) {
        SCOPED_TRACE(c.name);
        Calls().clear();
        auto obj = SceneObject::Create(c.name);
        // Built by hand and attached below, because AddComponent would run OnCreate before the
        // onCreate callback could be set.
        Ref<Recorder> r(new Recorder);
        // The flag is copied into the lambda; the callback is stored in the component and should
        // not depend on the loop variable.
        r->onCreate = [now = c.now](Recorder& self) {
            if (now) {
                engine::DestroyNow(self.Owner());
            } else {
                engine::Destroy(self.Owner());
            }
        };
        obj->AttachComponent(r);
        auto second = obj->AddComponent<Recorder>();  // never created: the object is going
        client.Advance(0.05);
        EXPECT_FALSE(obj);
        // Exactly two entries in both cases: no OnActivate, no OnDeactivate to match it, and
        // nothing from the second Recorder.
        EXPECT_EQ(Calls(), (Log{std::string(c.name) + ".OnCreate", std::string(c.name) + ".OnDestroyed"}));
    }
}

TEST_F(Lifecycle, ComponentDestroyedDuringItsOwnCreateGetsOnlyOnDestroyed) {
    struct Case {
        const char* name;
        bool now;
    };
    for (const Case c : {Case{"now", true}, Case{"deferred", false}}) {
        SCOPED_TRACE(c.name);
        Calls().clear();
        auto obj = SceneObject::Create(c.name);
        Ref<Recorder> r(new Recorder);
        r->onCreate = [now = c.now](Recorder& self) {
            // Destroy and DestroyNow are given a Ref, so the callback wraps its own component in
            // one.
            const Ref<engine::Component> me(&self);
            if (now) {
                engine::DestroyNow(me);
            } else {
                engine::Destroy(me);
            }
        };
        obj->AttachComponent(r);  // between frames: the next frame would run its hooks
        client.Advance(0.05);
        // The first frame carries out the deferred destroy; the second would reveal a hook that
        // still reached the removed component.
        client.Advance(0.05);
        EXPECT_TRUE(obj);  // the object stays
        // r still refers to the component after its destruction, so its state can be asked for.
        EXPECT_TRUE(r->IsDestroyed());
        EXPECT_EQ(Calls(), (Log{std::string(c.name) + ".OnCreate", std::string(c.name) + ".OnDestroyed"}));
    }
}

TEST_F(Lifecycle, DestroyIsDeferredToTheEndOfTheFrameAndDestroyNowIsNot) {
    auto parent = SceneObject::Create("parent");
    auto child = SceneObject::Create("child", parent);
    child->AddComponent<Recorder>();
    engine::Destroy(child);
    EXPECT_TRUE(child);
    EXPECT_EQ(parent->GetTransform().ChildCount(), 1u);  // still counted until the frame ends
    client.Advance(0.01);
    EXPECT_FALSE(child);
    // A Ref to a destroyed object also compares equal to nullptr, not just false in a condition.
    EXPECT_EQ(child == nullptr, true);
    EXPECT_EQ(parent->GetTransform().ChildCount(), 0u);

    auto other = SceneObject::Create("other", parent);
    engine::DestroyNow(other);
    EXPECT_FALSE(other);
    EXPECT_EQ(parent->GetTransform().ChildCount(), 0u);
}

TEST_F(Lifecycle, DelayedDestroyWaitsForScaledTime) {
    auto obj = SceneObject::Create("obj");
    engine::Destroy(obj, 0.5);
    // 0.3 s is short of the 0.5 s delay; the next step brings the total to 0.6 s and the object
    // goes.
    client.Advance(0.3);
    EXPECT_TRUE(obj);
    client.Advance(0.3);
    EXPECT_FALSE(obj);
}

TEST_F(Lifecycle, EngineCallsOnADestroyedObjectLogOnceAndDoNothing) {
    auto obj = SceneObject::Create("obj");
    engine::DestroyNow(obj);
    // Capturing starts after the destroy, so the single line counted below stems from the calls on
    // the dead object: three calls that change it, one warning.
    base::LogCapture capture;
    obj->SetName("renamed");
    obj->SetActive(false);
    EXPECT_TRUE(obj->AddComponent<Recorder>().IsNull());
    // Reading the name still works and gives the old one, which shows that SetName changed
    // nothing.
    EXPECT_EQ(obj->Name(), "obj");
    EXPECT_EQ(capture.Lines().size(), 1u);
    EXPECT_TRUE(capture.Contains("destroyed object", base::LogLevel::Warning));
}

TEST_F(Lifecycle, RemoveComponentIsDeferredOrImmediate) {
    auto obj = SceneObject::Create("obj");
    auto a = obj->AddComponent<Recorder>();
    auto b = obj->AddComponent<Recorder>();
    client.Advance(0.01);
    Calls().clear();
    obj->RemoveComponent(a);
    EXPECT_TRUE(a);
    obj->RemoveComponentNow(b);
    EXPECT_FALSE(b);
    // Both entries belong to b, which went at once; a has had no hook yet because its removal
    // waits for the end of the frame.
    EXPECT_EQ(Calls(), (Log{"obj.OnDeactivate", "obj.OnDestroyed"}));
    client.Advance(0.01);
    EXPECT_FALSE(a);
    EXPECT_TRUE(obj->Components().empty());
    // A removed component can still be asked for its owner and answers with a null Ref.
    EXPECT_TRUE(a->Owner().IsNull());
}

TEST_F(Lifecycle, DestroyingAnObjectStopsItsDelayedCallsAndTellsTheSubtree) {
    auto root = SceneObject::Create("root");
    auto kid = SceneObject::Create("kid", root);
    root->AddComponent<Recorder>();
    auto r = kid->AddComponent<Recorder>();
    int calls = 0;
    // Due after 0.1 s, well inside the 0.5 s advanced below, so a call that outlived its component
    // would show up in the count.
    r->Schedule("tick", 0.1, [&calls] { ++calls; });
    Calls().clear();
    engine::DestroyNow(root);
    // The whole subtree is deactivated before the first OnDestroyed, parent before child in both
    // passes. A hook in OnDeactivate can therefore still reach the rest of the subtree.
    EXPECT_EQ(Calls(), (Log{"root.OnDeactivate", "kid.OnDeactivate", "root.OnDestroyed", "kid.OnDestroyed"}));
    client.Advance(0.5);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(kid);
}

// Carries a plain value, so that tests can tell whether a clone copied it and which object a
// look-up found.
struct Counter : engine::Component {
    int value = 0;
    std::vector<int> copied;
};

TEST_F(Lifecycle, CloneCopiesTheSubtreeAndAnInactiveOriginalGivesAnInactiveCopy) {
    auto original = SceneObject::Create("gun");
    original->GetTransform().SetLocalPosition({1, 2, 3});
    auto barrel = SceneObject::Create("barrel", original);
    barrel->AddComponent<Counter>()->value = 7;
    original->SetActive(false);

    auto copy = engine::Clone(original);
    EXPECT_EQ(copy->Name(), "gun(Clone)");
    EXPECT_FALSE(copy->IsActiveSelf());
    EXPECT_FALSE(original->IsActiveSelf());
    auto copiedBarrel = copy->GetTransform().FindChild("barrel");
    ASSERT_FALSE(copiedBarrel.IsNull());
    EXPECT_EQ(copiedBarrel->Get<Counter>()->value, 7);
    // Equal values in a different instance: the copy has a component of its own, so later changes
    // do not reach the original.
    EXPECT_NE(copiedBarrel->Get<Counter>().Get(), barrel->Get<Counter>().Get());
    EXPECT_NE(copiedBarrel->Id(), barrel->Id());
    EXPECT_EQ(copy->GetTransform().LocalPosition(), glm::vec3(1, 2, 3));

    auto parent = SceneObject::Create("hand");
    parent->GetTransform().SetPosition({10, 0, 0});
    // The position given is in world space even though a parent is passed. With the parent at (10,
    // 0, 0) the copy must end up at local (-10, 5, 0) to stand at (0, 5, 0).
    auto placed = engine::Clone(original, glm::vec3(0, 5, 0), glm::quat(1, 0, 0, 0), parent);
    EXPECT_TRUE(glm::all(glm::epsilonEqual(placed->GetTransform().Position(), glm::vec3(0, 5, 0), 1e-5f)));
    EXPECT_EQ(placed->GetTransform().Parent(), parent);

    // Cloning a component clones the object that owns it and returns the matching component of the
    // copy.
    auto counter = engine::Clone(barrel->Get<Counter>());
    ASSERT_FALSE(counter.IsNull());
    EXPECT_EQ(counter->value, 7);
    EXPECT_EQ(counter->Owner()->Name(), "barrel(Clone)");
}

TEST_F(Lifecycle, LookUpsFollowDepthFirstSelfFirstSiblingOrder) {
    auto root = SceneObject::Create("root");
    auto a = SceneObject::Create("a", root);
    auto a1 = SceneObject::Create("a1", a);
    auto b = SceneObject::Create("b", root);
    // Components are added in an order unlike the hierarchy, so the results below can match
    // depth-first order only if the search follows the tree and not the order of adding.
    for (auto& o : {b, a1, a, root}) o->AddComponent<Counter>()->value = static_cast<int>(o->Name().size());
    a->SetActive(false);

    auto names = [](const std::vector<Ref<Counter>>& found) {
        std::vector<std::string> out;
        for (const auto& c : found) out.push_back(c->Owner()->Name());
        return out;
    };
    // Switching a off also hides a1 below it; the search takes both back in when asked for
    // inactive objects.
    EXPECT_EQ(names(root->FindAllInChildren<Counter>()), (Log{"root", "b"}));
    EXPECT_EQ(names(root->FindAllInChildren<Counter>(true)), (Log{"root", "a", "a1", "b"}));
    EXPECT_EQ(a1->FindInParents<Counter>(true)->Owner()->Name(), "a1");
    EXPECT_EQ(a1->FindInParents<Counter>(false)->Owner()->Name(), "root");  // a and a1 are inactive
    EXPECT_EQ(root->GetOrAdd<Counter>(), root->Get<Counter>());
    // Still one Counter, so GetOrAdd returned the existing one and added none.
    EXPECT_EQ(root->GetAll<Counter>().size(), 1u);

    EXPECT_EQ(names(engine::FindObjectsOfType<Counter>()), (Log{"root", "b"}));
    EXPECT_EQ(names(engine::FindObjectsOfType<Counter>(true)), (Log{"root", "a", "a1", "b"}));
    EXPECT_EQ(engine::FindObject("a1"), nullptr);
    EXPECT_EQ(engine::FindObject("a1", true), a1);
    EXPECT_EQ(root->GetTransform().FindChild("a/a1"), a1);
    EXPECT_TRUE(a1->GetTransform().IsChildOf(root));
    EXPECT_FALSE(root->GetTransform().IsChildOf(a1));
}

TEST_F(Lifecycle, TagsAndLayersWithMasksAndRecursiveSets) {
    engine::Tags& tags = client.GetTags();
    const int player = tags.Define("Player");
    // Defining a tag twice gives the same index back and makes no second entry.
    EXPECT_EQ(tags.Define("Player"), player);
    EXPECT_EQ(tags.Find("Enemy"), -1);
    ASSERT_TRUE(client.GetLayers().Define(9, "MyPlayerBodyPart"));
    // Layers are bits of a 32-bit mask, so 31 is the highest index that fits.
    EXPECT_FALSE(client.GetLayers().Define(32, "TooFar"));

    auto root = SceneObject::Create("root");
    auto kid = SceneObject::Create("kid", root);
    root->SetTagRecursively("Player");
    root->SetLayerRecursively(client.GetLayers().NameToLayer("MyPlayerBodyPart"));
    EXPECT_TRUE(kid->CompareTag("Player"));
    EXPECT_EQ(kid->Layer(), 9);
    EXPECT_EQ(engine::FindAllWithTag("Player").size(), 2u);
    {
        base::LogCapture capture;
        kid->SetTag("Enemy");
        EXPECT_TRUE(capture.Contains("not defined", base::LogLevel::Error));
    }
    // The refused tag leaves the former one in place.
    EXPECT_EQ(kid->Tag(), "Player");
    const engine::LayerMask mask = engine::LayerMask::Named({"Default", "MyPlayerBodyPart", "Unknown"});
    // Default is bit 0 and the named layer bit 9, so the mask is 1 + 512 = 513; the unknown name
    // adds no bit.
    EXPECT_EQ(mask.bits, (1u << 0) | (1u << 9));
    EXPECT_TRUE(mask.Contains(9));
    EXPECT_FALSE(mask.Contains(2));
}

TEST_F(Lifecycle, InstanceIdsAreStableAndNeverReused) {
    auto a = SceneObject::Create("a");
    const auto id = a->Id();
    engine::DestroyNow(a);
    // Drops the test's reference to the destroyed object, so that its memory may be free for b.
    // The id must still be new, and greater than the old one.
    a.Reset();
    auto b = SceneObject::Create("b");
    EXPECT_NE(b->Id(), id);
    EXPECT_GT(static_cast<std::uint64_t>(b->Id()), static_cast<std::uint64_t>(id));
}

TEST_F(Lifecycle, SceneActivationUnloadsTheOldSceneAndCreatesTheNewInFileOrder) {
    auto keep = SceneObject::Create("keep");
    keep->AddComponent<Recorder>();
    engine::KeepAcrossScenes(keep);
    auto old = SceneObject::Create("old");
    old->AddComponent<Recorder>();
    auto next = client.CreateScene("Level", 3);
    // Objects made in a scene that is not active get no hooks yet; their OnCreate comes with
    // ActivateScene.
    auto first = SceneObject::CreateIn("first", next);
    first->AddComponent<Recorder>();
    auto second = SceneObject::CreateIn("second", next);
    second->AddComponent<Recorder>();
    std::vector<std::string> events;
    client.SceneUnloaded().AddListener([&events](Ref<engine::Scene> s) { events.push_back("unloaded " + s->Name()); });
    client.SceneLoaded().AddListener([&events](Ref<engine::Scene> s) {
        events.push_back("loaded " + s->Name() + " " + std::to_string(s->BuildIndex()));
    });
    // Clears what keep and old logged when they were created, so that the comparison below covers
    // the activation alone.
    Calls().clear();
    client.ActivateScene(next);
    // The old scene is torn down before the new one starts, and first gets both its hooks before
    // second gets its OnCreate. keep is missing from the log because the switch does not touch it.
    EXPECT_EQ(Calls(), (Log{"old.OnDeactivate", "old.OnDestroyed", "first.OnCreate", "first.OnActivate",
                            "second.OnCreate", "second.OnActivate"}));
    EXPECT_EQ(events, (Log{"unloaded ", "loaded Level 3"}));
    EXPECT_TRUE(keep);
    EXPECT_FALSE(old);
    EXPECT_EQ(client.ActiveScene(), next);
    EXPECT_EQ(engine::AllObjects().size(), 3u);  // first, second, then the persistent keep
    EXPECT_EQ(engine::AllObjects().back(), keep);
}

TEST_F(Lifecycle, TransformsKeepWorldOrLocalPlacementWhenReparented) {
    auto parent = SceneObject::Create("parent");
    parent->GetTransform().SetPosition({10, 0, 0});
    parent->GetTransform().SetLocalScale({2, 2, 2});
    auto child = SceneObject::Create("child");
    child->GetTransform().SetPosition({12, 0, 0});

    // Keeps the world position, so the local one becomes (12 - 10) / 2 = 1 under a parent at x =
    // 10 with scale 2.
    child->GetTransform().SetParent(parent, true);
    EXPECT_TRUE(glm::all(glm::epsilonEqual(child->GetTransform().Position(), glm::vec3(12, 0, 0), 1e-5f)));
    EXPECT_TRUE(glm::all(glm::epsilonEqual(child->GetTransform().LocalPosition(), glm::vec3(1, 0, 0), 1e-5f)));

    // Keeps the local position instead: the local 1 becomes the world 1 once there is no parent.
    child->GetTransform().SetParent({}, false);
    EXPECT_TRUE(glm::all(glm::epsilonEqual(child->GetTransform().Position(), glm::vec3(1, 0, 0), 1e-5f)));

    child->GetTransform().SetParent(parent, false);
    auto sibling = SceneObject::Create("sibling", parent);
    EXPECT_EQ(sibling->GetTransform().SiblingIndex(), 1u);
    sibling->GetTransform().SetAsFirstSibling();
    EXPECT_EQ(parent->GetTransform().Child(0), sibling);
    {
        base::LogCapture capture;
        parent->GetTransform().SetParent(child);  // would be a cycle
        EXPECT_TRUE(capture.Contains("under itself", base::LogLevel::Error));
    }
    // The refused call changed nothing; parent is still a root.
    EXPECT_TRUE(parent->GetTransform().Parent().IsNull());

    auto looker = SceneObject::Create("looker");
    looker->GetTransform().LookAt(glm::vec3(0, 0, -5));
    EXPECT_TRUE(glm::all(glm::epsilonEqual(looker->GetTransform().Forward(), glm::vec3(0, 0, -1), 1e-5f)));
    // A yaw of 90 degrees turns the forward axis from +z to +x.
    looker->GetTransform().SetLocalEulerAngles({0, 90, 0});
    EXPECT_TRUE(glm::all(glm::epsilonEqual(looker->GetTransform().Forward(), glm::vec3(1, 0, 0), 1e-5f)));
    EXPECT_TRUE(glm::all(glm::epsilonEqual(looker->GetTransform().LocalEulerAngles(), glm::vec3(0, 90, 0), 1e-3f)));
}

TEST_F(Lifecycle, EulerAnglesReadBackAsSet) {
    auto o = SceneObject::Create("o");
    const glm::vec3 cases[] = {{0, 0, 0}, {30, 45, 60}, {350, 10, 200}, {89, 0, 0}, {0, 270, 0}, {10, 20, 330}};
    for (const glm::vec3 degrees : cases) {
        SCOPED_TRACE(std::to_string(degrees.x) + "," + std::to_string(degrees.y) + "," + std::to_string(degrees.z));
        o->GetTransform().SetLocalEulerAngles(degrees);
        const glm::vec3 back = o->GetTransform().LocalEulerAngles();
        // Compare as rotations: the same rotation may have two spellings.
        const glm::quat a = o->GetTransform().LocalRotation();
        // Feeds the angles read back in again; the rotation from the first set is already saved in
        // a.
        o->GetTransform().SetLocalEulerAngles(back);
        // A quaternion and its negative are the same rotation, so the dot product may be near 1 or
        // -1 and its absolute value is compared.
        EXPECT_NEAR(std::abs(glm::dot(a, o->GetTransform().LocalRotation())), 1.0f, 1e-5f);
        // The angles must also come back in the form they were given, for example 350 and not -10.
        EXPECT_TRUE(glm::all(glm::epsilonEqual(back, degrees, 1e-2f)));
    }
}

TEST_F(Lifecycle, ChildrenChangedIsToldToTheParent) {
    struct Watcher : engine::Component {
        int changes = 0;
        void OnChildrenChanged() override { ++changes; }
    };
    auto parent = SceneObject::Create("parent");
    auto watcher = parent->AddComponent<Watcher>();
    auto kid = SceneObject::Create("kid", parent);
    auto other = SceneObject::Create("other", parent);
    other->GetTransform().SetAsFirstSibling();
    engine::DestroyNow(kid);
    // Two children added, one reordered and one destroyed make four calls. The watcher has to be
    // there before the first child is made, or the count would be lower.
    EXPECT_EQ(watcher->changes, 4);
}

TEST_F(Lifecycle, AnExceptionInAHookIsLoggedAndEndsThatCallOnly) {
    auto obj = SceneObject::Create("obj");
    auto r = obj->AddComponent<Recorder>();
    r->onFrame = [](Recorder&) { throw std::runtime_error("boom"); };
    base::LogCapture capture;
    client.Advance(0.01);
    client.Advance(0.01);
    // The hook threw in the first frame and was still called in the second, so a failure does not
    // switch the component off.
    EXPECT_EQ(r->frames, 2);
    EXPECT_TRUE(capture.Contains("OnFrame of a component on \"obj\" failed: boom", base::LogLevel::Exception));
}

TEST_F(Lifecycle, ChangesMadeDuringTheOnFramePassAreSafe) {
    auto killer = SceneObject::Create("killer");
    auto victim = SceneObject::Create("victim");
    auto rk = killer->AddComponent<Recorder>();
    victim->AddComponent<Recorder>();
    client.Advance(0.005);  // short frames: no fixed step
    Calls().clear();
    rk->onFrame = [victim](Recorder& self) {
        // The callback is set after one frame has passed, so it acts in the second frame and does
        // nothing in the third.
        if (self.frames != 2) return;
        engine::DestroyNow(victim);  // its OnFrame has not run yet this frame
        SceneObject::Create("late")->AddComponent<Recorder>();  // started next frame
    };
    client.Advance(0.005);
    // late is created and activated inside the pass, but gets no OnStart, OnFrame or OnLateFrame
    // in this frame. The rest of the frame goes on for killer.
    EXPECT_EQ(Calls(), (Log{"killer.OnFrame", "victim.OnDeactivate", "victim.OnDestroyed", "late.OnCreate",
                            "late.OnActivate", "killer.OnLateFrame"}));
    Calls().clear();
    client.Advance(0.005);
    // late's OnStart comes ahead of the whole OnFrame pass, not merely ahead of its own OnFrame.
    EXPECT_EQ(Calls(), (Log{"late.OnStart", "killer.OnFrame", "late.OnFrame", "killer.OnLateFrame", "late.OnLateFrame"}));
}

TEST_F(Lifecycle, DebugOverlayRecordsLabelsAndBoxes) {
    struct Hud : engine::Component {
        void OnDebugOverlay(engine::DebugOverlay& overlay) override {
            overlay.Box({0, 0, 200, 40});
            overlay.Label({10, 10, 180, 20}, "fps 60");
        }
    };
    SceneObject::Create("hud")->AddComponent<Hud>();
    auto hidden = SceneObject::Create("hidden");
    hidden->AddComponent<Hud>();
    hidden->SetActive(false);
    client.SetDebugOverlayEnabled(true);
    client.Advance(0.01);
    // One box and one label: the inactive object's overlay hook was not called. The entries keep
    // the order in which they were drawn.
    EXPECT_EQ(client.LastDebugOverlay().Dump(), "box 0,0 200x40\nlabel 10,10 180x20 fps 60\n");
}

}  // namespace
