/*
 * Collider contacts are counted per character, so the first one in and the last one out become one
 * enter and one exit. For a character controlled here, an enter either calls Travel at once or
 * opens the button that OnFrame polls. Travel checks the session core and the target, then loads
 * the scene itself or, with sendAllTogether, calls the other clients and then its own SendToScene.
 * That receiver clears sendAllTogether and calls Travel again, which now takes the single-client
 * branch. The inside_ list and acceptingInput carry the state between trigger callbacks and
 * frames.
 */
#include <game/multiplayer/Objects/SceneTransition.h>

#include <game/multiplayer/Core/NetworkManager.h>
#include <game/multiplayer/Core/SceneDatabaseAsset.h>

#include <character/CharacterController.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/physics/Collider.h>
#include <engine/platform/InputSystem.h>
#include <netplay/Network.h>

#include <algorithm>

namespace game {

namespace {

constexpr const char* kContext = "SceneTransition";
/// The layer that casts no rays: volumes on it never stop a shot or a look-up.
constexpr int kVolumeLayer = 2;
// A 100-character entrance name is logged as its first 64 characters followed by three dots.
constexpr std::size_t kLoggedTextLimit = 64;

}  // namespace

void SceneTransition::Serialize(engine::Archive& a) {
    a.Field("autoTravel", autoTravel);
    a.Field("buttonToTravel", buttonToTravel);
    a.Field("activeOnEnter", activeOnEnter);
    a.Field("LoadSceneName", LoadSceneName);
    a.Field("SpawnAtPoint", SpawnAtPoint);
    a.Field("sendAllTogether", sendAllTogether);
    a.Field("database", database);
    a.Field("OnAnyPlayerEnterTrigger", OnAnyPlayerEnterTrigger);
    a.Field("OnAnyPlayerExitTrigger", OnAnyPlayerExitTrigger);
    a.Field("OnOwnerEnterTrigger", OnOwnerEnterTrigger);
    a.Field("OnOwnerExitTrigger", OnOwnerExitTrigger);
    a.Field("BeforeTravel", BeforeTravel);
    a.Field("gizmoColor", gizmoColor);
    a.Field("gizmoError", gizmoError);
    a.Method("Travel", &SceneTransition::Travel);
}

void SceneTransition::RegisterRemoteMethods() {
    netplay::RemoteMethods::Register<SceneTransition>("SendToScene", &SceneTransition::SendToScene);
}

void SceneTransition::SetDatabase(engine::Ref<SceneDatabaseAsset> value) { database = std::move(value); }

// ---- content ----

const std::vector<DatabaseScene>* SceneTransition::Scenes() const {
    // An assigned asset wins even if its list is empty; the session core's list counts only when
    // it has scenes. Null therefore means that neither source is there to search.
    if (database) return &database->storedScenesData;
    if (NetworkManager::networkManager && !NetworkManager::networkManager->database.storedScenesData.empty()) {
        return &NetworkManager::networkManager->database.storedScenesData;
    }
    return nullptr;
}

// An empty string means no problem was found with the target; Travel and SendToScene both refuse
// on any other text.
std::string SceneTransition::TargetProblem() const {
    const std::vector<DatabaseScene>* scenes = Scenes();
    if (scenes == nullptr) return "there is no scene database to find \"" + LoadSceneName + "\" in";
    return TravelTargetProblem(*scenes, LoadSceneName, SpawnAtPoint);
}

std::vector<std::string> SceneTransition::ContentProblems() const {
    std::vector<std::string> problems;
    const engine::Ref<engine::BoxCollider> box = Get<engine::BoxCollider>();
    if (!box) {
        problems.emplace_back("it has no box collider");
    } else if (!box->IsTrigger()) {
        problems.emplace_back("its box collider is not a trigger");
    }
    if (Owner()->Layer() != kVolumeLayer) {
        problems.push_back("it is on layer " + std::to_string(Owner()->Layer()) + ", not " + std::to_string(kVolumeLayer));
    }
    // With no database this adds a second entry next to the one TargetProblem returns for the same
    // cause.
    if (!database && Scenes() == nullptr) problems.emplace_back("it has no scene database");
    if (std::string target = TargetProblem(); !target.empty()) problems.push_back(std::move(target));
    if (sendAllTogether && !netplay::Network::ViewOf(*this)) {
        problems.emplace_back("it sends everybody together but has no network view");
    }
    return problems;
}

engine::Color SceneTransition::VolumeColor() const { return ContentProblems().empty() ? gizmoColor : gizmoError; }

void SceneTransition::OnStart() {
    // Problems are logged and the volume stays active; the target is checked again at each travel.
    for (const std::string& problem : ContentProblems()) {
        base::Log::Error(kContext, "the scene transition " + std::string(Owner()->Name()) + " is broken: " + problem);
    }
}

// ---- the volume ----

engine::Ref<engine::SceneObject> SceneTransition::CharacterOf(const engine::Collider& collider) {
    const engine::Ref<engine::SceneObject> object = collider.Owner();
    if (!object) return {};
    // The kit's capsule sits on a child of the character's object.
    const engine::Ref<kit::CharacterController> character = object->FindInParents<kit::CharacterController>(true);
    return character ? character->Owner() : engine::Ref<engine::SceneObject>();
}

// With two colliders a character counts 1, 2 on the way in and 1, 0 on the way out, so the
// callers, which act on 1 and on 0, each raise their events once.
int SceneTransition::Count(const engine::Ref<engine::SceneObject>& character, int change) {
    // A destroyed character may send no exit, so its entry is cleared out before each count.
    std::erase_if(inside_, [](const Inside& i) { return !i.character || i.character->IsPendingDestroy(); });
    auto it = std::find_if(inside_.begin(), inside_.end(), [&](const Inside& i) { return i.character == character; });
    if (it == inside_.end()) {
        if (change < 0) return -1;  // left without having been seen entering
        inside_.push_back({character, 0});
        it = inside_.end() - 1;
    }
    it->colliders += change;
    // Copied before the erase, which invalidates the iterator.
    const int now = it->colliders;
    if (now <= 0) inside_.erase(it);
    return now;
}

void SceneTransition::ShowPrompts(bool shown) {
    for (const engine::Ref<engine::SceneObject>& prompt : activeOnEnter) {
        if (prompt) prompt->SetActive(shown);
    }
}

void SceneTransition::OnTriggerEnter(engine::Collider& other) {
    const engine::Ref<engine::SceneObject> character = CharacterOf(other);
    if (!character) return;
    // A character with several colliders enters once.
    if (Count(character, +1) != 1) return;
    OnAnyPlayerEnterTrigger.Raise();
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(character);
    // Characters controlled by other clients stop here, after the any-player event.
    if (!view || !view->OwnedHere()) return;
    OnOwnerEnterTrigger.Raise();
    if (autoTravel) {
        targetPlayer = character;
        Travel();
    } else {
        acceptingInput = true;
        ShowPrompts(true);
    }
}

void SceneTransition::OnTriggerExit(engine::Collider& other) {
    const engine::Ref<engine::SceneObject> character = CharacterOf(other);
    if (!character) return;
    if (Count(character, -1) != 0) return;
    OnAnyPlayerExitTrigger.Raise();
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(character);
    if (!view || !view->OwnedHere()) return;
    OnOwnerExitTrigger.Raise();
    // An autoTravel enter opened no input and showed no prompts, so there is nothing to undo.
    if (autoTravel) return;
    targetPlayer = character;
    acceptingInput = false;
    ShowPrompts(false);
}

void SceneTransition::OnFrame() {
    if (acceptingInput && engine::Input::Current().GetButtonDown(buttonToTravel)) Travel();
}

// ---- travel ----

void SceneTransition::Travel() {
    // A second press before the travel leaves starts nothing more.
    acceptingInput = false;
    // Clearing the flag ahead of the checks means a refused travel also needs a new enter before
    // the button works again.
    const engine::Ref<NetworkManager> core = NetworkManager::networkManager;
    if (!core) {
        base::Log::Error(kContext, std::string(Owner()->Name()) + " has no session core to travel with");
        return;
    }
    if (core->IsTravelling()) {
        base::Log::Info(kContext, std::string(Owner()->Name()) + ": a travel is already under way");
        return;
    }
    // Checked before anything is sent, so a bad target moves nobody.
    if (const std::string problem = TargetProblem(); !problem.empty()) {
        base::Log::Error(kContext, std::string(Owner()->Name()) + " travels nowhere: " + problem);
        return;
    }
    if (sendAllTogether) {
        const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
        if (!view) {
            base::Log::Error(kContext, std::string(Owner()->Name()) + " has no network view; nobody travels together");
            return;
        }
        // Every client, this one included, continues in SendToScene. The others' call goes
        // out before this client's own travel leaves the room (a call to All would run here
        // first, and the room would be left before the call was sent).
        if (!view->Rpc("SendToScene", net::room::Target::Others, SpawnAtPoint)) {
            // Leaving here keeps sendAllTogether set and this client in place, so it does not
            // travel without the others.
            base::Log::Warning(kContext, "the travel of " + std::string(Owner()->Name()) + " could not be sent");
            return;
        }
        const net::room::RoomClient* room = netplay::Network::Room();
        // The local call gets a hand-made CallInfo; its sender, 0 when there is no room, is used
        // just for log text.
        const netplay::CallInfo self{room != nullptr ? room->LocalPlayer().actorNumber : 0, view->ViewId(), "SendToScene",
                                     net::room::Target::All, 0};
        SendToScene(SpawnAtPoint, self);
        return;
    }
    // In a shared travel each client gets here from its own SendToScene, so BeforeTravel is raised
    // wherever a client travels, not just on the sender.
    BeforeTravel.Raise();
    core->NetworkLoadLevel(LoadSceneName, SpawnAtPoint, false);
}

void SceneTransition::SendToScene(const std::string& entrancePoint, const netplay::CallInfo& info) {
    const std::string from = "\"SendToScene\" from player " + std::to_string(info.sender) + " on " + std::string(Owner()->Name());
    // Only a volume that sends everybody together sends it, once; anything else is forged or stale.
    if (!sendAllTogether) {
        base::Log::Error(kContext, from + ", which does not send everybody together here; ignored");
        return;
    }
    // The received name is only compared; the travel below uses this volume's own scene and
    // entrance fields.
    if (entrancePoint != SpawnAtPoint) {
        // The sender's text goes into the log cut short.
        const std::string named = entrancePoint.size() > kLoggedTextLimit
                                      ? entrancePoint.substr(0, kLoggedTextLimit) + "..."
                                      : entrancePoint;
        base::Log::Error(kContext, from + " names the entrance point \"" + named + "\", not \"" + SpawnAtPoint +
                                       "\"; ignored");
        return;
    }
    if (const std::string problem = TargetProblem(); !problem.empty()) {
        base::Log::Error(kContext, from + " travels nowhere: " + problem);
        return;
    }
    // Cleared before Travel, which would otherwise broadcast again and call back in here. It stays
    // cleared, so a repeated call is refused above; the checks come first so that a refused call
    // leaves the volume able to send.
    sendAllTogether = false;
    Travel();
}

}  // namespace game
