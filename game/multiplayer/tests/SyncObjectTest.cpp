/*
 * Checks how changes among the children of a synced holder object travel from the client that owns
 * a character to the other clients in a room. HeroPool builds the same small character on a
 * client, with a recorder beside the real sync that notes the calls it gets as text. HeroRoom
 * brings the clients into one room, creates the character on client 0 and finds a client's copy by
 * view id. The tests change children on the owner, step the world and compare the recorded text
 * and child names on the copies.
 */
#include "RoomWorld.h"

#include <game/GameTypes.h>
#include <game/multiplayer/Core/StaticMethods.h>
#include <game/multiplayer/Objects/SyncObject.h>
#include <game/multiplayer/Player/SyncPlayer.h>

#include <character/CharacterTypes.h>
#include <character/ItemList.h>
#include <character/ItemManager.h>

#include <engine/content/ComponentRegistry.h>
#include <netplay/TemplatePool.h>

#include <memory>
#include <mutex>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

constexpr const char* kHeroPath = "Templates/NetHero";

// Puts a comma before each number but the first, so {0, 0} becomes "0,0" and an empty array an
// empty string. The expected strings in the tests depend on this exact form.
std::string Join(const net::room::IntArray& v) {
    std::string s;
    for (const std::int32_t i : v) {
        if (!s.empty()) s += ',';
        s += std::to_string(i);
    }
    return s;
}

/// Records the structure calls a character's copy receives, beside its `SyncPlayer`.
class StructureCalls final : public engine::Component {
public:
    std::vector<std::string> calls;

    void Serialize(engine::Archive&) {}
    // A line such as "active 0,0 1 on" holds the child indices that lead from the root to the
    // holder, then the indices of the switched children, then the new state.
    void NetworkSetActive(const net::room::IntArray& path, const net::room::IntArray& indices, bool on) {
        calls.push_back("active " + Join(path) + " " + Join(indices) + (on ? " on" : " off"));
    }
    void Item_NetworkDestroy(const net::room::IntArray& path, const net::room::IntArray& indices) {
        calls.push_back("destroy " + Join(path) + " " + Join(indices));
    }
    void NetworkInstantiate(const net::room::IntArray& path, const net::room::IntArray& ids, bool left, bool holder) {
        calls.push_back("instantiate " + Join(path) + " " + Join(ids) + (left ? " left" : " right") +
                        (holder ? " holder" : " hand"));
    }
    [[nodiscard]] int Count(const std::string& call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
};

// Both tests call this, and the once flag keeps the registrations to a single time per process. A
// call finds its handler by the name given here, so the names must equal those the sync sends.
void RegisterRecorder() {
    static std::once_flag once;
    std::call_once(once, [] {
        engine::ComponentRegistry::Register<StructureCalls>("StructureCalls");
        netplay::RemoteMethods::Register<StructureCalls>("NetworkSetActive", &StructureCalls::NetworkSetActive);
        netplay::RemoteMethods::Register<StructureCalls>("Item_NetworkDestroy", &StructureCalls::Item_NetworkDestroy);
        netplay::RemoteMethods::Register<StructureCalls>("NetworkInstantiate", &StructureCalls::NetworkInstantiate);
    });
}

/// A character: root (view, items, player sync, recorder) > "Mount" > "Holder" (synced) with
/// the children A, B, C and D. Item 5's model is named " Rifle " (blanks kept on purpose).
class HeroPool final : public netplay::TemplatePool {
public:
    // Builds only kHeroPath itself and passes other paths on to the built-in pool. The order of
    // creation fixes the indices the tests use: Mount is child 0 of the root and Holder child 0 of
    // Mount, hence the path 0,0, with A to D at 0 to 3.
    Ref<SceneObject> Instantiate(const std::string& path, glm::vec3 position, glm::quat rotation) override {
        if (path != kHeroPath) return inner_.Instantiate(path, position, rotation);
        Ref<SceneObject> root = SceneObject::Create("Hero");
        root->SetActive(false);
        root->GetTransform().SetPositionAndRotation(position, rotation);
        (void)root->AddComponent<netplay::NetView>();
        const Ref<kit::ItemManager> items = root->AddComponent<kit::ItemManager>();
        items->itemList = engine::Ref<kit::ItemList>(new kit::ItemList());
        // Item 5's model has a blank on each side of its name, while the child added by the test
        // is called "Rifle(Clone)". The two match only if both the suffix and the blanks are
        // ignored.
        for (const auto& [id, model] : {std::pair{5, " Rifle "}, std::pair{9, "Knife"}}) {
            kit::Item record;
            record.id = id;
            record.name = model;
            record.modelObject = SceneObject::Create(model);
            record.modelObject->SetActive(false);
            items->itemList->Add(record);
        }
        (void)root->AddComponent<SyncPlayer>();
        (void)root->AddComponent<StructureCalls>();
        const Ref<SceneObject> mount = SceneObject::Create("Mount", root);
        const Ref<SceneObject> holder = SceneObject::Create("Holder", mount);
        for (const char* name : {"A", "B", "C", "D"}) (void)SceneObject::Create(name, holder);
        holder->AddComponent<SyncObject>()->isWeaponHolder = true;
        return root;
    }
    void Destroy(const Ref<SceneObject>& object) override { inner_.Destroy(object); }

private:
    netplay::BuiltinTemplatePool inner_;
};

kit::ItemReference RifleReference() {
    kit::ItemReference r;
    r.id = 5;
    r.name = "Rifle";
    return r;
}

class HeroRoom {
public:
    static constexpr std::size_t kClients = 3;

    // The first `joined` clients enter before the character exists; the rest can follow through
    // JoinRoom. Room id and password are set on all three, so a late joiner needs no more
    // preparation. At the end it waits for each joined client to find its own copy.
    explicit HeroRoom(std::size_t joined) : world(kClients) {
        world.clients.RunOnEach([](engine::Client&, std::size_t) {
            netplay::Network::SetTemplatePool(std::make_shared<HeroPool>());
        });
        world.SettleRegionSearch();
        for (std::size_t i = 0; i < kClients; ++i) {
            world.On(i, [] {
                GameManager::RoomId("hero-room");
                GameManager::RoomPwd = "pw";
            });
        }
        world.On(0, [] { RoomWorld::Manager().CreateGameRoom(false); });
        EXPECT_TRUE(world.Until([&] { return InRoom(0) && world.ActiveScene(0) == "Arena"; }));
        for (std::size_t i = 1; i < joined; ++i) JoinRoom(i);
        world.Step(10);
        world.On(0, [&] {
            const Ref<SceneObject> hero = netplay::Network::Instantiate(kHeroPath, glm::vec3(0), glm::quat(1, 0, 0, 0));
            EXPECT_TRUE(hero);
            view = hero ? hero->Get<netplay::NetView>()->ViewId() : netplay::ViewId{};
        });
        for (std::size_t i = 0; i < joined; ++i) {
            EXPECT_TRUE(world.Until([&] { return world.On(i, [&] { return static_cast<bool>(Root()); }); })) << i;
        }
        world.Step(5);
    }

    void JoinRoom(std::size_t i) {
        world.On(i, [] { RoomWorld::Manager().JoinGameRoom(); });
        EXPECT_TRUE(world.Until([&] { return InRoom(i) && world.ActiveScene(i) == "Arena"; })) << i;
    }
    bool InRoom(std::size_t i) {
        return world.On(i, [] { return RoomWorld::Room().InRoom(); });
    }
    // Looks the view up on the client that is current, so the same call gives a different object
    // on each client and belongs inside world.On. Null until the copy has arrived.
    [[nodiscard]] Ref<SceneObject> Root() const {
        const Ref<netplay::NetView> v = netplay::Network::Find(view);
        return v ? v->Owner() : nullptr;
    }
    [[nodiscard]] Ref<SceneObject> Holder() const { return StaticMethods::FindTargetChild({0, 0}, Root()); }
    /// The holder's children on client `c`: names, an inactive one in brackets.
    std::string HolderOn(std::size_t c) {
        // With B switched off this gives "A(B)CD". The holder is used without a null test, so the
        // copy must already exist on client `c`.
        return world.On(c, [&] {
            std::string s;
            const engine::Transform& t = Holder()->GetTransform();
            for (std::size_t i = 0; i < t.ChildCount(); ++i) {
                const Ref<SceneObject> child = t.Child(i);
                s += child->IsActiveSelf() ? child->Name() : "(" + child->Name() + ")";
            }
            return s;
        });
    }
    std::vector<std::string> CallsOn(std::size_t c) {
        return world.On(c, [&] {
            const Ref<SceneObject> root = Root();
            return root ? root->Get<StructureCalls>()->calls : std::vector<std::string>{};
        });
    }

    RoomWorld world;
    netplay::ViewId view{};
};

TEST(SyncObject, EquippingUnderAHolderReachesEveryCopyAndALaterJoiner) {
    kit::RegisterCharacterTypes();
    RegisterGameTypes();
    RegisterRecorder();
    // Two clients are in before the change and client 2 enters after it, so one loop checks both a
    // copy that was there at the time and one made on joining.
    HeroRoom room(2);
    RoomWorld& world = room.world;

    // The owner holds item 5 and its model appears under the holder: a copy made from the
    // template is named with "(Clone)", the model itself has blanks around its name.
    world.On(0, [&] {
        ASSERT_TRUE(room.Root()->Get<kit::ItemManager>()->AddItem(RifleReference()));
        (void)SceneObject::Create("Rifle(Clone)", room.Holder());
    });
    room.JoinRoom(2);
    for (std::size_t c : {1u, 2u}) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(world.Until([&] {
            const auto calls = room.CallsOn(c);
            return std::count(calls.begin(), calls.end(), "instantiate 0,0 5 right holder") == 1;
        }));
        // Every child found new got its own sync, and reported being switched on.
        const auto calls = room.CallsOn(c);
        // Indices 0 to 3 are A to D, which existed before but had no sync, and 4 is the added
        // "Rifle(Clone)". A count of one also rules out a child reported twice.
        for (const char* line : {"active 0,0 0 on", "active 0,0 1 on", "active 0,0 2 on", "active 0,0 3 on", "active 0,0 4 on"}) {
            EXPECT_EQ(std::count(calls.begin(), calls.end(), line), 1) << line;
        }
    }
    world.On(0, [&] {
        const Ref<SceneObject> holder = room.Holder();
        for (std::size_t i = 0; i < holder->GetTransform().ChildCount(); ++i) {
            EXPECT_TRUE(holder->GetTransform().Child(i)->Get<SyncObject>()) << i;
            EXPECT_FALSE(holder->GetTransform().Child(i)->Get<SyncObject>()->syncImmediateChildren);
            EXPECT_TRUE(holder->GetTransform().Child(i)->Get<SyncObject>()->isWeaponHolder);
        }
    });
    // A child that matches no item is given a sync but not announced.
    world.On(0, [&] { (void)SceneObject::Create("Scope", room.Holder()); });
    // Gives a wrong second instantiate time to arrive; without these steps the count of one could
    // hold merely because nothing had come yet.
    world.Step(10);
    for (std::size_t c : {1u, 2u}) {
        const auto calls = room.CallsOn(c);
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& l) { return l.starts_with("instantiate"); }), 1);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "active 0,0 5 on"), 1);
    }
}

TEST(SyncObject, SwitchingAndRemovingChildrenMirrorsOnCopiesAndNotFromThem) {
    kit::RegisterCharacterTypes();
    RegisterGameTypes();
    RegisterRecorder();
    HeroRoom room(3);
    RoomWorld& world = room.world;
    // A first change of children gives A to D their own syncs.
    world.On(0, [&] { (void)SceneObject::Create("E", room.Holder()); });
    world.Step(10);

    // Switching a child off on the owner switches it off on every copy.
    world.On(0, [&] { room.Holder()->GetTransform().Child(1)->SetActive(false); });
    // E matches no item and is not announced, so the copies still list just A to D.
    for (std::size_t c : {1u, 2u}) EXPECT_TRUE(world.Until([&] { return room.HolderOn(c) == "A(B)CD"; })) << c;

    // A copy switching its own child sends nothing: the owner and the other copy keep theirs.
    world.On(1, [&] { room.Holder()->GetTransform().Child(0)->SetActive(false); });
    world.Step(10);
    EXPECT_EQ(room.HolderOn(0), "A(B)CDE");
    EXPECT_EQ(room.HolderOn(2), "A(B)CD");

    // Removing two of the children reaches every copy as the same two removals.
    for (std::size_t c : {1u, 2u}) world.On(c, [&] { room.Root()->Get<StructureCalls>()->calls.clear(); });
    world.On(0, [&] {
        // The next line still finds D at index 3, because the object destroyed here has not left
        // its parent yet. The owner ends up with A, C and E.
        engine::Destroy(room.Holder()->GetTransform().Child(1));
        engine::Destroy(room.Holder()->GetTransform().Child(3));
    });
    world.Step(1);
    EXPECT_EQ(room.HolderOn(0), "ACE");
    EXPECT_TRUE(world.Until([&] { return room.HolderOn(2) == "AC"; }));
    world.Step(10);
    EXPECT_EQ(room.HolderOn(2), "AC");
    const auto calls = room.CallsOn(2);
    // One call carries both removals, with indices counted before either child left: B was 1 and D
    // was 3. Counting again after the first removal would hit the wrong child, since D moves to 2
    // once B is gone.
    EXPECT_EQ(calls, std::vector<std::string>{"destroy 0,0 1,3"});
}

}  // namespace
}  // namespace game::test
