/*
 * Carries one mineral point from creation to pickup and removal. The creation data or a direct
 * Bind gives it an id and enters it in the manager's registry; a player's contact then marks it
 * collected, shrinks the visual and, where this client answers for the player, reports the pickup.
 * Collecting neither destroys nor deregisters the object here: it asks to leave the registry when
 * it is destroyed.
 */
#include <game/match/MineralHunt/Mineral/MineralPointObject.h>

#include <game/core/GameManager.h>
#include <game/match/MineralHunt/LevelManagerMineralHunt.h>
#include <game/match/MineralHunt/Mineral/MineralPointManager.h>
#include <game/player/DeathMatch/PlayerControllerParent.h>

#include <base/Log.h>
#include <engine/anim/Tweens.h>

namespace game {

namespace {
constexpr std::string_view kLog = "mineralhunt";

// Looked up on each call and not stored. Empty when there is no mineral hunt level or the level
// has no manager; callers then skip the registry and the report.
engine::Ref<MineralPointManager> Manager() {
    const engine::Ref<LevelManagerMineralHunt> level = LevelManager::instanceMineralHunt();
    return level ? level->mineralPointManager : engine::Ref<MineralPointManager>();
}
}  // namespace

void MineralPointObject::Serialize(engine::Archive& a) {
    a.Field("visualObject", visualObject);
    a.Field("triggerCollider", triggerCollider);
}

void MineralPointObject::OnNetworkInstantiate(netplay::NetView& view) {
    const auto& data = view.InstantiationData();
    const std::string* id = data.empty() ? nullptr : data.front().As<std::string>();
    if (id == nullptr || id->empty()) {
        base::Log::Error(kLog, "a mineral point without an id in its creation data is left unregistered");
        // bound_ stays false on this path, so OnDestroyed skips the deregistration as well.
        return;
    }
    Bind(*id);
}

void MineralPointObject::Bind(const std::string& id) {
    if (bound_) return;
    bound_ = true;
    mineralId = id;
    Owner()->SetName("MineralPoint_" + mineralId);
    const engine::Ref<MineralPointManager> manager = Manager();
    // The id has to be set before this call, because the manager is handed just the object and no
    // separate id.
    if (manager) manager->RegisterMineralPoint(engine::Ref<MineralPointObject>(this));
    if (visualObject) {
        visualObject->GetTransform().SetLocalScale(glm::vec3(0.0f));
        (void)engine::Tweens::Start(engine::Tweens::Scale(visualObject, glm::vec3(1.0f), 0.25f));
    }
    base::Log::Info(kLog, "mineral point " + mineralId + " spawned, on map " +
                              std::to_string(manager ? manager->totalMineralOnMap() : 0));
}

void MineralPointObject::OnTriggerEnter(engine::Collider& other) {
    if (isCollected_) return;
    const engine::Ref<engine::SceneObject> object = other.Owner();
    if (!object) return;
    // A character's capsule sits on a child of the player object, which carries the tag.
    engine::Ref<PlayerControllerParent> player = object->Get<PlayerControllerParent>();
    if (!player) player = object->FindInParents<PlayerControllerParent>();
    if (!player) return;
    const auto tagged = [](const engine::SceneObject& o) { return o.CompareTag("Player") || o.CompareTag("OtherPlayer"); };
    if (tagged(*object) || tagged(*player->Owner())) OnTouchMineralPointObject(player);
}

void MineralPointObject::OnTouchMineralPointObject(const engine::Ref<PlayerControllerParent>& player) {
    if (isCollected_ || !player) return;
    // Set before the shrink starts, so a second contact during its 0.2 seconds changes nothing and
    // reports nothing.
    isCollected_ = true;
    if (triggerCollider) triggerCollider->SetEnabled(false);
    if (visualObject) {
        (void)engine::Tweens::Cancel(visualObject);
        // The callback holds the visual and not this object, which may be destroyed before the
        // shrink ends.
        const engine::Ref<engine::SceneObject> visual = visualObject;
        (void)engine::Tweens::Start(engine::Tweens::Scale(visual, glm::vec3(0.0f), 0.2f).OnComplete([visual] {
            if (visual) visual->SetActive(false);
        }));
    }
    // Other clients' players are reported by their own clients.
    if (!player->isBot && player->userId != GameManager::UserId()) return;
    // Reached for bots and for this client's own user. On user A's client, a touch by user B still
    // closes and shrinks the point, but ends above without a report.
    if (const engine::Ref<MineralPointManager> manager = Manager()) {
        manager->ReportMineralPointCollected(engine::Ref<MineralPointObject>(this), player);
    }
}

void MineralPointObject::OnDestroyed() {
    if (!bound_) return;
    if (const engine::Ref<MineralPointManager> manager = Manager()) {
        manager->DeregisterMineralPoint(engine::Ref<MineralPointObject>(this));
        base::Log::Info(kLog, "mineral point " + mineralId + " removed, on map " + std::to_string(manager->totalMineralOnMap()));
    }
    visualObject = {};
    triggerCollider = {};
}

}  // namespace game
