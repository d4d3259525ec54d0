/*
 * Writes small scene and template documents as JSON into a test content folder, loads them through
 * engine::Scenes and checks the objects that come out. Load reports at once whether a file was
 * accepted, but hooks run only when frames are pumped, so the tests load, call Frame() and then
 * look objects up by name. The test components write their hooks and calls into the shared Calls()
 * list, which serves as the record of order. For rejected files the tests check two things: the
 * log names the faulty path, and no object is left behind.
 */
#include "ContentTestSupport.h"

#include <engine/content/ContentDump.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>

using namespace contenttest;
using engine::Ref;
using engine::SceneObject;

namespace {

// Gives an empty Ref when nothing has that name; the singleton test depends on this to see that an
// object is gone.
Ref<SceneObject> Find(const std::string& name) { return engine::FindObject(name, true); }

class SceneFile : public ContentTest {};

TEST_F(SceneFile, ReferencesAndBoundEventsLoadRunAndFire) {
    // Alpha refers to Beta before the file has described Beta, so references can only be resolved
    // once all objects are known. "#b" means the object, "#b/Mover" a component on it. In a
    // binding, "passed" forwards the raised value, while {"constant": ...} supplies a fixed one.
    folder.Scene("Arena", R"({
      "format": "scene/1", "name": "Arena",
      "objects": [
        { "id": "a", "name": "Alpha", "tag": "Player", "layer": "Triggers", "position": [1, 2, 3],
          "components": [ { "type": "Mover", "fields": {
              "speed": 4.25, "team": "Red", "target": "#b", "buddy": "#b/Mover", "others": ["#a", "#b"],
              "stats": { "hp": 50, "tags": ["x", "y"] },
              "onHit": [ { "target": "#b", "type": "Mover", "method": "Hit", "argument": "passed" },
                         { "target": "#b", "type": "Mover", "method": "Ping" } ],
              "onDone": [ { "target": "#b", "type": "Mover", "method": "SetLabel", "argument": { "constant": "done" } },
                          { "target": "#b", "type": "Mover", "method": "Hit", "argument": { "constant": 9 } } ] } } ] },
        { "id": "b", "name": "Beta", "components": [ { "type": "Mover", "fields": { "buddy": "#a/Mover", "team": 1 } } ] }
      ] })");
    ASSERT_TRUE(engine::Scenes::Load("Arena"));
    Frame();
    const Ref<SceneObject> a = Find("Alpha");
    const Ref<SceneObject> b = Find("Beta");
    ASSERT_TRUE(a && b);
    const Ref<Mover> ma = a->Get<Mover>();
    const Ref<Mover> mb = b->Get<Mover>();
    EXPECT_EQ(engine::Scenes::Active()->Name(), "Arena");
    // The index is the scene's place in the folder's list, counted from 0.
    EXPECT_EQ(engine::Scenes::Active()->BuildIndex(), 0);
    EXPECT_EQ(a->Tag(), "Player");
    // The file names the layer, and the object holds the number that name stands for.
    EXPECT_EQ(a->Layer(), 8);
    EXPECT_EQ(a->GetTransform().LocalPosition(), glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(ma->speed, 4.25f);
    EXPECT_EQ(ma->team, Team::Red);
    // Beta wrote its team as the number 1 and Alpha wrote "Red"; both spellings must give the same
    // enum value.
    EXPECT_EQ(mb->team, Team::Red);
    EXPECT_EQ(ma->stats.hp, 50);
    EXPECT_EQ(ma->stats.tags, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(ma->target, b);
    EXPECT_EQ(ma->buddy, mb);
    EXPECT_EQ(mb->buddy, ma);
    ASSERT_EQ(ma->others.size(), 2u);
    EXPECT_EQ(ma->others[0], a);

    // One raise drives both bindings: Hit receives the 17 through "passed", and Ping, which is
    // bound without an argument, is simply called.
    ma->onHit.Raise(17);
    EXPECT_EQ(mb->hits, std::vector<int>{17});
    EXPECT_EQ(mb->pings, 1);
    // bound listeners run before code listeners, and each is addressable by index
    ma->onHit.AddListener([](int) { Calls().push_back("code"); });
    ASSERT_EQ(ma->onHit.BindingCount(), 2u);
    EXPECT_EQ(ma->onHit.Binding(0)->method, "Hit");
    // Switching off binding 0 silences Hit without moving Ping from index 1, so the next raise
    // should reach Ping and the code listener but not Hit.
    ma->onHit.SetBindingEnabled(0, false);
    // The raise of 17 has already been recorded, so the list is emptied to compare only what the
    // next raise does.
    Calls().clear();
    ma->onHit.Raise(3);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Beta.Ping", "code"}));
    // onDone carries no value of its own, so "done" and 9 can only come from the constants in the
    // file.
    ma->onDone.Raise();
    EXPECT_EQ(mb->label, "done");
    // The 3 is absent because Hit was disabled when it was raised: 17 came through onHit, 9
    // through onDone.
    EXPECT_EQ(mb->hits, (std::vector<int>{17, 9}));
}

TEST_F(SceneFile, AnUnknownFieldOnTheFiftiethObjectFailsNamingFileAndPathAndBuildsNothing) {
    std::string objects;
    for (int i = 0; i < 60; ++i) {
        // Index 49 is the fiftieth object. It has 49 valid objects before it and 10 after it, so a
        // loader that built objects while still reading would leave some behind.
        const std::string fields = i == 49 ? R"({"note": "x", "bogus": 1})" : R"({"note": "x"})";
        // The comma goes in front of each entry but the first, since JSON allows none after the
        // last. For i = 1 the piece is ,{"id": "o1", "components": [{"type": "Probe", "fields":
        // {"note": "x"}}]}.
        objects += std::string(i == 0 ? "" : ",") + R"({"id": "o)" + std::to_string(i) + R"(", "components": [{"type": "Probe", "fields": )" +
                   fields + "}]}";
    }
    folder.Scene("Broken", R"({"format": "scene/1", "objects": [)" + objects + "]}");
    // Comparing with a count taken beforehand keeps the check valid whatever objects already
    // exist.
    const std::size_t before = engine::AllObjects().size();
    // The capture has to be alive before Load, because the error is logged during that call.
    base::LogCapture log;
    EXPECT_FALSE(engine::Scenes::Load("Broken"));
    // Two frames are needed to rule out a late start: OnCreate would show up in the first and
    // OnStart in the second.
    Frame();
    Frame();
    EXPECT_EQ(engine::AllObjects().size(), before);
    EXPECT_TRUE(Calls().empty()) << "no OnCreate may run";
    EXPECT_TRUE(log.Contains("Broken.scene.json: objects[49].components[0].fields.bogus: unknown field \"bogus\""));
    EXPECT_NE(engine::Scenes::Active()->Name(), "Broken");
}

TEST_F(SceneFile, ErrorsNameTheirPath) {
    // One faulty file and the message it must cause. objects holds the JSON array text, and
    // expected is matched as a substring, so some cases give only the end of the path.
    struct Case {
        std::string objects;
        std::string expected;
    };
    // Some cases come in pairs that differ in one detail. "#a/Probe" fails first because a has no
    // Probe, then, once it has one, because a Mover field cannot hold it. Hit on onDone fails
    // without an argument, and also with "passed", because that event has no value to pass on.
    // Each case should contain a single fault, so that the expected message is clearly the one it
    // provokes.
    const Case cases[] = {
        {R"([{"id": "a", "components": [{"type": "Nope"}]}])", "objects[0].components[0].type: unknown component type \"Nope\""},
        {R"([{"id": "a"}, {"id": "a"}])", "objects[1].id: the id \"a\" is used twice"},
        {R"([{"id": "a", "components": [{"type": "Mover", "fields": {"target": "#zz"}}]}])",
         "objects[0].components[0].fields.target: no object with the id \"zz\""},
        {R"([{"id": "a", "components": [{"type": "Mover", "fields": {"buddy": "#a/Probe"}}]}])",
         "objects[0].components[0].fields.buddy: the object has no Probe"},
        {R"([{"id": "a", "components": [{"type": "Probe"}, {"type": "Mover", "fields": {"buddy": "#a/Probe"}}]}])",
         "fields.buddy: the field cannot hold a Probe"},
        {R"([{"id": "a", "components": [{"type": "Mover", "fields": {"onDone": [{"target": "#a", "type": "Mover", "method": "Fly"}]}}]}])",
         "fields.onDone[0].method: Mover has no method \"Fly\""},
        {R"([{"id": "a", "components": [{"type": "Mover", "fields": {"onDone": [{"target": "#a", "type": "Mover", "method": "Hit"}]}}]}])",
         "Hit takes an argument"},
        {R"([{"id": "a", "components": [{"type": "Mover", "fields": {"onDone": [{"target": "#a", "type": "Mover", "method": "Hit", "argument": "passed"}]}}]}])",
         "this event passes no value on"},
        {R"([{"id": "a", "components": [{"type": "Mover", "fields": {"count": 1.5}}]}])", "fields.count: expected a whole number"},
        {R"([{"id": "a", "components": [{"type": "Mover", "fields": {"small": 300}}]}])", "out of range"},
        {R"([{"id": "a", "components": [{"type": "Mover", "fields": {"team": "Green"}}]}])", "\"Green\" names no member"},
        {R"([{"id": "a", "components": [{"type": "Mover", "fields": {"offset": [1, 2]}}]}])", "fields.offset: expected [x, y, z]"},
        {R"([{"id": "a", "tag": "Nobody"}])", "objects[0].tag: the tag \"Nobody\" is not defined"},
        {R"([{"id": "a", "colour": 1}])", "objects[0].colour: unknown key"},
        {R"([{"id": "a", "template": "Templates/Missing"}])", "objects[0].template: no template \"Templates/Missing\""},
    };
    for (const Case& c : cases) {
        // Adds the JSON of the current case to a failure message, since all cases share the same
        // assertions.
        SCOPED_TRACE(c.objects);
        // Each pass overwrites the same scene file, so Load has to read the text afresh for every
        // case.
        folder.Write("scenes/Case.scene.json", R"({"format": "scene/1", "objects": )" + c.objects + "}");
        folder.Write("scenes/index.json", R"({"scenes": ["Case"]})");
        // A new capture for each case keeps a message from an earlier one from satisfying this
        // check.
        base::LogCapture log;
        EXPECT_FALSE(engine::Scenes::Load("Case"));
        EXPECT_TRUE(log.Contains(c.expected));
    }
    // A single frame after the loop is enough: anything a failed case had left waiting would be
    // activated here and appear in the object list.
    Frame();
    EXPECT_TRUE(engine::AllObjects().empty());
}

// Both Keepers are created in file order, so k1 takes the instance and k2 finds it taken and gives
// up its object. Swapping the two entries in the file would change the winner.
TEST_F(SceneFile, TheFirstSingletonInFileOrderWins) {
    folder.Scene("Two", R"({"format": "scene/1", "objects": [
        {"id": "k1", "components": [{"type": "Keeper", "fields": {"order": 1}}]},
        {"id": "k2", "components": [{"type": "Keeper", "fields": {"order": 2}}]} ]})");
    ASSERT_TRUE(engine::Scenes::Load("Two"));
    Frame();
    ASSERT_TRUE(Keeper::Instance());
    EXPECT_EQ(Keeper::Instance()->order, 1);
    // These frames let OnStart run and the removal of k2 finish. The single entry in Calls() shows
    // that k2 was gone before its own OnStart was due.
    Frame();
    Frame();
    EXPECT_EQ(Calls(), std::vector<std::string>{"Keeper1.OnStart"});
    EXPECT_FALSE(Find("k2")) << "the second one destroyed its object";
    ASSERT_TRUE(Keeper::Instance());
    // Checked again after the removal, because an OnDestroyed that cleared the instance without
    // first comparing it with itself would leave it empty here.
    EXPECT_EQ(Keeper::Instance()->order, 1) << "the second one's OnDestroyed kept the instance";
}

// p2 is a child of p1 and is expected between p1 and p3, so file order means a parent, then its
// children, then the next sibling.
TEST_F(SceneFile, OnCreateRunsInFileOrderInTheActivationPhaseAndOnStartNextFrame) {
    folder.Scene("Order", R"({"format": "scene/1", "objects": [
        {"id": "p1", "components": [{"type": "Probe"}], "children": [{"id": "p2", "components": [{"type": "Probe"}]}]},
        {"id": "p3", "components": [{"type": "Probe"}]} ]})");
    std::vector<std::string> phases;
    // Records each phase as it is announced, so that a callback can tell which phase it is running
    // in. The lambda holds a reference to the local vector and must be removed before the test
    // returns.
    client.SetPhaseObserver([&phases](engine::FramePhase p) { phases.push_back(std::string(engine::FramePhaseName(p))); });
    ASSERT_TRUE(engine::Scenes::Load("Order"));
    // A starting value no scene index would have, so the later 0 proves that the listener ran.
    int loadedIndex = -5;
    // Adding the listener after Load is early enough, because the event is raised in the
    // activation phase of the next frame.
    const auto id = engine::Scenes::Loaded().AddListener([&](Ref<engine::Scene> s) {
        loadedIndex = s->BuildIndex();
        Calls().push_back("loaded");
        // Reads the phase announced last, which requires at least one entry; that holds as long as
        // the event is raised inside a frame.
        Calls().push_back("during " + phases.back());
    });
    EXPECT_TRUE(Calls().empty()) << "nothing runs before the activation phase";
    Frame();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"p1.OnCreate", "p2.OnCreate", "p3.OnCreate", "loaded",
                                                 "during " + std::string(engine::FramePhaseName(engine::FramePhase::SceneActivation))}));
    EXPECT_EQ(loadedIndex, 0);
    // Cleared so that the second frame's record contains OnStart alone.
    Calls().clear();
    Frame();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"p1.OnStart", "p2.OnStart", "p3.OnStart"}));
    // Both callbacks capture locals by reference, so leaving either registered would let a later
    // frame touch variables that no longer exist.
    engine::Scenes::Loaded().RemoveListener(id);
    client.SetPhaseObserver({});
}

TEST_F(SceneFile, TemplateInstancesTakeOverridesAndReferencesIntoThem) {
    // "#gun" is an id local to the template. Each instance has to resolve it to its own gun, not
    // to the template's or to another instance's.
    folder.Write("Resources/Templates/Unit.template.json", R"({"format": "template/1", "root": {
        "id": "unit", "name": "Unit", "components": [{"type": "Mover", "fields": {"speed": 2, "target": "#gun", "label": "base"}}],
        "children": [{"id": "gun", "name": "Gun", "components": [{"type": "Probe", "fields": {"note": "gun"}}]},
                     {"id": "hat", "name": "Hat"}] }})");
    // u1 covers the ways to change an instance: a component of a type the template has is merged
    // field by field, a new type is added, and "overrides" reaches inner objects by template id.
    // u2 changes nothing and serves as the comparison. "#u1:gun" names the object gun inside
    // instance u1.
    folder.Scene("Field", R"({"format": "scene/1", "objects": [
        {"id": "u1", "template": "Templates/Unit", "name": "First", "position": [5, 0, 0],
         "components": [{"type": "Mover", "fields": {"label": "changed", "buddy": "#u2/Mover"}}, {"type": "Probe", "fields": {"note": "added"}}],
         "overrides": {"gun": {"name": "BigGun", "components": [{"type": "Probe", "fields": {"note": "big"}}]}, "hat": {"active": false}}},
        {"id": "u2", "template": "Templates/Unit"},
        {"id": "watcher", "components": [{"type": "Mover", "fields": {"target": "#u1:gun", "others": ["#u2:hat", "#u1"]}}]} ]})");
    ASSERT_TRUE(engine::Scenes::Load("Field"));
    Frame();
    const Ref<SceneObject> first = Find("First");
    ASSERT_TRUE(first);
    const Ref<Mover> m1 = first->Get<Mover>();
    EXPECT_EQ(m1->label, "changed");
    EXPECT_FLOAT_EQ(m1->speed, 2.0f) << "fields not overridden keep the template's values";
    EXPECT_EQ(first->GetTransform().LocalPosition(), glm::vec3(5, 0, 0));
    // The child is found by its new name, while the file goes on addressing it by the id gun.
    const Ref<SceneObject> gun = first->GetTransform().FindChild("BigGun");
    ASSERT_TRUE(gun);
    EXPECT_EQ(gun->Get<Probe>()->note, "big");
    EXPECT_EQ(m1->target, gun) << "a reference inside the template points into this instance";
    EXPECT_FALSE(first->GetTransform().FindChild("Hat")->IsActiveSelf());
    // Only the added Probe sits on the root; the gun's Probe belongs to the child and is not
    // counted.
    ASSERT_EQ(first->GetAll<Probe>().size(), 1u);
    EXPECT_EQ(first->Get<Probe>()->note, "added");
    // u2 sets no name, so it keeps the template's. Comparing with m1->buddy below confirms that
    // the object found is the instance and not the template.
    const Ref<SceneObject> second = Find("Unit");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Get<Mover>()->label, "base");
    EXPECT_EQ(m1->buddy, second->Get<Mover>());
    EXPECT_EQ(second->GetTransform().FindChild("Gun")->Get<Probe>()->note, "gun");
    EXPECT_EQ(second->Get<Mover>()->target, second->GetTransform().FindChild("Gun"));
    const Ref<Mover> watcher = Find("watcher")->Get<Mover>();
    EXPECT_EQ(watcher->target, gun);
    ASSERT_EQ(watcher->others.size(), 2u);
    EXPECT_EQ(watcher->others[0], second->GetTransform().FindChild("Hat"));
    EXPECT_EQ(watcher->others[1], first);
    // the template itself is untouched
    const Ref<SceneObject> tpl = engine::Builtin::Load<SceneObject>("Templates/Unit");
    ASSERT_TRUE(tpl);
    EXPECT_EQ(tpl->Get<Mover>()->label, "base");
    EXPECT_FALSE(tpl->IsActiveInHierarchy()) << "templates never run";
}

// FutureThing has no C++ type here, yet the file loads, unlike one naming an unknown type such as
// Nope. The fields stay as raw JSON, to be read back or dumped.
TEST_F(SceneFile, PlaceholderTypesKeepTheirFieldsAsData) {
    folder.Scene("Ahead", R"({"format": "scene/1", "objects": [
        {"id": "x", "components": [{"type": "FutureThing", "fields": {"anything": [1, 2], "ref": "#x"}}]} ]})");
    ASSERT_TRUE(engine::Scenes::Load("Ahead"));
    Frame();
    const Ref<SceneObject> x = Find("x");
    ASSERT_TRUE(x);
    const Ref<engine::PlaceholderComponent> p = x->Get<engine::PlaceholderComponent>();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->TypeName(), "FutureThing");
    EXPECT_EQ(p->Fields()["anything"], base::Json::array({1, 2}));
    EXPECT_NE(engine::DumpObject(x).find("anything = [1,2]"), std::string::npos) << engine::DumpObject(x);
}

}  // namespace

namespace {

class SceneFileCycles : public ContentTest {};

// The fault sits in the third object so that the references between a and b are already in place
// when loading fails.
TEST_F(SceneFileCycles, AFailedFileWithComponentsReferringToEachOtherLeavesNothingBehind) {
    // a and b refer to each other, then the last object fails: the validated components are
    // let go without a leak (the sanitizer build checks) and without a hook
    folder.Scene("Cycle", R"({"format": "scene/1", "objects": [
        {"id": "a", "components": [{"type": "Mover", "fields": {"buddy": "#b/Mover",
            "onDone": [{"target": "#b", "type": "Mover", "method": "Ping"}]}}]},
        {"id": "b", "components": [{"type": "Mover", "fields": {"buddy": "#a/Mover"}}]},
        {"id": "c", "components": [{"type": "Mover", "fields": {"speed": "fast"}}]} ]})");
    base::LogCapture log;
    EXPECT_FALSE(engine::Scenes::Load("Cycle"));
    EXPECT_TRUE(log.Contains("objects[2].components[0].fields.speed: expected a number"));
    Frame();
    EXPECT_TRUE(engine::AllObjects().empty());
}

}  // namespace

namespace {

/// A type that registers only after a scene named it.
struct LateThing final : engine::Component {
    Ref<SceneObject> target;
    std::vector<Ref<SceneObject>> more;
    // The key "target" matches the one in the scene below. A clone that looked its type up by name
    // could therefore become a real LateThing, which is what the test must be able to notice.
    void Serialize(engine::Archive& a) {
        a.Field("target", target);
        a.Field("more", more);
    }
};

TEST_F(SceneFile, APlaceholderClonesAsDataEvenAfterItsNameIsRegistered) {
    // Has to come before Load: a type name that is neither registered nor a placeholder makes the
    // whole file fail.
    engine::ComponentRegistry::RegisterPlaceholder("LateThing");
    folder.Scene("Early", R"({"format": "scene/1", "objects": [
        {"id": "x", "name": "Early", "components": [{"type": "LateThing", "fields": {"target": "#x"}}]} ]})");
    ASSERT_TRUE(engine::Scenes::Load("Early"));
    Frame();
    const Ref<SceneObject> x = Find("Early");
    ASSERT_TRUE(x && x->Get<engine::PlaceholderComponent>());
    // From here on the same name leads to a real type, so the clone must follow what the original
    // is and not what its name now means.
    engine::ComponentRegistry::Register<LateThing>("LateThing");
    const Ref<SceneObject> copy = engine::Clone(x);
    ASSERT_TRUE(copy);
    const Ref<engine::PlaceholderComponent> p = copy->Get<engine::PlaceholderComponent>();
    ASSERT_TRUE(p) << "the copy stays what the original is";
    // The reference is still the text from the file, because a placeholder's data is not resolved
    // into an object.
    EXPECT_EQ(p->Fields()["target"], "#x");
}

}  // namespace
