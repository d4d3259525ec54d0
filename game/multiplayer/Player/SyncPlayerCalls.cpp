// SyncPlayer's receivers of child items, master requests, scores, throws and the parachute.
#include <game/multiplayer/Player/SyncPlayer.h>

#include <game/match/DeathMatchManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/multiplayer/Core/Extensions.h>
#include <game/multiplayer/Core/ItemWrapper.h>
#include <game/multiplayer/Core/NetworkManager.h>
#include <game/multiplayer/Core/StaticMethods.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>

#include <character/ItemManager.h>

#include <base/Json.h>
#include <base/Log.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

#include <cmath>
#include <optional>
#include <limits>

namespace game {

namespace {

constexpr const char* kContext = "SyncPlayer";
/// How far from the dropping character (as this client sees it) a stack may land.
constexpr float kDropReach = 10.0f;

// Outside a room there is no client to ask, so the answer is false and the master-only receivers
// below do nothing.
bool IsMaster() {
    const net::room::RoomClient* room = netplay::Network::Room();
    return room && room->IsMasterClient();
}

// NaN has to be caught here: a distance computed from it compares false with any limit, so a NaN
// position would pass the reach test in `PlayerDropItem`.
bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

/// The engine's JSON of a position ({"x","y","z"}); none for other or non-finite text.
std::optional<glm::vec3> ParsePosition(const std::string& text) {
    const std::optional<base::Json> j = base::json::TryParse(text);
    if (!j || !j->is_object()) return std::nullopt;
    // A missing key counts as 0, so {"x":2} reads as (2, 0, 0) and an empty object as the origin.
    const glm::vec3 p(static_cast<float>(base::json::GetDouble(*j, "x", 0)),
                      static_cast<float>(base::json::GetDouble(*j, "y", 0)),
                      static_cast<float>(base::json::GetDouble(*j, "z", 0)));
    // Tested after narrowing to float, because a number that is finite as a double, such as 1e300,
    // can become infinite as a float.
    if (!Finite(p)) return std::nullopt;
    return p;
}

/// The engine's JSON of a rotation ({"x","y","z","w"}), normalised; none for other text.
std::optional<glm::quat> ParseRotation(const std::string& text) {
    const std::optional<base::Json> j = base::json::TryParse(text);
    if (!j || !j->is_object()) return std::nullopt;
    // The quaternion constructor takes w first, unlike the key order in the JSON. With w
    // defaulting to 1, an empty object reads as no rotation.
    const glm::quat q(static_cast<float>(base::json::GetDouble(*j, "w", 1)),
                      static_cast<float>(base::json::GetDouble(*j, "x", 0)),
                      static_cast<float>(base::json::GetDouble(*j, "y", 0)),
                      static_cast<float>(base::json::GetDouble(*j, "z", 0)));
    // A quaternion of almost no length, such as all four values 0, names no direction and cannot
    // be scaled to length 1, so it is refused along with non-finite values.
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w) ||
        glm::length(q) < 1e-6f) {
        return std::nullopt;
    }
    return glm::normalize(q);
}


}  // namespace

bool SyncPlayer::FromController(const netplay::CallInfo& info) const {
    // Before the start step `view_` is still empty, so the view is looked up from the component
    // instead. The receivers in this part of the class all pass through here before they change
    // anything.
    return SenderControls(info, view_ ? view_ : netplay::Network::ViewOf(*this));
}

bool SyncPlayer::MayCreateForPlayer(const std::string& path) const {
    // Without this, an empty path would match an item record whose drop object is empty in the
    // loop below.
    if (path.empty()) return false;
    // The session's templates need no inventory, so they are tried first; with no network manager
    // the item list alone decides.
    if (NetworkManager::networkManager && NetworkManager::networkManager->database.networkedTemplates.contains(path)) {
        return true;
    }
    const engine::Ref<kit::ItemManager> items = Get<kit::ItemManager>();
    if (!items || !items->itemList) return false;
    for (const kit::Item& record : items->itemList->Items()) {
        if (record.dropObjectPath == path) return true;
    }
    return false;
}

// ---- items under handlers -------------------------------------------------------------------

void SyncPlayer::NetworkInstantiate(const net::room::IntArray& path, const net::room::IntArray& itemIds, bool isLeft,
                                    bool isHolder, const netplay::CallInfo& info) {
    if (!FromController(info) || itemIds.empty()) return;
    // The path is walked from this component's own object. An empty result is treated as a child
    // that has not been built yet, not as an error.
    const engine::Ref<engine::SceneObject> handler =
        StaticMethods::FindTargetChild(std::vector<int>(path.begin(), path.end()), Owner());
    if (!handler) {
        base::Log::Info(kContext, "Delay NetworkInstantiate RPC and wait for Player Setup");
        // The arguments go into the routine by value: it resumes long after this call has
        // returned, when references to the caller's arrays would dangle.
        StartRoutine(RetryNetworkInstantiate(path, itemIds, isLeft, isHolder, info, std::string(info.method)));
        return;
    }
    const engine::Ref<kit::ItemManager> items = Get<kit::ItemManager>();
    if (!items || !items->itemList) return;
    for (const std::int32_t id : itemIds) {
        const kit::Item* record = items->itemList->Find(id);
        // An id that is unknown or has no model is passed over. With ids {7, 12} and no model for
        // 7, item 12 is placed.
        if (!record || !record->modelObject) continue;
        const engine::Ref<engine::SceneObject> placed = engine::Clone(record->modelObject, handler);
        if (!placed) return;
        engine::Transform& t = placed->GetTransform();
        // The clone is a child of the handler, so a zero local position and identity rotation make
        // it sit exactly in the handler's pose. Its scale is left as the model has it.
        t.SetLocalPosition(glm::vec3(0.0f));
        t.SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        // A left-hand model is the right-hand one mirrored by flipping x: a scale of (1, 1, 1)
        // becomes (-1, 1, 1). A holder keeps the scale unmirrored, even on the left.
        if (isLeft && !isHolder) {
            const glm::vec3 scale = t.LocalScale();
            t.SetLocalScale({-scale.x, scale.y, scale.z});
        }
        // Ends the loop after one placement; going on would stack the remaining items in the same
        // pose.
        return;
    }
}

engine::Routine SyncPlayer::RetryNetworkInstantiate(net::room::IntArray path, net::room::IntArray itemIds, bool isLeft,
                                                    bool isHolder, netplay::CallInfo info, std::string method) {
    info.method = method;  // the view into the call's own text does not outlive it
    const std::vector<int> tree(path.begin(), path.end());
    // The wait comes before each look, so the tries span about 5 s (10 x 0.5 s). If the child is
    // still missing after that, the call is dropped without a log line.
    for (int check = 0; check < 10; ++check) {
        co_await engine::Seconds(0.5);
        if (StaticMethods::FindTargetChild(tree, Owner())) {
            // The receiver runs again from its top, so the sender must still control the character
            // now. The child was found just before, with no wait in between, so this does not
            // start another retry.
            NetworkInstantiate(path, itemIds, isLeft, isHolder, info);
            co_return;
        }
    }
}

// ---- requests to the master -----------------------------------------------------------------

void SyncPlayer::OnDropItem(const engine::Ref<kit::Item>& item, int amount) {
    // Copies leave here, so one drop sends one request rather than one from each client.
    if (!item || !view_ || !view_->OwnedHere()) return;
    kit::ItemReference dropped;
    dropped.id = item->id;
    dropped.name = item->name;
    dropped.amount = amount;
    dropped.attributes = item->attributes;
    // The requested spot is one unit along the character's up axis: standing upright at (3, 0, 5)
    // it asks for (3, 1, 5).
    const engine::Transform& t = Owner()->GetTransform();
    (void)view_->Rpc("PlayerDropItem", net::room::Target::MasterClient, item->dropObjectPath,
                     Extensions::ToJson(t.Position() + t.Up()), Extensions::ToJson(t.Rotation()), static_cast<std::int32_t>(0),
                     ItemWrapper({dropped}).ToJson());
}

// Checks run from role and sender through the items and template to the pose, and any failure ends
// the call before an object exists. An odd group or a distant spot is corrected instead of
// refused.
void SyncPlayer::PlayerDropItem(std::string path, std::string position, std::string rotation, std::int32_t group,
                                std::string wrapper, const netplay::CallInfo& info) {
    if (!IsMaster()) return;
    if (!FromController(info)) return;
    const std::string refused = "PlayerDropItem on " + Owner()->Name() + " refused: ";
    const std::optional<ItemWrapper> items = ItemWrapper::FromJson(wrapper);
    if (!items) {
        base::Log::Error(kContext, refused + "the item wrapper does not parse");
        return;
    }
    // The template is taken from the first item further down, which needs at least one entry.
    if (items->items.empty()) {
        base::Log::Error(kContext, refused + "it drops no items");
        return;
    }
    const engine::Ref<kit::ItemManager> manager = Get<kit::ItemManager>();
    // A missing manager or list becomes null and fails on the first item in the loop. As the stack
    // is not empty, `list` is known to be set once the loop is done.
    const kit::ItemList* list = manager && manager->itemList ? manager->itemList.Get() : nullptr;
    for (const kit::ItemReference& item : items->items) {
        // One unknown item refuses the whole stack, so a drop is never put down in part.
        if (!list || !list->Find(item.id)) {
            base::Log::Error(kContext, refused + "item " + std::to_string(item.id) + " is not on the item list");
            return;
        }
        // A copy holds no inventory to check against; what no character can carry is refused here.
        if (item.amount < 1) {
            base::Log::Error(kContext, refused + "item " + std::to_string(item.id) + " has the amount " +
                                           std::to_string(item.amount));
            return;
        }
    }
    // The ground object is the dropped item's own, never one the caller names.
    const std::string& template_ = list->Find(items->items.front().id)->dropObjectPath;
    // The sent path serves as a cross-check: it must equal the path from this client's own item
    // list, and that one is used to create the object.
    if (template_.empty() || path != template_) {
        base::Log::Error(kContext, refused + "\"" + path + "\" is not the drop object of item " +
                                       std::to_string(items->items.front().id));
        return;
    }
    const std::optional<glm::vec3> at = ParsePosition(position);
    const std::optional<glm::quat> facing = ParseRotation(rotation);
    if (!at || !facing) {
        base::Log::Error(kContext, refused + "its position or rotation is not usable");
        return;
    }
    // A dropped item lies in the group everyone sees: another group would hide it from some.
    if (group != 0) {
        base::Log::Warning(kContext, "PlayerDropItem on " + Owner()->Name() + ": interest group " + std::to_string(group) +
                                         " asked for; the drop lies in group 0");
    }
    glm::vec3 place = *at;
    const engine::Transform& body = Owner()->GetTransform();
    // With the character upright at the origin, a request for (0, 0, 12) is beyond 10 and lands at
    // (0, 1, 0); one at exactly 10 stays where it was asked.
    if (glm::distance(place, body.Position()) > kDropReach) {
        base::Log::Warning(kContext, "PlayerDropItem on " + Owner()->Name() +
                                         ": a drop far from the character was put down at the character");
        place = body.Position() + body.Up();
    }
    // The stack travels with the object as creation data: a one-element array holding the wrapper
    // JSON exactly as it was received.
    netplay::ObjectArray data;
    data.push_back(netplay::Value(wrapper));
    (void)netplay::Network::InstantiateRoomObject(template_, place, *facing, 0, netplay::Value(std::move(data)));
}

void SyncPlayer::MasterClientInstantiate(std::string path, std::string position, std::string rotation,
                                         const netplay::CallInfo& info) {
    if (!IsMaster()) return;
    if (!FromController(info)) return;
    // Wider than the check in `PlayerDropItem`: the path may be a networked template of the
    // session as well as a drop object from the item list.
    if (!MayCreateForPlayer(path)) {
        base::Log::Error(kContext, "MasterClientInstantiate on " + Owner()->Name() + " refused: \"" + path +
                                       "\" is not a template players may have created");
        return;
    }
    const std::optional<glm::vec3> at = ParsePosition(position);
    const std::optional<glm::quat> facing = ParseRotation(rotation);
    if (!at || !facing) {
        base::Log::Error(kContext, "MasterClientInstantiate on " + Owner()->Name() + " refused: its pose is not usable");
        return;
    }
    // Creation goes through the realtime manager when there is one and directly through the
    // network otherwise; both get the same pose, group 0 and no creation data.
    if (MyRealtimeManager::instance) {
        (void)MyRealtimeManager::instance->NetworkInstantiatePersistantPrefab(path, *at, *facing, 0, {});
    } else {
        (void)netplay::Network::InstantiateRoomObject(path, *at, *facing, 0, {});
    }
}

// ---- scores -----------------------------------------------------------------------------------

void SyncPlayer::UpdateDeathKill(std::int32_t killer, std::int32_t dead, const netplay::CallInfo& info) {
    if (!FromController(info)) return;
    // A player reports its own death only: nobody hands kills and deaths to others.
    if (netplay::ActorNumber{dead} != info.sender) {
        base::Log::Error(kContext, "UpdateDeathKill on " + Owner()->Name() + " from actor " +
                                       std::to_string(Number(info.sender)) + " names another player's death; refused");
        return;
    }
    // Without a match board there are no rows to count in, so the report ends here.
    const engine::Ref<DeathMatchManager> board = DeathMatchManager::Instance;
    if (!board) return;
    // Counters stop at their top rather than wrapping.
    const auto add = [](std::int16_t& counter) {
        if (counter < std::numeric_limits<std::int16_t>::max()) ++counter;
    };
    for (PlayerInfo& row : board->playerInfo) {
        // The two tests are independent. A player who names itself as killer gains a kill and a
        // death on the same row, and a killer without a row still leaves the death counted.
        if (row.actId == killer) add(row.totalKill);
        if (row.actId == dead) add(row.totalDeath);
    }
    // Called once after the loop, so the display is refreshed with both counters already changed.
    board->UpdateUiData();
}

// ---- throw and parachute --------------------------------------------------------------------

void SyncPlayer::RPC_ThrowManager_Prepare(bool prepare, const netplay::CallInfo& info) {
    if (!FromController(info)) return;
    if (_vThrowManager) {
        base::Log::Info(kContext, Owner()->Name() + "  RPC_ThrowManager_Prepare  " + (prepare ? "True" : "False"));
        _vThrowManager->ThrowManager_Prepare(prepare);
        return;
    }
    // Only a prepare of true is worth repeating; a false that finds no throw component is dropped,
    // as is any call once the level is set up.
    if (prepare && LevelManager::instance && !LevelManager::instance->isGameLevelSetupCompleted) {
        base::Log::Info(kContext, Owner()->Name() + "  RPC_ThrowManager_Prepare  True delay call setup");
        StartRoutine(DelayThrowPrepare());
    }
}

engine::Routine SyncPlayer::DelayThrowPrepare() {
    co_await engine::Seconds(1.0);
    DelayCallThrowMangerPrepare();
}

void SyncPlayer::DelayCallThrowMangerPrepare() {
    // The component may still be missing after the wait; the prepare is then given up, with no
    // further try.
    if (!_vThrowManager) return;
    base::Log::Info(kContext, Owner()->Name() + "  DelayCallThrowMangerPrepare  ");
    // The value is fixed because only a prepare of true schedules this call.
    _vThrowManager->ThrowManager_Prepare(true);
}

void SyncPlayer::RPC_ThrowObject(glm::vec3 start, glm::vec3 velocity, std::int32_t explosiveItemId, bool continueThrow,
                                 const netplay::CallInfo& info) {
    // Unlike a prepare, a throw that arrives before the component is known is dropped and not
    // tried again.
    if (!FromController(info) || !_vThrowManager) return;
    _vThrowManager->ThrowObject(start, velocity, explosiveItemId, continueThrow);
}

void SyncPlayer::RPC_OpenParachute(const netplay::CallInfo& info) {
    if (!FromController(info) || !_vParachuteController) return;
    _vParachuteController->OpenParachute();
}

void SyncPlayer::RPC_ExitParachute(std::int32_t exitState, const netplay::CallInfo& info) {
    if (!FromController(info) || !_vParachuteController) return;
    // Any non-zero state, such as 1 or -1, takes the ordinary exit; 0 takes the immediate one.
    if (exitState != 0) {
        _vParachuteController->ExitParachute();
    } else {
        _vParachuteController->ExitParachuteImmedite();
    }
}

}  // namespace game
