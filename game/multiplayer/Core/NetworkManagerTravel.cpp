// The session core's second half: players and teams, spawn points, level travel and the
// session's scene records with their replay.
#include <game/multiplayer/Core/NetworkManager.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/multiplayer/Core/Extensions.h>
#include <game/multiplayer/Core/SaveLogic.h>
#include <game/match/GameScene/LevelSceneDetails.h>
#include <game/match/GameScene/MapSceneDetails.h>
#include <game/match/GameScene/SurvivalMapSceneDetails.h>

#include <character/CharacterController.h>
#include <character/ItemManager.h>

#include <base/Log.h>
#include <base/Text.h>
#include <engine/content/Scene.h>
#include <engine/content/Scenes.h>
#include <engine/core/Clock.h>
#include <engine/core/Methods.h>
#include <engine/core/Random.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

#include <algorithm>
#include <any>
#include <cmath>

namespace game {

namespace {

constexpr std::string_view kContext = "game.multiplayer";
/// How long (game seconds) and how many Creates wait for their object: in all, and per sender.
constexpr double kHeldCreateSeconds = 10.0;
constexpr std::size_t kMaxHeldCreates = 64;
// One sender can fill at most a quarter of the list, 16 of 64, so a single busy client leaves room
// for the Creates of others.
constexpr std::size_t kMaxHeldCreatesPerSender = 16;

// May be null, so callers test it before use; the team index then answers 0, travel goes on
// without leaving a room, and the replay counts this client as not the master.
net::room::RoomClient* Room() { return netplay::Network::Room(); }

double Now() { return engine::Clock::Current().Time(); }

// Stays squared to spare the root, so a limit compared with it must be squared as well.
float DistanceSquared(glm::vec3 a, glm::vec3 b) {
    const glm::vec3 d = a - b;
    return glm::dot(d, d);
}

// Both places are rounded the same way before they are compared, so that a position which went
// through a record and one read from a live transform still match despite small float differences.
// Records have no object id: name and place together are the identity, and this is the place half
// of it.
bool SamePlace(glm::vec3 a, glm::vec3 b) {
    return DistanceSquared(Extensions::Round(a, 5), Extensions::Round(b, 5)) < kSamePlaceSquared;
}

// Limits each axis by itself, so the world is a cube around the origin and a coordinate of exactly
// kWorldLimit still passes. The finite test is needed beside the range test because a NaN compares
// false with everything and would slip through the second one.
bool SanePlace(glm::vec3 p) {
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(p[i]) || std::fabs(p[i]) > kWorldLimit) return false;
    }
    return true;
}

// Empty when no scene is active. That cannot match a stored record, since UpdateSceneDatabase
// refuses records without a scene name.
std::string ActiveSceneName() {
    const auto scene = engine::Scenes::Active();
    return scene ? scene->Name() : std::string();
}

// The property may arrive as a 64-bit or a 32-bit integer, so both are tried. A missing property
// or another type gives no team, which compares unequal to every team number, so such a player is
// not counted in any team.
std::optional<std::int64_t> TeamOf(const net::room::Player& player) {
    const auto it = player.properties.find("TeamId");
    if (it == player.properties.end()) return std::nullopt;
    if (const auto* v = it->second.As<std::int64_t>()) return *v;
    if (const auto* v = it->second.As<std::int32_t>()) return *v;
    return std::nullopt;
}

/// Calls `method` on every component of `root` and its children that has it; a failing
/// receiver is logged and the rest still run.
void CallOnTree(const engine::Ref<engine::SceneObject>& root, const std::string& method,
                const std::vector<std::string>& args) {
    // Receivers get the whole argument list as one std::any holding a vector of strings. With no
    // arguments a null pointer is passed below, not a pointer to an empty list.
    const std::any argument = args;
    root->VisitTree(true, [&](const engine::SceneObject& object) {
        for (const engine::Ref<engine::Component>& c : object.Components()) {
            if (!c || !engine::Methods::Has(*c, method)) continue;
            try {
                engine::Methods::Invoke(*c, method, args.empty() ? nullptr : &argument);
            } catch (const std::exception& e) {
                base::Log::Error(kContext, "the scene receiver " + method + " failed: " + e.what());
            }
        }
        return true;
    });
}

}  // namespace

// ---- players and teams ----

int NetworkManager::getLocalPlayerTeamIndex() const {
    const auto* room = Room();
    if (room == nullptr) return 0;
    const std::vector<net::room::Player> players = room->Players();
    for (std::size_t i = 0; i < players.size(); ++i) {
        if (players[i].isLocal) return static_cast<int>(i);
    }
    // Not listed yet: the answer is one past the last place, so callers that use it as an index
    // must wrap or bound it first.
    return static_cast<int>(players.size());
}

// Counts only teammates listed before the local player. With the list team 1, team 0, local
// player, team 1 and teamId 1, the loop counts the first entry, skips the second and stops at the
// local one, giving 1. If the local player is absent, the whole list is counted.
int NetworkManager::getLocalPlayerTeamIndex(std::int64_t teamId) const {
    const auto* room = Room();
    if (room == nullptr) return 0;
    int index = 0;
    for (const net::room::Player& player : room->Players()) {
        if (player.isLocal) break;
        if (TeamOf(player) == teamId) ++index;
    }
    return index;
}

// The empty list is answered first, because the random pick needs at least one point to give a
// valid index. The result can still be an empty reference when no default is set.
engine::Ref<engine::SceneObject> NetworkManager::GetRandomSpawnPoint() const {
    const std::vector<engine::Ref<engine::SceneObject>> points = engine::FindAllWithTag(spawnPointsTag);
    if (points.empty()) return defaultSpawnPoint;
    return points[static_cast<std::size_t>(engine::Random::Shared().Range(0, static_cast<int>(points.size())))];
}

engine::Ref<engine::SceneObject> NetworkManager::GetTeamSpawnPoint(const std::string& teamName) const {
    const auto named = initalTeamSpawnPointNames.find(teamName);
    std::vector<engine::Ref<engine::SceneObject>> candidates;
    if (named != initalTeamSpawnPointNames.end()) {
        for (const auto& point : engine::FindAllWithTag(spawnPointsTag)) {
            // Only the object's name is trimmed, so a configured name with spaces at its ends
            // never matches.
            if (base::Trim(point->Name()) == named->second) candidates.push_back(point);
        }
    }
    if (candidates.empty()) return GetRandomSpawnPoint();
    if (candidates.size() == 1) return candidates.front();
    // Places repeat after five, and a place beyond the candidates falls to a random one. With 3
    // candidates, the player at place 1 takes candidate 1, place 6 gives 6 % 5 = 1 and the same
    // candidate, and place 4 is out of range and picks at random.
    const auto index = static_cast<std::size_t>(getLocalPlayerTeamIndex() % 5);
    if (index < candidates.size()) return candidates[index];
    return candidates[static_cast<std::size_t>(engine::Random::Shared().Range(0, static_cast<int>(candidates.size())))];
}

engine::Ref<engine::SceneObject> NetworkManager::SceneSpawnPoint() const {
    // A story level's own list wins, then a team map's list of the local player's team, then a
    // survival map's list, each at the player's place; else one of the scene's spawn points;
    // without any, the core's default.
    if (const engine::Ref<LevelSceneDetails> story = LevelSceneDetails::instance) {
        if (const LevelSceneData* level = story->currentLevel(); level != nullptr && !level->spawnPoints.empty()) {
            // The remainder keeps the slot inside the list when there are more players than
            // points: at place 4 with 3 points the slot is 1. An empty entry in that slot is not
            // replaced by a neighbour; the search goes on to the next source.
            const auto slot = static_cast<std::size_t>(getLocalPlayerTeamIndex()) % level->spawnPoints.size();
            if (level->spawnPoints[slot]) return level->spawnPoints[slot];
        }
    }
    if (const engine::Ref<MapSceneDetails> map = MapSceneDetails::instance) {
        const std::int64_t team = GameManager::MyTeamId;
        // Team 0 has its own list and every other value uses the second one. The slot below counts
        // teammates only, so players of the other team leave no gaps in the order.
        const std::vector<engine::Ref<engine::SceneObject>>& list = team == 0 ? map->team0SpawnPoints : map->team1SpawnPoints;
        if (!list.empty()) {
            const auto slot = static_cast<std::size_t>(getLocalPlayerTeamIndex(team)) % list.size();
            if (list[slot]) return list[slot];
        }
    }
    if (const engine::Ref<SurvivalMapSceneDetails> survival = SurvivalMapSceneDetails::instance) {
        const std::vector<engine::Ref<engine::SceneObject>>& list = survival->spawnPoints;
        if (!list.empty()) {
            const auto slot = static_cast<std::size_t>(getLocalPlayerTeamIndex()) % list.size();
            if (list[slot]) return list[slot];
        }
    }
    const std::vector<engine::Ref<engine::SceneObject>> points = engine::FindAllWithTag("SpawnPoint");
    if (!points.empty()) {
        return points[static_cast<std::size_t>(engine::Random::Shared().Range(0, static_cast<int>(points.size())))];
    }
    return defaultSpawnPoint;
}

// Looks the character up afresh on each call, so it also finds one that was not made by
// SpawnPlayer. The kept _localPlayer is only the fallback, for a player template without a
// character controller, and it too must still be owned by this client.
engine::Ref<engine::SceneObject> NetworkManager::GetYourPlayer() const {
    for (const auto& character : engine::FindObjectsOfType<kit::CharacterController>()) {
        const engine::Ref<engine::SceneObject> object = character->Owner();
        if (!object || object->IsPendingDestroy()) continue;
        const auto view = netplay::Network::ViewOf(object);
        // A room-owned character (a bot) is the master's to run, not its player.
        if (view && view->OwnedHere() && !view->IsRoomObject()) return object;
    }
    if (_localPlayer && !_localPlayer->IsPendingDestroy()) {
        const auto view = netplay::Network::ViewOf(_localPlayer);
        if (view && view->OwnedHere()) return _localPlayer;
    }
    return {};
}

std::string NetworkManager::PlayerTemplatePath() const {
    if (!useLevelListPrefab) return playerPrefab;
    // The registration test comes before the instance is asked for, so a missing catalogue ends in
    // the logged error below just as a missing agent does.
    const std::shared_ptr<DBPlayerInfo> agent = GameData::IsRegistered() ? GameData::intance().currentPlayerInfo() : nullptr;
    if (!agent || agent->playerPrefabPath.empty()) {
        base::Log::Error(kContext, "the catalogue has no template for the current agent; no player is spawned");
        return {};
    }
    return agent->playerPrefabPath;
}

void NetworkManager::SavePlayer(const engine::Ref<engine::SceneObject>& player) {
    if (debugging) base::Log::Info(kContext, "Saving player data");
    // Without a character the method returns early and the earlier snapshot stays in _cachedData,
    // so travelling while no player stands does not wipe what was saved before.
    const engine::Ref<kit::CharacterController> character = player ? player->Get<kit::CharacterController>() : nullptr;
    if (!character) {
        if (debugging) base::Log::Info(kContext, "No passed in player, skipping player save.");
        return;
    }
    _cachedData = SaveLogic::SavePlayerData(*character);
}

void NetworkManager::LoadPlayerData(const std::string& playerName, const engine::Ref<kit::CharacterController>& player,
                                    bool useSavedNickname, bool loadFromCache, bool overrideStartMaxHealth) {
    if (debugging) base::Log::Info(kContext, "Beginning to load player data...");
    if (!loadFromCache) {
        if (debugging) base::Log::Info(kContext, "Loading player data from saved file.");
        // Loading from the file replaces the kept snapshot, so later loads from the cache see this
        // one.
        _cachedData = SaveLogic::LoadPlayerData(playerName);
    } else if (debugging) {
        base::Log::Info(kContext, "Loading player data from cache.");
    }
    if (!_cachedData) return;
    // Runs before the test for a character, so a caller can pass no player and still take over the
    // saved nickname.
    if (useSavedNickname) {
        if (debugging) base::Log::Info(kContext, "Setting network nickname to: " + _cachedData->characterName);
        SetPlayerName(_cachedData->characterName);
    }
    if (!player) return;
    if (debugging) base::Log::Info(kContext, "Setting player data...");
    // Written into the kept snapshot before ApplyTo passes it on, so the starting health takes the
    // place of the current health that was saved. The change stays in the cache after this call.
    _cachedData->health.current = static_cast<float>(_cachedData->StartHealth(overrideStartMaxHealth));
    _cachedData->ApplyTo(*player, overrideStartMaxHealth, false);
    // A snapshot taken without an item manager says nothing of items: the character keeps its own.
    const engine::Ref<kit::ItemManager> items = player->Get<kit::ItemManager>();
    if (items && !_cachedData->inventory.items.empty()) StartRoutine(InventoryLoad(items, _cachedData->inventory.items));
}

// Runs over several frames and takes its arguments by value, because the coroutine outlives the
// call in LoadPlayerData and references to the caller's data would dangle.
engine::Routine NetworkManager::InventoryLoad(engine::Ref<kit::ItemManager> itemManager, std::string items) {
    if (_inventoryLoading) co_await engine::NextFrame{};
    _inventoryLoading = true;
    const InventoryWrapper wrapper = PlayerData::ConvertBackToWrapper(items);
    // The new character's inventory and equip areas finish their own start first.
    co_await engine::EndOfFrame{};
    co_await engine::EndOfFrame{};
    // Asked again after each wait, since the character can be destroyed while the routine is
    // suspended, for example by another travel.
    const auto alive = [&itemManager] { return itemManager && itemManager->Owner() && !itemManager->Owner()->IsPendingDestroy(); };
    if (alive()) {
        // Creating and equipping are split by one end of frame. The list of made items is carried
        // across, so that the second step works on the items created here.
        const std::vector<engine::Ref<kit::Item>> made = PlayerData::SetItems(*itemManager, wrapper);
        co_await engine::EndOfFrame{};
        if (alive()) PlayerData::EquipPlacements(*itemManager, wrapper, made);
    }
    _inventoryLoading = false;
}

void NetworkManager::AfterSpawn(const engine::Ref<engine::SceneObject>& player) {
    const engine::Ref<kit::CharacterController> character = player ? player->Get<kit::CharacterController>() : nullptr;
    // The cache is chosen here, so the name is passed along but not read; it matters only when
    // loading from the file. The nickname stays as it is, and the new character takes the snapshot
    // NetworkLoadLevel made before the travel.
    LoadPlayerData(StripCloneName(player ? player->Name() : std::string()), character, false, true, false);
}

engine::Ref<engine::SceneObject> NetworkManager::NetworkInstantiatePrefab(const std::string& prefabName, glm::vec3 position,
                                                                          glm::quat rotation, std::uint8_t group,
                                                                          netplay::Value data) {
    if (debugging) base::Log::Info(kContext, "Network Instantiating the prefab: " + prefabName);
    return netplay::Network::Instantiate(prefabName, position, rotation, group, std::move(data));
}

// Makes a room object rather than one owned by this player. GetYourPlayer passes over characters
// made this way, so the local player has to come from NetworkInstantiatePrefab.
engine::Ref<engine::SceneObject> NetworkManager::NetworkInstantiatePersistantPrefab(const std::string& prefabName,
                                                                                    glm::vec3 position, glm::quat rotation,
                                                                                    std::uint8_t group, netplay::Value data) {
    if (debugging) base::Log::Info(kContext, "Network Instantiating persistant prefab: " + prefabName);
    return netplay::Network::InstantiateRoomObject(prefabName, position, rotation, group, std::move(data));
}

// An empty template path means no player and is no failure here. With afterSpawn the kept snapshot
// is applied right after the spawn, and only if the spawn gave an object.
void NetworkManager::SpawnPlayer(glm::vec3 position, glm::quat rotation, bool afterSpawn) {
    const std::string path = PlayerTemplatePath();
    if (path.empty()) return;
    if (debugging) base::Log::Info(kContext, "Network Instantiating player prefab");
    _localPlayer = NetworkInstantiatePrefab(path, position, rotation, 0, {});
    if (afterSpawn && _localPlayer) AfterSpawn(_localPlayer);
}

// ---- travel ----

void NetworkManager::NetworkLoadLevel(const std::string& levelName, const std::string& spawnAtPoint, bool sendEveryone) {
    if (levelName.empty()) {
        base::Log::Error(kContext, "a travel needs a level name; ignored");
        return;
    }
    _spawnAtPoint = spawnAtPoint;
    if (debugging) {
        base::Log::Info(kContext, std::string("Starting NetworkLoadLevel - SendEveryone = ") + (sendEveryone ? "True" : "False"));
        base::Log::Info(kContext, "Attempting to travel to: " + levelName);
    }
    auto* room = Room();
    // Set on every travel, not only when everyone follows: a solo travel must switch the syncing
    // off, or this client would stay tied to the level of the room's master.
    if (room != nullptr) room->SetAutoSceneSync(sendEveryone);
    _sceneName = levelName;
    SavePlayer(GetYourPlayer());  // the snapshot rides along to the level
    Status("Loading level...");
    // All three conditions are needed. A client that asks to send everyone but is not the master
    // drops to the solo path below and travels alone.
    if (sendEveryone && room != nullptr && room->IsMasterClient()) {
        // The whole room follows the master; the room's level load pauses dispatch itself.
        netplay::Network::LoadRoomLevel(levelName);
        return;
    }
    _roomName = GetIndividualRoomName();
    _levelNameToLoad = levelName;
    // The name and start time are set before the room is left, because the travel goes on from a
    // later report and OnFrame measures the timeout from here.
    _travelStartedAt = Now();
    _travelLoading = false;
    if (room != nullptr && room->InRoom()) {
        LeaveRoom();  // the room-left report goes on
    } else {
        ContinueTravel();
    }
}

// Second step of a solo travel, run once this client is outside any room; _roomName must already
// hold the level's room. A listed room is joined, otherwise one is created, and both ways present
// the session's secret so that only its members get in.
void NetworkManager::ContinueTravel() {
    if (cachedRoomList.contains(_roomName)) {
        JoinRoom(_roomName, _sessionSecret);
        return;
    }
    net::room::RoomOptions options;
    // SenderControlsObject finds the sender of a record by user id in the player list, so the
    // level's room has to publish the ids.
    options.publishUserIds = true;
    options.visible = false;
    options.open = true;
    options.maxPlayers = maxPlayerPerRoom;
    // The scene's room stays hidden even when the create must first wait for the lobby.
    _createRoomOptions = options;
    // Global naming is off for this one call and then put back. The level's room is named like
    // "abc_Level", which the global rule would cut to "abc", the name shared by the whole session.
    const bool global = std::exchange(_useGlobalNaming, false);
    CreateRoom(_roomName, options, {}, {}, _sessionSecret);
    _useGlobalNaming = global;
}

// The order matters: the log needs the level name that ClearTravel empties, and the event is
// raised last so that a handler may start a new travel without having its state wiped.
void NetworkManager::FailTravel(const std::string& why) {
    base::Log::Error(kContext, "the travel to \"" + _levelNameToLoad + "\" failed: " + why);
    ClearTravel();
    roomEvents._onJoinRoomFailed.Raise("Failed to travel: " + why);
}

void NetworkManager::ClearTravel() {
    _levelNameToLoad.clear();
    _spawnAtPoint.clear();
    _travelLoading = false;
    _createRoomOptions.reset();
    // Dispatch is resumed only if this travel paused it, so a pause set by someone else is left
    // alone.
    if (_dispatchPausedForTravel) {
        _dispatchPausedForTravel = false;
        netplay::Network::SetDispatchPaused(false);
    }
}

void NetworkManager::OnFrame() {
    // With a start at 100 and a limit of 30, the first frame later than 130 gives the travel up.
    // FailTravel empties the level name, so the failure is reported once.
    if (!_levelNameToLoad.empty() && Now() - _travelStartedAt > travelTimeoutSeconds) {
        FailTravel("timed out");
    }
    CheckHeldCreates();
}

// Coming back to the room the session began in changes nothing, so its records survive. Another
// name clears the stored and the held records together, as a held Create would otherwise be added
// to the new session later.
void NetworkManager::BeginSession(const std::string& roomName) {
    if (roomName.empty() || roomName == _sessionName) return;
    // Another session's broken crates and taken pick-ups are not this one's.
    if (!_modifySceneDatabase.Empty()) base::Log::Info(kContext, "a new session begins; the scene records are cleared");
    _modifySceneDatabase.Clear();
    _heldCreates.clear();
    _sessionName = roomName;
    // The match room is entered with the server's password, straight through the room client.
    const bool match = GameManager::RoomPwd.has_value() && roomName == GameManager::RoomId();
    // The password counts only when the room entered is the match's own room; otherwise the secret
    // of the last create or join is kept. ContinueTravel presents this value for each level room.
    _sessionSecret = match ? *GameManager::RoomPwd : _joinSecret;
}

void NetworkManager::NewSceneLoaded(engine::Ref<engine::Scene> scene) {
    const std::string name = scene ? scene->Name() : std::string();
    // Other scenes can load while a travel is pending, so the name has to match before the travel
    // counts as finished.
    const bool arrived = !_levelNameToLoad.empty() && name == _levelNameToLoad;
    // Only the scene a travel arrives in is replayed: a plain load has no session scene to match.
    if (replayScenes && arrived) StartRoutine(ReplayAfterLoad(_levelNameToLoad));
    if (!arrived) return;
    if (debugging) base::Log::Info(kContext, "New Scene Loaded! " + name);
    if (autoSpawnPlayer) {
        // A reconnecting player returns to the saved place, ahead of a named entrance and the
        // scene's spawn points.
        if (isReconnecting && spawnAtSaved) {
            SpawnPlayer(spawnAtLoc, spawnAtRot, true);
        } else if (!_spawnAtPoint.empty()) {
            engine::Ref<engine::SceneObject> entrance;
            for (const auto& point : engine::FindAllWithTag("LoadPoint")) {
                if (point->Name() == _spawnAtPoint) {
                    entrance = point;
                    break;
                }
            }
            // A named entrance that is missing is not replaced by another spawn point: the warning
            // is logged and the travel ends without a player.
            if (entrance) {
                SpawnPlayer(entrance->GetTransform().Position(), entrance->GetTransform().Rotation(), true);
            } else {
                base::Log::Warning(kContext, "no \"LoadPoint\" named \"" + _spawnAtPoint + "\" in " + name + "; nobody spawned");
            }
            _spawnAtPoint.clear();
        } else if (const engine::Ref<engine::SceneObject> point = SceneSpawnPoint()) {
            SpawnPlayer(point->GetTransform().Position(), point->GetTransform().Rotation(), true);
        } else {
            base::Log::Warning(kContext, name + " has no spawn point and the core no default one; spawning at its saved place");
            SpawnPlayer(spawnAtLoc, spawnAtRot, true);
        }
    }
    // Emptying the name ends the travel: IsTravelling turns false and OnFrame stops counting
    // towards the timeout. It comes after the spawning, which may be what the rest of the arrival
    // depends on.
    _levelNameToLoad.clear();
    _travelLoading = false;
    if (_dispatchPausedForTravel) {
        _dispatchPausedForTravel = false;
        netplay::Network::SetDispatchPaused(false);
    }
}

// ---- scene records ----

engine::Routine NetworkManager::ReplayAfterLoad(std::string level) {
    // The scene's objects take their places first.
    co_await engine::EndOfFrame{};
    co_await engine::EndOfFrame{};
    if (ActiveSceneName() != level) co_return;  // left again meanwhile
    // Names the scene for the length of the replay. By now NewSceneLoaded has emptied
    // _levelNameToLoad, or a further travel has put another level there, so ReplaySceneDatabase
    // looks at _replayScene first.
    _replayScene = std::move(level);
    ReplaySceneDatabase(false, false);
    _replayScene.clear();
}

bool NetworkManager::SenderControlsObject(const ObjectAction& record, const std::string& senderUserId) const {
    const auto* room = Room();
    if (room == nullptr || !room->InRoom() || ActiveSceneName() != record.sceneName) return true;  // nothing to check against
    // The chat id's nickname is the sender's own choice; only the user the relay stamped counts.
    if (senderUserId.empty()) return false;
    std::optional<net::room::ActorNumber> actor;
    for (const net::room::Player& p : room->Players()) {
        // Inactive players are skipped, so a user who dropped out and came back is matched by the
        // live entry and its actor number.
        if (!p.inactive && p.userId == senderUserId) actor = p.actorNumber;
    }
    if (!actor) return false;
    const std::string name = engine::WithoutCloneSuffix(record.name);
    for (const auto& view : netplay::Network::Views()) {
        if (!view || view->TemplatePath() != record.resourcePrefab) continue;
        const engine::Ref<engine::SceneObject> object = view->Owner();
        if (!object || engine::WithoutCloneSuffix(object->Name()) != name || !SamePlace(object->GetTransform().Position(), record.position)) {
            continue;
        }
        // A mismatch does not end the search, because another object of the same template and name
        // may stand at the same place under the sender's control.
        if (view->Controller() == *actor) return true;
    }
    return false;
}

void NetworkManager::UpdateSceneDatabase(const ObjectAction& hashData, const std::string& sender,
                                         const std::string& senderUserId) {
    if (debugging) base::Log::Info(kContext, "Recieved update action type: " + std::to_string(static_cast<int>(hashData.action)));
    // Locked while ReplaySceneDatabase runs. Receivers called by the replay may report their
    // action again, and such records are dropped instead of being stored a second time.
    if (_lockModifySceneDatabase) {
        if (debugging) base::Log::Info(kContext, "Modify Scene Database locked, skipping add.");
        return;
    }
    if (hashData.sceneName.empty() || hashData.name.empty()) {
        base::Log::Error(kContext, "a scene record without a scene or object name from " + sender + "; ignored");
        return;
    }
    if (!SanePlace(hashData.position)) {
        base::Log::Error(kContext, "a scene record for " + hashData.name + " from " + sender + " lies outside the world; ignored");
        return;
    }
    if (hashData.action == ObjectActionEnum::Create) {
        // Only a Create names a template to instantiate, so only a Create is held against the
        // list. An empty or unknown path ends here.
        if (!database.networkedTemplates.contains(hashData.resourcePrefab)) {
            base::Log::Error(kContext, "a scene record from " + sender + " asks to create \"" + hashData.resourcePrefab +
                                           "\", which is not a networked template; ignored");
            return;
        }
        // A refusal has different causes, sorted out below. No stamped user, or an object that
        // already stands here under someone else, is final; an object that is not here yet puts
        // the record on hold. HoldCreate comes last in the condition because it stores the record.
        if (!SenderControlsObject(hashData, senderUserId)) {
            // The object may still be on its way through the room: the check waits for it.
            if (!senderUserId.empty() && !CreatedObjectStandsHere(hashData) && HoldCreate(hashData, sender, senderUserId)) {
                return;
            }
            base::Log::Error(kContext, "a scene record from " + sender + " creates " + hashData.name +
                                           ", which the sender does not control there; ignored");
            return;
        }
    }
    if (hashData.action == ObjectActionEnum::Delete) {
        // A Delete takes away a held Create as it takes away a stored one.
        const std::string name = engine::WithoutCloneSuffix(hashData.name);
        std::erase_if(_heldCreates, [&](const HeldCreate& held) {
            return held.record.sceneName == hashData.sceneName && engine::WithoutCloneSuffix(held.record.name) == name &&
                   SamePlace(held.record.position, hashData.position);
        });
    }
    if (_modifySceneDatabase.Add(hashData) && debugging) {
        base::Log::Info(kContext, "Adding - (SceneName: " + hashData.sceneName + ", ItemName:" + hashData.name +
                                      ", Method: " + hashData.methodToCall +
                                      ", Arguments Count: " + std::to_string(hashData.methodArgs.size()) + ")");
    }
}

// Uses the same template, name and place test as SenderControlsObject but ignores who controls the
// object. The two together tell an object that has not arrived from one that belongs to somebody
// else.
bool NetworkManager::CreatedObjectStandsHere(const ObjectAction& record) const {
    const std::string name = engine::WithoutCloneSuffix(record.name);
    for (const auto& view : netplay::Network::Views()) {
        if (!view || view->TemplatePath() != record.resourcePrefab) continue;
        const engine::Ref<engine::SceneObject> object = view->Owner();
        if (object && engine::WithoutCloneSuffix(object->Name()) == name && SamePlace(object->GetTransform().Position(), record.position)) {
            return true;
        }
    }
    return false;
}

// Senders are counted by the stamped user id, not by the chat name, so changing the name does not
// give a sender more places. When either limit is reached the new record is turned away and the
// older ones stay.
bool NetworkManager::HoldCreate(const ObjectAction& record, const std::string& sender, const std::string& senderUserId) {
    const auto fromSender = std::count_if(_heldCreates.begin(), _heldCreates.end(),
                                          [&](const HeldCreate& held) { return held.senderUserId == senderUserId; });
    if (_heldCreates.size() >= kMaxHeldCreates || static_cast<std::size_t>(fromSender) >= kMaxHeldCreatesPerSender) {
        base::Log::Error(kContext, "too many scene records wait for their objects; the one from " + sender + " creating " +
                                       record.name + " is not kept");
        return false;
    }
    base::Log::Info(kContext, "a scene record from " + sender + " creates " + record.name +
                                  ", which has not reached this room yet; it waits for it");
    _heldCreates.push_back({record, sender, senderUserId, Now()});
    return true;
}

void NetworkManager::CheckHeldCreates() {
    if (_heldCreates.empty()) return;
    const auto* room = Room();
    const bool here = room != nullptr && room->InRoom();
    const double now = Now();
    std::vector<HeldCreate> held;
    // The list is emptied first and the records still waiting are pushed back in turn, so their
    // arrival order is kept and nothing is erased while the loop runs.
    held.swap(_heldCreates);
    for (HeldCreate& h : held) {
        const ObjectAction& record = h.record;
        if (!here || ActiveSceneName() != record.sceneName) {
            base::Log::Error(kContext, "a scene record from " + h.sender + " creating " + record.name +
                                           " could not be checked before this client left the scene; ignored");
        } else if (CreatedObjectStandsHere(record)) {
            // Room and scene were tested just above, so this call makes the full comparison and
            // does not take its early exit for records it cannot check.
            if (!SenderControlsObject(record, h.senderUserId)) {
                base::Log::Error(kContext, "a scene record from " + h.sender + " creates " + record.name +
                                               ", which the sender does not control there; ignored");
            } else if (_modifySceneDatabase.Add(record) && debugging) {
                base::Log::Info(kContext, "Adding - (SceneName: " + record.sceneName + ", ItemName:" + record.name + ")");
            }
        } else if (now - h.since > kHeldCreateSeconds) {
            base::Log::Error(kContext, "a scene record from " + h.sender + " creates " + record.name +
                                           ", which never reached this room; ignored");
        } else {
            _heldCreates.push_back(std::move(h));
        }
    }
}

// Arguments travel in one of two ways. Without a method they become the new object's instantiation
// data, so "3" and "red" give an array of two string values; with a method they are passed to the
// receivers after the object is made. Records hold no rotation here, so the object gets the
// identity.
void NetworkManager::CreateItem(const ObjectAction& item) {
    netplay::Value data;
    if (item.methodToCall.empty() && !item.methodArgs.empty()) {
        netplay::ObjectArray values;
        for (const std::string& a : item.methodArgs) values.push_back(netplay::Value(a));
        data = netplay::Value(std::move(values));
    }
    const engine::Ref<engine::SceneObject> made =
        NetworkInstantiatePersistantPrefab(item.resourcePrefab, item.position, glm::quat(1, 0, 0, 0), 0, std::move(data));
    if (!made) {
        base::Log::Error(kContext, "could not create " + item.name + " from " + item.resourcePrefab);
        return;
    }
    if (!item.methodToCall.empty() && IsSceneReceiver(item.methodToCall)) CallOnTree(made, item.methodToCall, item.methodArgs);
}

void NetworkManager::ReplaySceneDatabase(bool createsOnly, bool updatesOnly) {
    _lockModifySceneDatabase = true;
    // Falls back in order from the scene set by ReplayAfterLoad to a pending travel's level and
    // then to the active scene, so a direct call outside a travel replays the scene this client
    // stands in.
    const std::string sceneName =
        !_replayScene.empty() ? _replayScene : !_levelNameToLoad.empty() ? _levelNameToLoad : ActiveSceneName();
    const std::vector<ObjectAction>* records = _modifySceneDatabase.Scene(sceneName);
    const auto* room = Room();
    // Only the master creates, because room objects reach every client: if four clients each
    // replayed a Create, four copies would stand there.
    const bool master = room != nullptr && room->IsMasterClient();
    if (records != nullptr) {
        const std::vector<ObjectAction> replay = *records;  // receivers may send records of their own
        // Gathered once for all records. A receiver called for an earlier record may destroy an
        // object that is still in this list, which is why the search below tests for empty and
        // dying entries.
        const std::vector<engine::Ref<engine::SceneObject>> everything = engine::AllObjects(true);
        for (const ObjectAction& record : replay) {
            const std::string name = engine::WithoutCloneSuffix(record.name);
            engine::Ref<engine::SceneObject> standing;
            for (const auto& object : everything) {
                if (object && !object->IsPendingDestroy() && engine::WithoutCloneSuffix(object->Name()) == name &&
                    SamePlace(object->GetTransform().Position(), record.position)) {
                    standing = object;
                    break;
                }
            }
            // An Update whose object is not found is passed over without a message, and a Create
            // whose object already stands is skipped, so replaying twice does not double it. Other
            // actions match neither branch. With both flags set, nothing is replayed.
            if (record.action == ObjectActionEnum::Update && !createsOnly && standing) {
                if (!IsSceneReceiver(record.methodToCall)) continue;
                if (debugging) base::Log::Info(kContext, "Sending \"" + record.methodToCall + "\" command to: " + record.name);
                CallOnTree(standing, record.methodToCall, record.methodArgs);
            } else if (record.action == ObjectActionEnum::Create && !updatesOnly && master && !standing) {
                // Checked again here: the allow-list may have changed since the record came.
                if (database.networkedTemplates.contains(record.resourcePrefab)) CreateItem(record);
            }
        }
    }
    _lockModifySceneDatabase = false;
}

}  // namespace game
