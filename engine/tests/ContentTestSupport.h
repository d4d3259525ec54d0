/*
 * Gives the content tests their component and asset types, a record of hook calls, and a fixture
 * with a temporary content folder and a client. Each type lists its stored fields in Serialize,
 * under the names used in the JSON, and RegisterTypes ties the classes to the type names found
 * there. Hooks and bound methods append to Calls(), which the tests compare with the expected
 * order. The fixture clears that list and the Keeper instance before each test, since both outlive
 * a single test.
 */
#pragma once

#include <sf_test/ContentFolder.h>

#include <engine/content/Archive.h>
#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/content/ComponentRegistry.h>
#include <engine/content/Scenes.h>

#include <base/Log.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace contenttest {

// The numbers must agree with the EnumNames entries further down, which give them their names in
// content.
enum class Team { Blue = 0, Red = 1 };

/// Looks like the engine's colour, curve and gradient types, so the archive's duck typing is
/// exercised without depending on them.
struct Tint {
    float r = 0, g = 0, b = 0, a = 1;
};
struct Key {
    float time = 0, value = 0, inTangent = 0, outTangent = 0;
};
class Curve {
public:
    Curve() = default;
    explicit Curve(std::vector<Key> keys) : keys_(std::move(keys)) {}
    [[nodiscard]] const std::vector<Key>& Keys() const { return keys_; }
    // Ignores the time and returns the first key's value, or 0 without keys. The tests need the
    // keys, not real interpolation.
    [[nodiscard]] float Evaluate(float) const { return keys_.empty() ? 0.0f : keys_[0].value; }

private:
    std::vector<Key> keys_;
};

struct ColorKey {
    Tint color;
    float time = 0;
};
struct AlphaKey {
    float alpha = 1, time = 0;
};
enum class FadeMode { Blend, Fixed };
class Fade {
public:
    Fade() = default;
    Fade(std::vector<ColorKey> c, std::vector<AlphaKey> a, FadeMode m) : colors_(std::move(c)), alphas_(std::move(a)), mode_(m) {}
    [[nodiscard]] const std::vector<ColorKey>& ColorKeys() const { return colors_; }
    [[nodiscard]] const std::vector<AlphaKey>& AlphaKeys() const { return alphas_; }
    [[nodiscard]] FadeMode Mode() const { return mode_; }
    // Returns the default Tint, opaque black, whatever keys are set.
    [[nodiscard]] Tint Evaluate(float) const { return {}; }

private:
    std::vector<ColorKey> colors_;
    std::vector<AlphaKey> alphas_;
    FadeMode mode_ = FadeMode::Blend;
};

/// A record of the value kinds that look like engine types.
struct Look {
    Tint tint;
    Curve curve;
    Fade fade;
    // The constructor takes w first, so this is the identity rotation.
    glm::quat spin{1, 0, 0, 0};
    glm::vec4 plane{0, 0, 0, 0};
    void Serialize(engine::Archive& a) {
        a.Field("tint", tint);
        a.Field("curve", curve);
        a.Field("fade", fade);
        a.Field("spin", spin);
        a.Field("plane", plane);
    }
};

/// Every hook and method call of test components, as "object.What", in call order.
inline std::vector<std::string>& Calls() {
    // There is one list per thread, so a hook that ran on another thread would not show up in the
    // test's list.
    thread_local std::vector<std::string> calls;
    return calls;
}

// A plain record, not a component: having a Serialize member lets it be a field of Mover and an
// element of its lists.
struct Stats {
    int hp = 100;
    std::vector<std::string> tags;
    void Serialize(engine::Archive& a) {
        a.Field("hp", hp);
        a.Field("tags", tags);
    }
};

/// A record with an event of its own, kept in lists (as generator points are).
struct Trigger {
    std::string id;
    engine::ContentEvent<> onFire;
    void Serialize(engine::Archive& a) {
        a.Field("id", id);
        a.Field("onFire", onFire);
    }
};

// Carries one field of nearly every kind the archive handles: numbers of several widths, an enum,
// vectors, records, lists, references and events. Content that leaves a field out should find the
// default given here, so changing a default can change what tests expect.
class Mover : public engine::Component {
public:
    std::vector<Trigger> triggers;
    float speed = 1.5f;
    int count = 0;
    std::int64_t big = 0;
    std::uint8_t small = 0;
    double precise = 0;
    bool flag = false;
    std::string label = "none";
    Team team = Team::Blue;
    glm::vec3 offset{0, 0, 0};
    glm::vec2 size{1, 1};
    glm::quat spin{1, 0, 0, 0};
    Tint tint;
    Curve curve;
    std::vector<glm::vec3> waypoints;
    Stats stats;
    std::vector<Stats> squads;
    engine::Ref<engine::SceneObject> target;
    engine::Ref<Mover> buddy;
    std::vector<engine::Ref<engine::SceneObject>> others;
    engine::ContentEvent<int> onHit;
    engine::ContentEvent<> onDone;
    // Left out of Serialize on purpose of the check in the clone tests, which expect a copy to
    // have 7 here.
    int notSerialized = 7;

    // The two counters are not stored fields either; they show which object a bound event reached
    // and with what value.
    std::vector<int> hits;
    int pings = 0;

    void Hit(int amount) {
        hits.push_back(amount);
        Calls().push_back(std::string(Name()) + ".Hit(" + std::to_string(amount) + ")");
    }
    void Ping() {
        ++pings;
        Calls().push_back(std::string(Name()) + ".Ping");
    }
    void SetLabel(std::string text) { label = std::move(text); }

    void Serialize(engine::Archive& a) {
        a.Field("speed", speed);
        a.Field("count", count);
        a.Field("big", big);
        a.Field("small", small);
        a.Field("precise", precise);
        a.Field("flag", flag);
        a.Field("label", label);
        a.Field("team", team);
        a.Field("offset", offset);
        a.Field("size", size);
        a.Field("spin", spin);
        a.Field("tint", tint);
        a.Field("curve", curve);
        a.Field("waypoints", waypoints);
        a.Field("stats", stats);
        a.Field("squads", squads);
        a.Field("target", target);
        a.Field("buddy", buddy);
        a.Field("others", others);
        a.Field("onHit", onHit);
        a.Field("onDone", onDone);
        a.Field("triggers", triggers);
        // Fields carry data, while these entries give the names by which an event binding in
        // content can call a method on this component.
        a.Method("Hit", &Mover::Hit);
        a.Method("Ping", &Mover::Ping);
        a.Method("SetLabel", &Mover::SetLabel);
    }
};

/// Records its hooks.
class Probe : public engine::Component {
public:
    std::string note;
    void Serialize(engine::Archive& a) { a.Field("note", note); }

protected:
    void OnCreate() override { Calls().push_back(std::string(Name()) + ".OnCreate"); }
    void OnStart() override { Calls().push_back(std::string(Name()) + ".OnStart"); }
    void OnDestroyed() override { Calls().push_back(std::string(Name()) + ".OnDestroyed"); }
};

/// The game's singleton pattern: the first one created wins; a later one disables itself,
/// destroys its object and must not clear the instance.
class Keeper : public engine::Component {
public:
    // Returns a reference to the thread's own slot, so that OnCreate can fill it and the fixture
    // can empty it.
    static engine::Ref<Keeper>& Instance() {
        thread_local engine::Ref<Keeper> instance;
        return instance;
    }
    int order = 0;
    void Serialize(engine::Archive& a) { a.Field("order", order); }

protected:
    // With the slot empty the object claims it. Otherwise it switches itself off, asks for its
    // object to be destroyed and returns before the assignment, so the first instance stays in
    // place.
    void OnCreate() override {
        if (Instance()) {
            SetEnabled(false);
            engine::Destroy(Owner());
            return;
        }
        Instance() = engine::Ref<Keeper>(this);
    }
    void OnStart() override { Calls().push_back("Keeper" + std::to_string(order) + ".OnStart"); }
    void OnDestroyed() override {
        // This hook belongs to rejected Keepers too, so the slot is emptied only by the object
        // that holds it.
        if (Instance().Get() == this) Instance().Reset();
    }
};

// An asset rather than a component, with references to a text asset and to a scene object beside
// its plain fields and records.
class Catalog : public engine::DataAsset {
public:
    std::string title;
    std::vector<Stats> levels;
    engine::Ref<engine::TextAsset> notes;
    engine::Ref<engine::SceneObject> crate;
    Team team = Team::Blue;
    void Serialize(engine::Archive& a) {
        a.Field("title", title);
        a.Field("levels", levels);
        a.Field("notes", notes);
        a.Field("crate", crate);
        a.Field("team", team);
    }
};

}  // namespace contenttest

template <>
struct engine::EnumNames<contenttest::Team> {
    // Lets content write "Red" where the field holds 1. The array is static, so the returned span
    // stays valid after the call.
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry entries[] = {{0, "Blue"}, {1, "Red"}};
        return entries;
    }
};

namespace contenttest {

inline void RegisterTypes() {
    // SetUp calls this before each test, but the registrations may be made only once per process.
    // As the function is inline, all source files that include this header share the one flag.
    static std::once_flag once;
    std::call_once(once, [] {
        engine::ComponentRegistry::Register<Mover>("Mover");
        engine::ComponentRegistry::Register<Probe>("Probe");
        engine::ComponentRegistry::Register<Keeper>("Keeper");
        engine::ComponentRegistry::RegisterAsset<Catalog>("Catalog");
        // Gives the name a registration without any class, so that a scene can mention a type this
        // program doesn't have.
        engine::ComponentRegistry::RegisterPlaceholder("FutureThing");
    });
}

using ContentFolder = sf_test::ContentFolder;

/// A client on a manual clock pointed at a content folder.
class ContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTypes();
        Calls().clear();
        Keeper::Instance().Reset();
        engine::SetContentRoot(folder.Root());
    }
    // Runs while the client member still exists, so the static reference is let go before the
    // client is destroyed.
    void TearDown() override { Keeper::Instance().Reset(); }
    void Frame() { client.Advance(1.0 / 60.0); }

    // Members are destroyed in reverse order, so the client goes first and the folder is still
    // there while it shuts down.
    ContentFolder folder;
    engine::Client client;
};

}  // namespace contenttest
