/*
 * Runs several clients in one room and checks what a character's remote calls do on each of them.
 * CallRoom enters the clients, gives each player a character and keeps its view id and actor
 * number; Sync then finds that character on whichever client is current. The first test plays a
 * table of calls, sent through the relay or handed straight to receivers, and its rows build on
 * each other's results. The other two follow aiming and thrown grenades from the owner to the
 * copies, one of them also with a client that joins late.
 */
#include "KitPlayers.h"

#include <game/GameTypes.h>
#include <game/match/DeathMatchManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/multiplayer/Core/ItemWrapper.h>
#include <game/multiplayer/Core/SceneDatabase.h>
#include <game/multiplayer/Player/SyncPlayer.h>
#include <game/player/MP_vParachuteController.h>
#include <game/player/MP_vThrowManager.h>

#include <character/CharacterTypes.h>
#include <character/ItemList.h>
#include <character/ItemManager.h>

#include <engine/content/Builtin.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>
#include <engine/physics/RigidBody.h>
#include <engine/platform/InputSystem.h>
#include <netplay/TemplatePool.h>

#include <array>
#include <optional>
#include <utility>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;
using net::room::Target;

constexpr const char* kPlayerPath = "Templates/NetPlayer";
constexpr const char* kStackPath = "Templates/DroppedStack";
// Its template carries a NetView like the stack's, but no item on the list names it as its drop
// object. The rows that ask for an arbitrary template rest on that difference.
constexpr const char* kForbiddenPath = "Templates/Forbidden";
constexpr int kNoTemplate = 5;
constexpr int kKnife = 9;
constexpr int kGrenade = 201;

// Writes its templates after AddCharacterContent, because an ofstream does not create folders and
// Resources/Templates must exist by then. Grenade needs its RigidBody, since the throw test reads
// the launched object's velocity from it.
void AddCallContent(const std::filesystem::path& root) {
    AddCharacterContent(root);
    const auto write = [&](const char* name, const char* text) {
        std::ofstream(root / "Resources/Templates" / (std::string(name) + ".template.json")) << text;
    };
    write("Grenade", R"({"format": "template/1", "root": {"id": "g", "name": "Grenade", "components": [
        {"type": "RigidBody"}, {"type": "SphereCollider", "fields": {"radius": 0.1}}]}})");
    write("Knife", R"({"format": "template/1", "root": {"id": "k", "name": "Knife", "components": []}})");
    write("DroppedStack", R"({"format": "template/1", "root": {"id": "d", "name": "Stack", "components": [{"type": "NetView"}]}})");
    write("Forbidden", R"({"format": "template/1", "root": {"id": "f", "name": "Forbidden", "components": [{"type": "NetView"}]}})");
}

/// The players' item list: a plain item, a knife and a grenade.
Ref<kit::ItemList> CallItems() {
    const Ref<kit::ItemList> list = engine::MakeRef<kit::ItemList>();
    kit::Item plain;
    // This item has no model, so an instantiate that names id 5 places nothing for it, just as for
    // id 777, which is not on the list at all.
    plain.id = kNoTemplate;
    plain.name = "Plain";
    list->Add(plain);
    kit::Item knife;
    knife.id = kKnife;
    knife.name = "Knife";
    knife.modelObject = engine::Builtin::LoadTemplate("Templates/Knife");
    list->Add(knife);
    kit::Item grenade;
    grenade.id = kGrenade;
    grenade.name = "Frag Grenade";
    grenade.type = kit::ItemType::Explosive;
    grenade.modelObject = engine::Builtin::LoadTemplate("Templates/Grenade");
    // The sole drop path on the list. The master accepts a request for this template from the
    // character's controller and refuses one for kForbiddenPath.
    grenade.dropObjectPath = kStackPath;
    list->Add(grenade);
    return list;
}

/// The networked player: the kit's humanoid with a view observing its sync, a networked throw
/// manager and parachute under it, and an item list of a plain item, a knife and a grenade.
std::shared_ptr<KitCharacterPool> CallPlayerPool() {
    // One item list per pool, made with its first character.
    return SyncedKitPool(kPlayerPath, [list = Ref<kit::ItemList>()](const Ref<SceneObject>& o) mutable {
        // The captured reference starts null and the lambda is mutable, so the first character
        // fills it and later ones from the same pool share that list.
        if (!list) list = CallItems();
        o->Get<kit::ItemManager>()->itemList = list;
        const Ref<SceneObject> thrower = SceneObject::Create("Throw");
        thrower->GetTransform().SetParent(o, false);
        (void)thrower->AddComponent<MP_vThrowManager>();
        const Ref<SceneObject> chute = SceneObject::Create("Parachute");
        chute->GetTransform().SetParent(o, false);
        (void)chute->AddComponent<MP_vParachuteController>();
    });
}

std::string PoseJson(glm::vec3 p) { return base::json::Dump(base::Json{{"x", p.x}, {"y", p.y}, {"z", p.z}}); }
// The glm constructor takes w first, so quat(1, 0, 0, 0) is no rotation and is written with w 1
// and x, y and z 0.
std::string PoseJson(glm::quat q) {
    return base::json::Dump(base::Json{{"x", q.x}, {"y", q.y}, {"z", q.z}, {"w", q.w}});
}
std::string Wrapper(int id, int amount = 1) {
    kit::ItemReference item;
    item.id = id;
    item.amount = amount;
    return ItemWrapper({item}).ToJson();
}

/// Clients in one room on a floor, each of the first `players` with its own character.
/// A level whose set-up never completes, so calls that wait for it are seen waiting.
class SettingUpLevel final : public LevelManager {
public:
    // Ends at once and leaves isGameLevelSetupCompleted alone, so this routine does not turn the
    // false that the test stores there into true.
    engine::Routine SetupingLevel() override { co_return; }
};

// The arrays are indexed by player number, which is also the number of the client that owns the
// character. Entries beyond the constructor's `players` keep their default values, so Sync is
// meant for the players that were created.
class CallRoom {
public:
    static constexpr std::size_t kClients = 3;

    // Content, types and the template pool are in place before the room is entered, since the
    // characters are built from them. Only the first `players` clients enter here; with two,
    // client 2 stays outside and a test can bring it in later.
    explicit CallRoom(std::size_t players) : world(kClients, {}, AddCallContent) {
        kit::RegisterCharacterTypes();
        RegisterGameTypes();
        UseTemplatePool(world, [] { return CallPlayerPool(); });
        world.SettleRegionSearch();
        EXPECT_TRUE(world.EnterOneGameRoom(players, "calls-room"));
        for (std::size_t i = 0; i < players; ++i) {
            world.On(i, [&, i] {
                (void)AddLevelFloor();
                // The x positions step by 3, so the characters stand apart: -15 for player 0, -12
                // for player 1 and -9 for player 2.
                const Ref<SceneObject> player = netplay::Network::Instantiate(
                    kPlayerPath, glm::vec3(-15.0f + 3.0f * static_cast<float>(i), 0.1f, -15.0f), glm::quat(1, 0, 0, 0));
                EXPECT_TRUE(player) << i;
                views[i] = player ? player->Get<netplay::NetView>()->ViewId() : netplay::ViewId{};
                actors[i] = Room().LocalPlayer().actorNumber;
            });
        }
        EXPECT_TRUE(AllStarted(players, players));
        world.Step(40);
    }

    /// Every client of the first `clients` has every character of the first `players` started.
    bool AllStarted(std::size_t clients, std::size_t players) {
        return world.Until([&] {
            for (std::size_t c = 0; c < clients; ++c) {
                for (std::size_t p = 0; p < players; ++p) {
                    // A copy may be missing, or present but not started, so the null test comes
                    // first. The first gap ends this round, and Until asks again later.
                    if (!world.On(c, [&] { return Sync(p) && Sync(p)->Started(); })) return false;
                }
            }
            return true;
        });
    }

    // Looks on the current client, so inside world.On(c, ...) it gives c's copy of player p's
    // character, or the original where c equals p. Null as long as that client has no such view.
    [[nodiscard]] Ref<SyncPlayer> Sync(std::size_t p) const {
        const Ref<netplay::NetView> view = netplay::Network::Find(views[p]);
        return view ? view->Get<SyncPlayer>() : nullptr;
    }
    static net::room::RoomClient& Room() { return RoomWorld::Room(); }

    RoomWorld world;
    std::array<netplay::ViewId, kClients> views{};
    std::array<netplay::ActorNumber, kClients> actors{};
};

int ViewsOf(const char* path) {
    int n = 0;
    for (const auto& view : netplay::Network::Views()) n += view->TemplatePath() == path;
    return n;
}

TEST(SyncPlayerCalls, ScriptedCallsApplyTheOwnersAndTheMastersShareAndForgedOnesChangeNothing) {
    CallRoom room(CallRoom::kClients);
    RoomWorld& world = room.world;
    // Client 0 is the master, client 1 owns the victim, client 2 forges calls in some rows.
    constexpr std::size_t kMaster = 0;
    constexpr std::size_t kVictim = 1;
    constexpr std::size_t kHostile = 2;
    const std::vector<std::size_t> masterOnly{kMaster};

    // Every client gives the victim's character an empty hand, and keeps a scoreboard of the three players.
    std::int32_t hand = 0;
    for (std::size_t c = 0; c < CallRoom::kClients; ++c) {
        world.On(c, [&] {
            const Ref<SceneObject> character = room.Sync(kVictim)->Owner();
            SceneObject::Create("Hand")->GetTransform().SetParent(character, false);
            // The index of the new hand is taken from the child count, because the pool has
            // already put other children under the character. One variable serves all three
            // clients, so their characters must have equal child counts at this point.
            hand = static_cast<std::int32_t>(character->GetTransform().ChildCount()) - 1;
            // Rows made here, not by the scoreboard's own room events: it never starts.
            const Ref<SceneObject> holder = SceneObject::Create("Scoreboard");
            holder->SetActive(false);
            const Ref<DeathMatchManager> board = holder->AddComponent<DeathMatchManager>();
            DeathMatchManager::Instance = board;
            for (std::size_t p = 0; p < CallRoom::kClients; ++p) {
                PlayerInfo row;
                row.actId = Number(room.actors[p]);
                // Players 0 and 2 are blue and player 1, the victim, is red. Rows are added in
                // player order, so playerInfo[p] belongs to player p.
                row.isBlueTeam = p % 2 == 0;
                board->playerInfo.push_back(row);
            }
        });
    }
    const auto handItems = [&](std::size_t c) {
        return world.On(c, [&] {
            std::string names;
            const Ref<SceneObject> h = room.Sync(kVictim)->Owner()->GetTransform().Child(static_cast<std::size_t>(hand));
            for (const Ref<SceneObject>& item : h->GetTransform().Children()) {
                // A negative x scale marks a mirrored item with "~", and a blank ends each name. A
                // mirrored knife followed by a plain one reads "Knife~ Knife ".
                names += engine::WithoutCloneSuffix(item->Name()) + (item->GetTransform().LocalScale().x < 0 ? "~" : "") + " ";
            }
            return names;
        });
    };
    const auto score = [&](std::size_t c, std::size_t p) {
        return world.On(c, [&] {
            for (const PlayerInfo& row : DeathMatchManager::Instance->playerInfo) {
                if (row.actId == Number(room.actors[p])) return std::pair<int, int>(row.totalKill, row.totalDeath);
            }
            // A player without a row gives -1 and -1, which no expected score equals.
            return std::pair<int, int>(-1, -1);
        });
    };
    const auto views = [&](std::size_t c, const char* path) { return world.On(c, [&] { return ViewsOf(path); }); };
    const auto chute = [&](std::size_t c) {
        return world.On(c, [&] {
            const Ref<MP_vParachuteController> p = room.Sync(kVictim)->ParachuteComponent();
            return std::pair<bool, int>(p->usingParachute, p->exitState);
        });
    };
    const auto aiming = [&](std::size_t c) {
        return world.On(c, [&] { return room.Sync(kVictim)->ThrowComponent()->isAiming; });
    };

    // The victim holds three grenades and drops one: only the master creates the stack, as a
    // room object carrying the dropped item, and every client sees that one object.
    world.On(kVictim, [&] {
        const Ref<kit::ItemManager> items = room.Sync(kVictim)->Get<kit::ItemManager>();
        kit::ItemReference grenades;
        grenades.id = kGrenade;
        grenades.amount = 3;
        ASSERT_TRUE(items->AddItem(grenades));
        // Dropping one of three leaves two. The stack made here is the base for the counts in the
        // script, which go from 1 to 2 to 3.
        items->DropItem(items->GetItem(kGrenade), 1);
        EXPECT_EQ(items->GetItem(kGrenade)->amount, 2);
    });
    for (std::size_t c = 0; c < CallRoom::kClients; ++c) {
        EXPECT_TRUE(world.Until([&] { return views(c, kStackPath) == 1; })) << c;
    }
    world.On(kVictim, [&] {
        for (const auto& view : netplay::Network::Views()) {
            if (view->TemplatePath() != kStackPath) continue;
            EXPECT_EQ(view->OwnerActor(), netplay::ActorNumber{}) << "a room object";
            // The stack carries a single value, the wrapper as JSON text, from which a client can
            // read what item and amount lie there.
            ASSERT_EQ(view->InstantiationData().size(), 1u);
            const std::optional<ItemWrapper> dropped = ItemWrapper::FromJson(*view->InstantiationData()[0].As<std::string>());
            ASSERT_TRUE(dropped);
            ASSERT_EQ(dropped->items.size(), 1u);
            EXPECT_EQ(dropped->items[0].id, kGrenade);
            EXPECT_EQ(dropped->items[0].amount, 1);
        }
    });

    // Relay sends the call with SendCall from the row's client. Receivers skips that and invokes
    // the method directly on each client in `at`, which shows that the receiving side checks the
    // sender on its own.
    enum class Via { Relay, Receivers };
    // RelayRefuses is looked for in the sender's log and ReceiversRefuse in the log of each
    // receiver. For Applied the loop waits for `holds`, which may also describe an unchanged
    // state, as for a drop that reaches a client other than the master.
    enum class Outcome { Applied, RelayRefuses, ReceiversRefuse };
    struct Row {
        const char* what;
        std::size_t from;
        std::size_t on;  // whose character's view carries the call
        std::string method;
        netplay::ObjectArray args;
        // Chooses the receivers of a relayed call. For a directly handed call it is just copied
        // into the call info, and `at` decides where the method runs.
        Target target;
        Via via;
        Outcome outcome;
        /// The clients that receive it (empty: all but the sender).
        std::vector<std::size_t> at;
        /// Holds on every client once the row is applied or refused.
        std::function<bool(std::size_t client)> holds;
    };
    const glm::quat upright(1, 0, 0, 0);
    // Player 1 starts at (-12, 0.1, -15), so this point lies 0.9 above the victim's start, close
    // to the character whose view carries the drops.
    const std::string near = PoseJson(glm::vec3(-12.0f, 1.0f, -15.0f));
    // Target::Others leaves out the sender, so the victim's own client sees no change from its
    // calls and is let through. `v` is worked out before this runs, so the state is read on the
    // victim's client too and must exist there.
    const auto others = [&](std::size_t c, bool v) { return c == kVictim || v; };
    // The order of the rows matters, as nothing is reset between them. The hand goes from empty to
    // "Knife~ " and then "Knife~ Knife ", the stacks from 1 to 2 and 3, the victim's score from
    // (1, 1) to (1, 2). A refused row therefore expects the state left by the rows before it, and
    // a new row that changes something shifts the expectations after it.
    const std::vector<Row> script = {
        // Items under a handler.
        {"ids 5 and 9: only 9 has a template, mirrored in a left hand", kVictim, kVictim, "NetworkInstantiate",
         netplay::Arguments(net::room::IntArray{hand}, net::room::IntArray{kNoTemplate, kKnife}, true, false), Target::Others,
         Via::Relay, Outcome::Applied, {}, [&](std::size_t c) { return others(c, handItems(c) == "Knife~ "); }},
        {"a left weapon holder is not mirrored", kVictim, kVictim, "NetworkInstantiate",
         netplay::Arguments(net::room::IntArray{hand}, net::room::IntArray{kKnife}, true, true), Target::Others, Via::Relay,
         Outcome::Applied, {}, [&](std::size_t c) { return others(c, handItems(c) == "Knife~ Knife "); }},
        {"an id without a template places nothing", kVictim, kVictim, "NetworkInstantiate",
         netplay::Arguments(net::room::IntArray{hand}, net::room::IntArray{kNoTemplate, 777}, false, false), Target::Others,
         Via::Relay, Outcome::Applied, {}, [&](std::size_t c) { return others(c, handItems(c) == "Knife~ Knife "); }},
        {"another member's instantiate", kHostile, kVictim, "NetworkInstantiate",
         netplay::Arguments(net::room::IntArray{hand}, net::room::IntArray{kKnife}, false, false), Target::Others,
         Via::Relay, Outcome::RelayRefuses, {}, [&](std::size_t c) { return others(c, handItems(c) == "Knife~ Knife "); }},
        {"another member's instantiate past the relay", kHostile, kVictim, "NetworkInstantiate",
         netplay::Arguments(net::room::IntArray{hand}, net::room::IntArray{kKnife}, false, false), Target::Others,
         Via::Receivers, Outcome::ReceiversRefuse, {},
         [&](std::size_t c) { return others(c, c == kHostile || handItems(c) == "Knife~ Knife "); }},
        // Requests to the master.
        {"a drop reaching a client that is not the master", kVictim, kVictim, "PlayerDropItem",
         netplay::Arguments(std::string(kStackPath), near, PoseJson(upright), 0, Wrapper(kGrenade)), Target::MasterClient,
         Via::Receivers, Outcome::Applied, {kHostile}, [&](std::size_t c) { return views(c, kStackPath) == 1; }},
        {"another member drops an arbitrary template", kHostile, kVictim, "PlayerDropItem",
         netplay::Arguments(std::string(kForbiddenPath), near, PoseJson(upright), 0, Wrapper(kGrenade)),
         Target::MasterClient, Via::Relay, Outcome::RelayRefuses, {},
         [&](std::size_t c) { return views(c, kForbiddenPath) == 0 && views(c, kStackPath) == 1; }},
        {"another member drops a stack past the relay", kHostile, kVictim, "PlayerDropItem",
         netplay::Arguments(std::string(kStackPath), near, PoseJson(upright), 0, Wrapper(kGrenade)), Target::MasterClient,
         Via::Receivers, Outcome::ReceiversRefuse, masterOnly, [&](std::size_t c) { return views(c, kStackPath) == 1; }},
        {"the controller names an arbitrary template", kVictim, kVictim, "PlayerDropItem",
         netplay::Arguments(std::string(kForbiddenPath), near, PoseJson(upright), 0, Wrapper(kGrenade)),
         Target::MasterClient, Via::Relay, Outcome::ReceiversRefuse, masterOnly,
         [&](std::size_t c) { return views(c, kForbiddenPath) == 0 && views(c, kStackPath) == 1; }},
        {"an item that is not on the item list", kVictim, kVictim, "PlayerDropItem",
         netplay::Arguments(std::string(kStackPath), near, PoseJson(upright), 0, Wrapper(777)), Target::MasterClient,
         Via::Relay, Outcome::ReceiversRefuse, masterOnly, [&](std::size_t c) { return views(c, kStackPath) == 1; }},
        {"a drop of a negative amount", kVictim, kVictim, "PlayerDropItem",
         netplay::Arguments(std::string(kStackPath), near, PoseJson(upright), 0, Wrapper(kGrenade, -3)), Target::MasterClient,
         Via::Relay, Outcome::ReceiversRefuse, masterOnly, [&](std::size_t c) { return views(c, kStackPath) == 1; }},
        {"a wrapper that does not parse", kVictim, kVictim, "PlayerDropItem",
         netplay::Arguments(std::string(kStackPath), near, PoseJson(upright), 0, std::string("{\"items\": 3}")),
         Target::MasterClient, Via::Relay, Outcome::ReceiversRefuse, masterOnly,
         [&](std::size_t c) { return views(c, kStackPath) == 1; }},
        {"another member's instantiate on the master past the relay", kHostile, kVictim, "MasterClientInstantiate",
         netplay::Arguments(std::string(kStackPath), near, PoseJson(upright)), Target::MasterClient, Via::Receivers,
         Outcome::ReceiversRefuse, masterOnly, [&](std::size_t c) { return views(c, kStackPath) == 1; }},
        {"the controller asks for an arbitrary template", kVictim, kVictim, "MasterClientInstantiate",
         netplay::Arguments(std::string(kForbiddenPath), near, PoseJson(upright)), Target::MasterClient, Via::Relay,
         Outcome::ReceiversRefuse, masterOnly, [&](std::size_t c) { return views(c, kForbiddenPath) == 0; }},
        {"the controller asks for an item's drop object", kVictim, kVictim, "MasterClientInstantiate",
         netplay::Arguments(std::string(kStackPath), near, PoseJson(upright)), Target::MasterClient, Via::Relay,
         Outcome::Applied, {}, [&](std::size_t c) { return views(c, kStackPath) == 2; }},
        {"a drop asked for in interest group 7 lies in group 0", kVictim, kVictim, "PlayerDropItem",
         netplay::Arguments(std::string(kStackPath), near, PoseJson(upright), 7, Wrapper(kGrenade)), Target::MasterClient,
         Via::Relay, Outcome::Applied, {}, [&](std::size_t c) {
             // This is the third stack on each client. The request names group 7, yet each stack's
             // view must report group 0, so the group in the request must not reach the object.
             return views(c, kStackPath) == 3 && world.On(c, [] {
                 for (const auto& view : netplay::Network::Views()) {
                     if (view->TemplatePath() == kStackPath && view->Group() != 0) return false;
                 }
                 return true;
             });
         }},
        // Scores.
        {"the same actor twice: one kill and one death", kVictim, kVictim, "UpdateDeathKill",
         netplay::Arguments(Number(room.actors[kVictim]), Number(room.actors[kVictim])), Target::Others, Via::Relay, Outcome::Applied, {},
         [&](std::size_t c) { return others(c, score(c, kVictim) == std::pair(1, 1)); }},
        {"killed by player 0", kVictim, kVictim, "UpdateDeathKill",
         netplay::Arguments(Number(room.actors[0]), Number(room.actors[kVictim])), Target::Others, Via::Relay, Outcome::Applied, {},
         [&](std::size_t c) {
             // The victim had (1, 1) from the row before; this death makes it (1, 2), and player 0
             // gets the kill.
             return others(c, score(c, 0) == std::pair(1, 0) && score(c, kVictim) == std::pair(1, 2));
         }},
        {"another member's death-kill", kHostile, kVictim, "UpdateDeathKill",
         netplay::Arguments(Number(room.actors[kHostile]), Number(room.actors[kVictim])), Target::Others, Via::Relay,
         Outcome::RelayRefuses, {}, [&](std::size_t c) { return others(c, score(c, kHostile) == std::pair(0, 0)); }},
        {"another member's death-kill past the relay", kHostile, kVictim, "UpdateDeathKill",
         netplay::Arguments(Number(room.actors[kHostile]), Number(room.actors[kVictim])), Target::Others, Via::Receivers,
         Outcome::ReceiversRefuse, {}, [&](std::size_t c) { return others(c, score(c, kHostile) == std::pair(0, 0)); }},
        {"a player hands a death to another", kHostile, kHostile, "UpdateDeathKill",
         netplay::Arguments(Number(room.actors[kHostile]), Number(room.actors[0])), Target::Others, Via::Relay, Outcome::ReceiversRefuse,
         {}, [&](std::size_t c) { return c == kHostile || (score(c, kHostile) == std::pair(0, 0) && score(c, 0).second == 0); }},
        // The parachute.
        {"the owner opens its parachute", kVictim, kVictim, "RPC_OpenParachute", {}, Target::Others, Via::Relay,
         Outcome::Applied, {}, [&](std::size_t c) { return others(c, chute(c).first); }},
        {"exit state 2 leaves on the ground like 1", kVictim, kVictim, "RPC_ExitParachute", netplay::Arguments(2),
         Target::Others, Via::Relay, Outcome::Applied, {}, [&](std::size_t c) { return others(c, chute(c) == std::pair(false, 1)); }},
        {"the owner opens it again", kVictim, kVictim, "RPC_OpenParachute", {}, Target::Others, Via::Relay,
         Outcome::Applied, {}, [&](std::size_t c) { return others(c, chute(c).first); }},
        {"another member closes it past the relay", kHostile, kVictim, "RPC_ExitParachute", netplay::Arguments(0),
         Target::Others, Via::Receivers, Outcome::ReceiversRefuse, {},
         [&](std::size_t c) { return others(c, c == kHostile || chute(c).first); }},
        {"exit state 0 leaves at once", kVictim, kVictim, "RPC_ExitParachute", netplay::Arguments(0), Target::Others,
         Via::Relay, Outcome::Applied, {}, [&](std::size_t c) { return others(c, chute(c) == std::pair(false, 0)); }},
        // Throw aiming.
        {"the owner aims a throw", kVictim, kVictim, "RPC_ThrowManager_Prepare", netplay::Arguments(true),
         Target::Others, Via::Relay, Outcome::Applied, {}, [&](std::size_t c) { return others(c, aiming(c)); }},
        {"another member cancels it past the relay", kHostile, kVictim, "RPC_ThrowManager_Prepare",
         netplay::Arguments(false), Target::Others, Via::Receivers, Outcome::ReceiversRefuse, {},
         [&](std::size_t c) { return others(c, c == kHostile || aiming(c)); }},
        {"another member throws past the relay", kHostile, kVictim, "RPC_ThrowObject",
         netplay::Arguments(glm::vec3(0, 2, 0), glm::vec3(0, 0, 5), kGrenade, false), Target::Others, Via::Receivers,
         Outcome::ReceiversRefuse, {}, [&](std::size_t c) { return others(c, c == kHostile || aiming(c)); }},
        {"the owner cancels it", kVictim, kVictim, "RPC_ThrowManager_Prepare", netplay::Arguments(false), Target::Others,
         Via::Relay, Outcome::Applied, {}, [&](std::size_t c) { return others(c, !aiming(c)); }},
    };
    for (const Row& row : script) {
        SCOPED_TRACE(row.what);
        std::vector<std::size_t> at = row.at;
        // An empty list stands for everyone but the sender. Relayed rows to the master that expect
        // a refusal name masterOnly, since the loop waits for a refusal on each client listed
        // here.
        if (at.empty()) {
            for (std::size_t c = 0; c < CallRoom::kClients; ++c) {
                if (c != row.from) at.push_back(c);
            }
        }
        // Logs are cleared for each row, or a "refused" from an earlier row would pass for one
        // from this row.
        for (std::size_t c = 0; c < CallRoom::kClients; ++c) world.ClearLog(c);
        if (row.via == Via::Relay) {
            world.On(row.from, [&] {
                // True is expected even for a row the relay refuses: sending succeeds on this
                // side, and the refusal shows up later as a line in the sender's log.
                EXPECT_TRUE(room.Sync(row.on)->Get<netplay::NetView>()->SendCall(row.method, row.target, row.args));
            });
            if (row.outcome == Outcome::RelayRefuses) {
                EXPECT_TRUE(world.Until([&] { return world.Logged(row.from, "only the view's owner may call " + row.method); }));
            }
            if (row.outcome == Outcome::ReceiversRefuse) {
                for (const std::size_t c : at) {
                    EXPECT_TRUE(world.Until([&] { return world.Logged(c, "refused"); })) << c;
                }
            }
        } else {
            // Handed to the receivers as a relay that let any member's call through would hand it.
            netplay::CallInfo info;
            info.sender = room.actors[row.from];
            info.viewId = room.views[row.on];
            info.method = row.method;
            info.target = row.target;
            for (const std::size_t c : at) {
                world.On(c, [&] {
                    // Ran is expected for refused calls as well, because the method is found and
                    // entered and the refusal is made inside it. The call runs at once on this
                    // client, so the log is then read without waiting.
                    EXPECT_EQ(netplay::RemoteMethods::Invoke(*room.Sync(row.on), row.method, row.args, info),
                              netplay::RemoteMethods::Result::Ran);
                });
                if (row.outcome == Outcome::ReceiversRefuse) {
                    EXPECT_TRUE(world.Logged(c, "refused")) << c;
                }
            }
        }
        if (row.outcome == Outcome::Applied) {
            EXPECT_TRUE(world.Until([&] {
                for (std::size_t c = 0; c < CallRoom::kClients; ++c) {
                    if (!row.holds(c)) return false;
                }
                return true;
            }));
        }
        // Refused rows have no wait for `holds`, so these steps give a wrongly applied call time
        // to show. For applied rows the second look catches a state that does not last or a call
        // that takes effect twice.
        world.Step(5);
        for (std::size_t c = 0; c < CallRoom::kClients; ++c) EXPECT_TRUE(row.holds(c)) << "client " << c;
    }

    // The scoreboard refreshed its totals and labels from the rows (players 0 and 2 are team 0).
    world.On(kMaster, [&] {
        const Ref<DeathMatchManager> board = DeathMatchManager::Instance;
        // Player 0's kill counts for blue and the victim's for red, while player 2 adds none. The
        // victim's one kill against two deaths gives the ratio 0.5 below.
        EXPECT_EQ(board->totalBlueKills, 1);
        EXPECT_EQ(board->totalRedKills, 1);
        const PlayerInfo& victim = board->playerInfo[kVictim];
        EXPECT_EQ(victim.totalKill, 1);
        EXPECT_EQ(DeathMatchManager::getKD(victim.totalKill, victim.totalDeath), "0.5");
    });

    // An instantiate that arrives before the handler it names exists waits for the handler.
    world.ClearLog(0);
    // The hand is the last child, so hand + 1 is one past the end and names a child that does not
    // exist yet.
    const std::int32_t late = hand + 1;
    world.On(kVictim, [&] {
        (void)room.Sync(kVictim)->Get<netplay::NetView>()->Rpc("NetworkInstantiate", Target::Others, net::room::IntArray{late},
                                                               net::room::IntArray{kKnife}, false, false);
    });
    ASSERT_TRUE(world.Until([&] { return world.Logged(0, "Delay NetworkInstantiate RPC and wait for Player Setup"); }));
    world.Step(15);
    Ref<SceneObject> lateHand;
    world.On(0, [&] {
        lateHand = SceneObject::Create("LateHand");
        // The new object becomes the last child and so gets exactly the awaited index. Only client
        // 0 gets one, so only client 0 is checked.
        lateHand->GetTransform().SetParent(room.Sync(kVictim)->Owner(), false);
    });
    EXPECT_TRUE(world.Until([&] { return world.On(0, [&] { return lateHand->GetTransform().ChildCount() == 1; }); }));
    // Without this the reference would be dropped at the end of the test, outside world.On and so
    // outside the client it was made on.
    world.On(0, [&] { lateHand = nullptr; });
}

/// What a client saw a throw component launch.
struct Launched {
    // Position and velocity are overwritten by each launch, so they belong to the latest one; the
    // test compares them while the count is 1.
    int count = 0;
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
};

TEST(SyncPlayerCalls, ThrowsReplayFromTheSameStartAndAJoinerSeesOnlyTheLatestAimingRetriedOnce) {
    // Clients 0 and 1 play; client 2 joins late, its level not set up yet.
    CallRoom room(2);
    RoomWorld& world = room.world;
    constexpr std::size_t kB = 0;
    constexpr std::size_t kA = 1;
    constexpr std::size_t kC = 2;
    const auto throwerOf = [&](std::size_t p) { return room.Sync(p)->ThrowComponent(); };
    for (const std::pair<std::size_t, int>& give : {std::pair<std::size_t, int>{kA, 3}, {kB, 1}}) {
        world.On(give.first, [&] {
            kit::ItemReference grenades;
            grenades.id = kGrenade;
            grenades.amount = give.second;
            ASSERT_TRUE(room.Sync(give.first)->Get<kit::ItemManager>()->AddItem(grenades));
        });
    }
    world.Step(2);

    // A aims, cancels and aims again; B aims and cancels. Each change replaces the buffered one.
    for (const std::pair<std::size_t, bool>& aim : std::vector<std::pair<std::size_t, bool>>{
             {kA, true}, {kA, false}, {kB, true}, {kA, true}, {kB, false}}) {
        // Each change is made on the character's own client. The last values are true for A and
        // false for B, and those two are what C should meet when it joins.
        world.On(aim.first, [&] { throwerOf(aim.first)->ThrowManager_Prepare(aim.second); });
        world.Step(2);
    }
    EXPECT_TRUE(world.Until([&] { return world.On(kB, [&] { return throwerOf(kA)->isAiming; }); }));
    EXPECT_TRUE(world.On(kA, [&] { return !throwerOf(kB)->isAiming; }));

    // A throws: B launches the same grenade from the same point with the same velocity.
    std::array<Launched, CallRoom::kClients> seen;
    for (const std::size_t c : {kA, kB}) {
        world.On(c, [&, c] {
            // Both listeners sit on A's thrower, the original on A and the copy on B. The client
            // number is captured by value because the listener outlives this loop round, while
            // `seen` is captured by reference and must outlive the launches.
            throwerOf(kA)->objectThrown.AddListener([&seen, c](Ref<SceneObject> thrown) {
                ++seen[c].count;
                seen[c].position = thrown->GetTransform().Position();
                seen[c].velocity = thrown->Get<engine::RigidBody>()->Velocity();
            });
        });
    }
    // A's player presses and releases the throw button: the kit's release throws.
    world.On(kA, [] { engine::Input::Current().SetMouseButton(0, true); });
    // Steps must pass between press and release, or no frame would see the button down. The check
    // of readyToThrow shows that the press was taken.
    world.Step(2);
    EXPECT_TRUE(world.On(kA, [&] { return throwerOf(kA)->readyToThrow; }));
    world.On(kA, [] { engine::Input::Current().SetMouseButton(0, false); });
    EXPECT_TRUE(world.Until([&] { return seen[kA].count == 1 && seen[kB].count == 1; }));
    // Without a speed above 1, two launches left at zero velocity would pass the comparison below
    // as well.
    EXPECT_GT(glm::length(seen[kA].velocity), 1.0f);
    EXPECT_LT(glm::distance(seen[kB].position, seen[kA].position), 1e-4f);
    EXPECT_LT(glm::distance(seen[kB].velocity, seen[kA].velocity), 1e-4f);
    EXPECT_EQ(world.On(kA, [&] { return room.Sync(kA)->Get<kit::ItemManager>()->GetItem(kGrenade)->amount; }), 2);
    // With throws left, both aim again after the throw, without another call.
    world.Step(40);
    EXPECT_EQ(seen[kB].count, 1);
    EXPECT_TRUE(world.On(kB, [&] { return throwerOf(kA)->isAiming; }));

    // A opens its parachute standing on the floor: its owner lands at once and leaves it on the
    // ground, and B's copy replays both, ending on the ground as well.
    int opens = 0;
    std::vector<int> closes;
    world.On(kB, [&] {
        const Ref<MP_vParachuteController> p = room.Sync(kA)->ParachuteComponent();
        p->openStarted.AddListener([&opens] { ++opens; });
        std::size_t owner = kA;  // a plain copy: the nested listener needs it captured on both compilers
        // Reads exitState at the moment the parachute closes, so `closes` keeps both how many
        // times it closed and in which state. The expected {1} is one closing, on the ground.
        p->closed.AddListener([&closes, &room, owner] { closes.push_back(room.Sync(owner)->ParachuteComponent()->exitState); });
    });
    world.On(kA, [&] { room.Sync(kA)->ParachuteComponent()->ForceOpenParachute(); });
    EXPECT_TRUE(world.Until([&] { return opens == 1 && closes.size() == 1; }));
    world.Step(10);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(closes, std::vector<int>{1});
    EXPECT_TRUE(world.On(kB, [&] { return room.Sync(kA)->Get<kit::CharacterController>()->animationsOff; }))
        << "the copy stays the stream's puppet after the parachute";

    // C joins while its level is still setting up: A's buffered aim reaches C's copy before that
    // copy has found its throw component, and is retried once a second later; B's latest
    // (a cancel) arrives just as early and is dropped.
    world.On(kC, [&] {
        const Ref<SceneObject> level = SceneObject::Create("LevelManager");
        // The level object must outlive the scene change that joining brings; otherwise its false
        // flag would be gone when the buffered calls arrive.
        engine::KeepAcrossScenes(level);
        level->AddComponent<SettingUpLevel>()->isGameLevelSetupCompleted = false;
        // Must equal the id that CallRoom entered with, or C would not end up in the room with A
        // and B.
        GameManager::RoomId("calls-room");
        GameManager::RoomPwd = "pw";
        RoomWorld::Manager().JoinGameRoom();
    });
    // Three clients but two players: C has copies of A and B and no character of its own.
    EXPECT_TRUE(room.AllStarted(CallRoom::kClients, 2));
    EXPECT_TRUE(world.Until([&] { return world.On(kC, [&] { return throwerOf(kA)->isAiming; }); }));
    world.Step(40);
    // The two blanks before True and False are part of the text that is counted. One delayed call
    // and one retry are the full trail of A's aim, and the zero for False shows that B's cancel
    // left no such line.
    EXPECT_EQ(world.LogCount(kC, "RPC_ThrowManager_Prepare  True delay call setup"), 1);
    EXPECT_EQ(world.LogCount(kC, "DelayCallThrowMangerPrepare"), 1);
    EXPECT_EQ(world.LogCount(kC, "RPC_ThrowManager_Prepare  False"), 0);
    EXPECT_EQ(world.LogCount(kC, "RPC_ThrowManager_Prepare  True"), 1) << "no earlier aim replayed";
    EXPECT_TRUE(world.On(kC, [&] { return throwerOf(kA)->isAiming && !throwerOf(kB)->isAiming; }));
}

TEST(SyncPlayerCalls, ThreeGrenadesReaimTwiceOnEveryClientAndLeaveAimingAfterTheLast) {
    CallRoom room(2);
    RoomWorld& world = room.world;
    constexpr std::size_t kA = 1;
    constexpr std::size_t kB = 0;
    const auto throwerOf = [&](std::size_t p) { return room.Sync(p)->ThrowComponent(); };
    world.On(kA, [&] {
        kit::ItemReference grenades;
        grenades.id = kGrenade;
        grenades.amount = 3;
        ASSERT_TRUE(room.Sync(kA)->Get<kit::ItemManager>()->AddItem(grenades));
    });
    world.Step(2);
    world.On(kA, [&] { throwerOf(kA)->ThrowManager_Prepare(true); });
    ASSERT_TRUE(world.Until([&] { return world.On(kB, [&] { return throwerOf(kA)->isAiming; }); }));
    // Counted on B's copy of A's thrower, so the number stands for throws that crossed the network
    // and not for those A launched locally.
    int launchedOnB = 0;
    world.On(kB, [&] { throwerOf(kA)->objectThrown.AddListener([&launchedOnB](Ref<SceneObject>) { ++launchedOnB; }); });
    // `left` is the number of grenades after this round's throw: 2, 1, then 0. B must have seen 3
    // - left launches by then, so 1, 2 and 3.
    for (int left = 2; left >= 0; --left) {
        SCOPED_TRACE(left);
        // A's player presses and releases the throw button while aiming.
        ASSERT_TRUE(world.Until([&] { return world.On(kA, [&] { return throwerOf(kA)->isAiming && !throwerOf(kA)->inThrow; }); }));
        // The wait before this matters from the second round on: the button goes down only once
        // the previous throw has ended and A aims again.
        world.On(kA, [] { engine::Input::Current().SetMouseButton(0, true); });
        world.Step(2);
        world.On(kA, [] { engine::Input::Current().SetMouseButton(0, false); });
        ASSERT_TRUE(world.Until([&] { return launchedOnB == 3 - left; }));
        // Once the throw is over, every client aims again while grenades are left, and leaves
        // aiming after the last.
        for (const std::size_t c : {kA, kB}) {
            EXPECT_TRUE(world.Until([&] {
                // With 2 or 1 grenades left both clients must be aiming, with 0 neither. inThrow
                // is tested as well, because the aiming state counts only when the throw has
                // ended.
                return world.On(c, [&] { return !throwerOf(kA)->inThrow && throwerOf(kA)->isAiming == (left > 0); });
            })) << "client " << c;
        }
        EXPECT_EQ(world.On(kA, [&] {
                      // GetItem may give nothing once the last grenade is used, and that counts as
                      // 0.
                      const auto item = room.Sync(kA)->Get<kit::ItemManager>()->GetItem(kGrenade);
                      return item ? item->amount : 0;
                  }),
                  left);
    }
    world.Step(40);
    EXPECT_EQ(launchedOnB, 3);
    EXPECT_FALSE(world.On(kB, [&] { return throwerOf(kA)->isAiming; }));
}

}  // namespace
}  // namespace game::test
