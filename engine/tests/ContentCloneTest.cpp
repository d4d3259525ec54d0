/*
 * Checks what engine::Clone does with references, event bindings and active state. The fixture
 * writes two templates into the content folder, and the tests load them through Builtin and clone
 * them, or clone an object built in code. The rule under test is that a reference to something
 * inside the copied tree must point to its counterpart in the copy, while a reference to anything
 * else keeps its target. Mover's counters and the Calls() list show which object a raised event
 * really reached.
 */
#include "ContentTestSupport.h"

#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>

using namespace contenttest;
using engine::Ref;
using engine::SceneObject;

namespace {

class ContentClone : public ContentTest {
protected:
    void SetUp() override {
        // The base has to run first, because it registers Mover and Probe, clears the call list
        // and sets the content root to the folder written to below.
        ContentTest::SetUp();
        // Pair refers to itself in several ways: root to child as an object and as a component,
        // child back to root, and through events both directly on the component and inside a list
        // of records. A "#id" names an object in the same template, and "#id/Type" a component on
        // it.
        folder.Write("Resources/Templates/Pair.template.json", R"({"format": "template/1", "root": {
            "id": "root", "name": "Pair", "components": [{"type": "Mover", "fields": {
                "target": "#right", "buddy": "#right/Mover", "waypoints": [[1, 2, 3]], "label": "pair",
                "squads": [{"hp": 5}],
                "triggers": [{"id": "t0", "onFire": [{"target": "#right", "type": "Mover", "method": "Ping"}]}], "onHit": [{"target": "#right", "type": "Mover", "method": "Hit", "argument": "passed"}]}}],
            "children": [{"id": "right", "name": "Right", "components": [{"type": "Mover", "fields": {"buddy": "#root/Mover"}}]}] }})");
        folder.Write("Resources/Templates/Sleeper.template.json", R"({"format": "template/1", "root": {
            "id": "s", "name": "Sleeper", "active": false, "components": [{"type": "Probe"}] }})");
    }
};

// Makes two clones so that a reference wrongly shared between them, or left pointing at the
// template, shows up. The identity rotation is written with w first, as glm's quaternion
// constructor takes it.
TEST_F(ContentClone, ClonesHaveIndependentReferencesAndBindings) {
    const Ref<SceneObject> tpl = engine::Builtin::Load<SceneObject>("Templates/Pair");
    ASSERT_TRUE(tpl);
    const Ref<SceneObject> one = engine::Clone(tpl);
    const Ref<SceneObject> two = engine::Clone(tpl, glm::vec3(4, 0, 0), glm::quat(1, 0, 0, 0));
    ASSERT_TRUE(one && two);
    EXPECT_TRUE(one->IsActiveInHierarchy());
    EXPECT_EQ(two->GetTransform().Position(), glm::vec3(4, 0, 0));
    for (const Ref<SceneObject>& copy : {one, two}) {
        const Ref<Mover> m = copy->Get<Mover>();
        const Ref<SceneObject> right = copy->GetTransform().Child(0);
        EXPECT_EQ(m->target, right);
        EXPECT_EQ(m->buddy, right->Get<Mover>());
        EXPECT_EQ(right->Get<Mover>()->buddy, m);
        EXPECT_EQ(m->label, "pair");
        EXPECT_EQ(m->waypoints, std::vector<glm::vec3>{glm::vec3(1, 2, 3)});
        ASSERT_EQ(m->squads.size(), 1u);
        EXPECT_EQ(m->squads[0].hp, 5);
        EXPECT_EQ(m->notSerialized, 7) << "undeclared fields keep their defaults";
    }
    // Raising the event on one copy must ping only that copy's own child; the counters of the
    // other copy and of the template stay at 0.
    one->Get<Mover>()->triggers.at(0).onFire.Raise();
    EXPECT_EQ(one->GetTransform().Child(0)->Get<Mover>()->pings, 1) << "an event inside a listed record is remapped too";
    EXPECT_EQ(two->GetTransform().Child(0)->Get<Mover>()->pings, 0);
    EXPECT_EQ(tpl->GetTransform().Child(0)->Get<Mover>()->pings, 0);
    // The binding's argument is "passed", so Hit receives the 3 given to Raise and not a value
    // stored in the template.
    one->Get<Mover>()->onHit.Raise(3);
    EXPECT_EQ(one->GetTransform().Child(0)->Get<Mover>()->hits, std::vector<int>{3});
    EXPECT_TRUE(two->GetTransform().Child(0)->Get<Mover>()->hits.empty());
    EXPECT_TRUE(tpl->GetTransform().Child(0)->Get<Mover>()->hits.empty()) << "the template's binding is its own";
    // changing one copy leaves the other and the template alone
    one->Get<Mover>()->label = "one";
    EXPECT_EQ(two->Get<Mover>()->label, "pair");
    EXPECT_EQ(tpl->Get<Mover>()->target, tpl->GetTransform().Child(0));
    // a clone of a clone points into itself too
    const Ref<SceneObject> three = engine::Clone(one);
    EXPECT_EQ(three->Get<Mover>()->target, three->GetTransform().Child(0));
    EXPECT_EQ(three->Get<Mover>()->label, "one");
}

TEST_F(ContentClone, ReferencesOutsideTheCopyStayOnTheirTarget) {
    const Ref<SceneObject> outside = SceneObject::Create("Outside");
    const Ref<SceneObject> original = SceneObject::Create("Original");
    const Ref<Mover> m = original->AddComponent<Mover>();
    m->target = outside;
    // The original lists itself here, so after cloning this entry must name the copy, while target
    // must still name the outside object.
    m->others = {original};
    const Ref<SceneObject> copy = engine::Clone(original);
    EXPECT_EQ(copy->Get<Mover>()->target, outside);
    EXPECT_EQ(copy->Get<Mover>()->others, std::vector<Ref<SceneObject>>{copy});
}

// A frame passes while the copy is inactive to show that not even OnCreate runs. Activating it
// then runs OnCreate at once, without another frame, and OnStart has not yet run when the calls
// are compared.
TEST_F(ContentClone, AnInactiveTemplatesCloneStartsInactiveAndTheTemplateIsUntouched) {
    const Ref<SceneObject> tpl = engine::Builtin::Load<SceneObject>("Templates/Sleeper");
    ASSERT_TRUE(tpl);
    const Ref<SceneObject> copy = engine::Clone(tpl);
    Frame();
    EXPECT_FALSE(copy->IsActiveSelf());
    EXPECT_TRUE(Calls().empty()) << "an inactive copy runs no hook";
    copy->SetActive(true);
    EXPECT_EQ(Calls(), std::vector<std::string>{"Sleeper(Clone).OnCreate"});
    EXPECT_FALSE(tpl->IsActiveSelf());
    // Loading the same path again must give the very same object, so a change made to a loaded
    // template would be seen by later loads. That is why the tests change clones only.
    EXPECT_EQ(engine::Builtin::Load<SceneObject>("Templates/Sleeper"), tpl) << "one shared template per path";
    EXPECT_EQ(engine::Builtin::Load<Probe>("Templates/Sleeper"), tpl->Get<Probe>()) << "loads typed by component";
}

}  // namespace
