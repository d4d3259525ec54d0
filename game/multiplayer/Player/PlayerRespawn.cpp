/*
 * Runs a respawn as one coroutine with a guard around it. The short Respawn finds the local
 * player's view and hands it to the long one, which checks ownership, raises isRespawning and
 * starts RespawnAction. That routine takes what it needs from the dead character (message, point,
 * position, snapshot) before the delay, and removes and replaces the character after it. On
 * success the flag stays raised until the start step of the new character's SyncPlayer clears it;
 * the exits without a new character clear it themselves.
 */
#include <game/multiplayer/Player/PlayerRespawn.h>

#include <game/multiplayer/Core/ChatBox.h>
#include <game/multiplayer/Core/NetworkManager.h>
#include <game/multiplayer/Core/SaveLogic.h>

#include <character/CharacterController.h>
#include <character/Inventory.h>
#include <character/ThirdPersonCamera.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/core/Methods.h>
#include <engine/core/Random.h>
#include <netplay/Network.h>

#include <limits>

template <>
struct engine::EnumNames<game::RespawnType> {
    // The span points into e, which is static so that it outlives the call. The numbers must match
    // the RespawnType values, so a new enumerator needs its entry here too.
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry e[] = {
            {0, "ClosestPoint"}, {1, "LastSavePoint"}, {2, "Random"}, {3, "TeamStatic"}, {4, "TeamDynamic"}};
        return e;
    }
};

namespace game {
namespace {

constexpr const char* kContext = "PlayerRespawn";
constexpr const char* kRespawnTag = "RespawnPoint";
constexpr const char* kBroadcastType = "Wendrik.Core.BroadCastMessage";

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a" to "aa" turns "aba" into "aabaa" and ends. The searched text must not be
// empty, since an empty one is found at each position and the loop would not end.
void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

// Empty when there is no room client or the owner is not in its player list.
std::string NicknameOf(const netplay::NetView& view) {
    if (net::room::RoomClient* room = netplay::Network::Room()) {
        if (const auto player = room->FindPlayer(view.OwnerActor())) return player->nickname;
    }
    return {};
}

engine::Ref<engine::SceneObject> RandomOf(const std::vector<engine::Ref<engine::SceneObject>>& points) {
    if (points.empty()) return {};
    // The upper bound passed is the size itself, so this relies on Range leaving its upper end
    // out: 3 points give the indices 0 to 2. The empty list is handled first because it has no
    // valid index.
    return points[static_cast<std::size_t>(engine::Random::Shared().Range(0, static_cast<int>(points.size())))];
}

}  // namespace

void SpawnTeam::Serialize(engine::Archive& a) {
    a.Field("teamName", teamName);
    a.Field("tag", tag);
}

void PlayerRespawn::Serialize(engine::Archive& a) {
    a.Field("respawnDelay", respawnDelay);
    a.Field("visualCountdown", visualCountdown);
    a.Field("respawnType", respawnType);
    a.Field("respawnPoint", respawnPoint);
    a.Field("broadcastDeathMessage", broadcastDeathMessage);
    a.Field("deathMessage", deathMessage);
    a.Field("debugging", debugging);
    a.Field("teams", teams);
}

// A missing manager or player becomes an empty view, which the other overload reports and refuses,
// so this one needs no error path of its own.
void PlayerRespawn::Respawn(bool keepItems, const engine::Ref<engine::SceneObject>& lastDamager,
                            const std::string& lastDamageType) {
    const engine::Ref<NetworkManager>& core = NetworkManager::networkManager;
    const engine::Ref<engine::SceneObject> player = core ? core->GetYourPlayer() : engine::Ref<engine::SceneObject>();
    Respawn(player ? netplay::Network::ViewOf(player) : engine::Ref<netplay::NetView>(), keepItems, lastDamager,
            lastDamageType);
}

void PlayerRespawn::Respawn(const engine::Ref<netplay::NetView>& playerView, bool keepItems,
                            const engine::Ref<engine::SceneObject>& lastDamager, const std::string& lastDamageType) {
    if (isRespawning) return;
    // Only this client's own character is destroyed and replaced here; another's belongs to its owner.
    if (!playerView || !playerView->OwnedHere()) {
        base::Log::Error(kContext, "Respawn needs the local player's own character; nothing done.");
        return;
    }
    // Raised before the routine starts, so a second request in the same frame is already turned
    // away. The refusals above leave it alone, and a later valid request can still run.
    isRespawning = true;
    StartRoutine(RespawnAction(playerView, keepItems, lastDamager, lastDamageType));
}

// The cases are tried in order, and the tag comes before the view: SyncPlayer gives copies their
// own tag when one is set, so "Player" then marks the local character. With the default text, a
// victim named P1, a hit by an untagged object Trap without a view and no damage type, the result
// is "P1 has been killed by Trap by using a unknown damage type."
std::string PlayerRespawn::FillDeathMessage(const engine::Ref<netplay::NetView>& playerView,
                                            const engine::Ref<engine::SceneObject>& lastDamager,
                                            const std::string& lastDamageType) const {
    std::string damager;
    if (!lastDamager) {
        damager = "a unknown damager";
    } else if (lastDamager->CompareTag("Player")) {
        damager = "themself";
    } else if (const engine::Ref<netplay::NetView> view = lastDamager->FindInParents<netplay::NetView>(true)) {
        damager = NicknameOf(*view);
    } else {
        damager = engine::WithoutCloneSuffix(lastDamager->Name());
    }
    std::string text = deathMessage;
    ReplaceAll(text, "{Nickname}", playerView ? NicknameOf(*playerView) : std::string());
    ReplaceAll(text, "{DamageType}", lastDamageType.empty() ? std::string("a unknown damage type") : lastDamageType);
    ReplaceAll(text, "{Damager}", damager);
    return text;
}

// The arguments are taken by value because the routine outlives the call that started it. The view
// must be set on entry, as it is dereferenced at once; Respawn has checked that.
engine::Routine PlayerRespawn::RespawnAction(engine::Ref<netplay::NetView> playerView, bool keepItems,
                                             engine::Ref<engine::SceneObject> lastDamager, std::string lastDamageType) {
    const engine::Ref<NetworkManager> core = NetworkManager::networkManager;
    const std::string nickname = NicknameOf(*playerView);
    if (broadcastDeathMessage) {
        const std::string text = FillDeathMessage(playerView, lastDamager, lastDamageType);
        const engine::Ref<ChatBox> box = core ? core->GetChabox() : engine::FindObjectOfType<ChatBox>();
        if (box && core) {
            box->BroadcastData(core->GetChatDataChannel(), kBroadcastType, BroadCastMessage("DEATH", text));
        } else {
            base::Log::Warning(kContext, "No chat data channel: the death is not announced.");
        }
    }
    engine::Ref<engine::SceneObject> countdown;
    if (visualCountdown) {
        countdown = engine::Clone(visualCountdown);
        if (countdown) engine::Message(countdown, "StartCounting", respawnDelay);
    }
    // Chosen while the dead character still exists, since ClosestPoint measures from it. The
    // result overwrites the field: LastSavePoint puts back the same object, while the team types
    // clear it and so lead to the fall-back below.
    respawnPoint = SelectRespawnPoint(playerView);
    const engine::Ref<engine::SceneObject> dead = playerView->Owner();
    const glm::vec3 deadPosition = dead ? dead->GetTransform().Position() : glm::vec3(0.0f);
    // Kept before the character goes, for a carry-over when no travel left a snapshot.
    std::optional<PlayerData> snapshot;
    if (keepItems) {
        const std::optional<PlayerData>& cached = SaveLogic::Cached();
        // The cached data is used only if it carries this player's name; otherwise the values are
        // read from the dead character now, as it will be gone after the delay. The copy is
        // independent of later changes to the cache.
        if (cached && cached->characterName == nickname) {
            snapshot = cached;
        } else if (const engine::Ref<kit::CharacterController> c = dead ? dead->Get<kit::CharacterController>() : nullptr) {
            snapshot = PlayerData(*c);
        }
    }

    co_await engine::Seconds(respawnDelay);

    if (countdown) engine::Destroy(countdown);
    // Looked up again after the wait, because the view or its object may have gone in the
    // meantime.
    const engine::Ref<engine::SceneObject> deadNow = playerView ? playerView->Owner() : engine::Ref<engine::SceneObject>();
    if (deadNow) {
        // Must be asked before the character is destroyed. An inventory that is not below the
        // character would survive it, so its whole object is removed separately.
        const bool ownInventory = static_cast<bool>(deadNow->FindInChildren<kit::Inventory>(true));
        netplay::Network::Destroy(deadNow);
        if (!ownInventory) {
            if (const engine::Ref<kit::Inventory> sceneInventory = engine::FindObjectOfType<kit::Inventory>(true)) {
                engine::Destroy(sceneInventory->Owner());
            }
        }
    }

    co_await engine::EndOfFrame{};

    // A point may have gone while waiting; the notes' fall-back covers that as well as no point at all.
    glm::vec3 position = deadPosition;
    // glm takes w first, so this is no rotation at all; it is used when the character reappears at
    // the place of death.
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    engine::Ref<engine::SceneObject> point = respawnPoint && !respawnPoint->IsPendingDestroy() ? respawnPoint : nullptr;
    // The order is the chosen point, a random spawn point, the default spawn point and last the
    // position saved before the delay.
    if (!point && core) {
        point = core->GetRandomSpawnPoint();
        if (!point) point = core->defaultSpawnPoint;
        if (debugging) base::Log::Info(kContext, "No respawn point: falling back to a spawn point.");
    }
    if (point) {
        position = point->GetTransform().Position();
        rotation = point->GetTransform().Rotation();
    } else {
        base::Log::Warning(kContext, "No respawn or spawn point: respawning where the player died.");
    }
    const std::string path = core ? core->PlayerTemplatePath() : std::string();
    if (path.empty()) {
        base::Log::Error(kContext, "No player template to respawn with.");
        // No new character will start and clear the flag on this path; left raised, it would block
        // further respawn requests.
        isRespawning = false;
        co_return;
    }
    // The manager is set here, since without it the path is empty and the routine has already
    // ended.
    const engine::Ref<engine::SceneObject> fresh = core->NetworkInstantiatePrefab(path, position, rotation, 0);
    if (!fresh) {
        base::Log::Error(kContext, "The new character could not be created.");
        isRespawning = false;
        co_return;
    }
    if (const engine::Ref<kit::ThirdPersonCamera> camera = engine::FindObjectOfType<kit::ThirdPersonCamera>(true)) {
        const engine::Ref<engine::SceneObject> look = fresh->GetTransform().FindChild("LookTarget");
        camera->target = look ? look : fresh;
    }
    const engine::Ref<kit::CharacterController> controller = fresh->Get<kit::CharacterController>();
    if (controller && controller->IsDead()) controller->MarkAlive();

    co_await engine::NextFixedStep{};

    // Checked after the wait, as the new character may have been removed during it. The snapshot
    // is empty unless keepItems was asked for, and then the character keeps its starting values.
    if (snapshot && controller && !fresh->IsPendingDestroy()) snapshot->ApplyTo(*controller, true, true);
}

engine::Ref<engine::SceneObject> PlayerRespawn::SelectRespawnPoint(const engine::Ref<netplay::NetView>& playerView) {
    switch (respawnType) {
        case RespawnType::ClosestPoint: {
            const engine::Ref<engine::SceneObject> from = playerView ? playerView->Owner() : nullptr;
            if (!from) return {};
            const glm::vec3 at = from->GetTransform().Position();
            engine::Ref<engine::SceneObject> best;
            // Starting from infinity lets the first point win. Squared distances are compared,
            // which order the points like real ones without a root: 3 and 4 units become 9 and 16.
            float bestDistance = std::numeric_limits<float>::infinity();
            for (const auto& point : engine::FindAllWithTag(kRespawnTag)) {
                const glm::vec3 d = point->GetTransform().Position() - at;
                const float distance = glm::dot(d, d);
                if (distance < bestDistance) {  // strict: the first of equal ones stays
                    best = point;
                    bestDistance = distance;
                }
            }
            return best;
        }
        case RespawnType::LastSavePoint:
            return respawnPoint;
        case RespawnType::Random:
            return RandomOf(engine::FindAllWithTag(kRespawnTag));
        case RespawnType::TeamStatic:
        case RespawnType::TeamDynamic:
            // An empty result makes RespawnAction fall back to the manager's spawn points.
            return {};
    }
    return {};
}

// An empty team name picks among the general respawn points. Otherwise the first entry with that
// name decides alone: if its tag finds no object the result is empty, even when a later entry has
// the same name. An unknown name gives an empty result as well.
engine::Ref<engine::SceneObject> PlayerRespawn::SelectStaticTeamSpawn(const std::string& teamName) {
    if (debugging) base::Log::Info(kContext, "Selecting static team spawn point...");
    if (teamName.empty()) {
        if (debugging) base::Log::Info(kContext, "Selecting random point, team name is empty.");
        return RandomOf(engine::FindAllWithTag(kRespawnTag));
    }
    for (const SpawnTeam& team : teams) {
        if (team.teamName != teamName) continue;
        const engine::Ref<engine::SceneObject> point = RandomOf(engine::FindAllWithTag(team.tag));
        if (point && debugging) base::Log::Info(kContext, "Selected " + point->Name() + " spawn point.");
        return point;
    }
    return {};
}

}  // namespace game
