/*
 * Shows chat users as rows under a content object and opens or closes the window around them. Rows
 * are clones of a template and are found again by the user id on their PlayerListObject. Records
 * arriving through the chat box listener refresh existing rows, while Broadcast sends this user's
 * own scene name out on the data channel. OnFrame turns the key state into open and close
 * requests, which DoEnable carries out one at a time under isRunning. The chat box is looked up in
 * OnStart, so broadcasts and subscriber queries made earlier do nothing.
 */
#include <game/lobby/UI/PlayerList.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/lobby/UI/PlayerListObject.h>
#include <game/multiplayer/Core/ChatBox.h>
#include <game/multiplayer/Core/NetworkManager.h>

#include <engine/content/AssetViews.h>
#include <engine/content/Scenes.h>
#include <engine/platform/InputSystem.h>

namespace game {

namespace {

// Sent along with the record in Broadcast, so changing it changes the message that goes out on the
// channel.
constexpr const char* kPlayerListInfo = "Wendrik.Core.PlayerListInfo";

// An empty child gives an empty Ref, so callers need a single test before they read userId.
engine::Ref<PlayerListObject> EntryOf(const engine::Ref<engine::SceneObject>& child) {
    return child ? child->Get<PlayerListObject>() : engine::Ref<PlayerListObject>();
}

}  // namespace

void PlayerList::Serialize(engine::Archive& a) {
    a.Field("content", content);
    a.Field("rootObj", rootObj);
    a.Field("playerJoinObject", playerJoinObject);
    a.Field("openWindow", openWindow);
    a.Field("keyToPress", keyToPress);
    a.Field("autoCloseWithChatBox", autoCloseWithChatBox);
    a.Field("delayDisable", delayDisable);
    a.Field("anim", anim);
    a.Field("openAnimation", openAnimation);
    a.Field("closeAnimation", closeAnimation);
    a.Field("soundSource", soundSource);
    a.Field("openSound", openSound);
    a.Field("openSoundVolume", openSoundVolume);
    a.Field("closeSound", closeSound);
    a.Field("closeSoundVolume", closeSoundVolume);
    a.Field("debugging", debugging);
    a.Method("EnablePlayerListWindow", &PlayerList::EnablePlayerListWindow);
    a.Method("UpdateLocationToGoingToScene", &PlayerList::UpdateLocationToGoingToScene);
    a.Method("UpdateLocationToCurrentScene", &PlayerList::UpdateLocationToCurrentScene);
    a.Method("SetPlayerList", &PlayerList::SetPlayerList);
}

void PlayerList::OnCreate() {
    if (rootObj) rootObj->SetActive(false);
}

void PlayerList::OnStart() {
    chatbox = engine::FindObjectOfType<ChatBox>();
    // The chat client hands this list the entries published on the data channel.
    if (chatbox) {
        // The callback holds a Ref instead of a bare this and tests it before use. The listener id
        // is stored so that OnDestroyed can unregister it.
        const engine::Ref<PlayerList> self(this);
        infoListener_ = chatbox->OnReceivePlayerListInfo.AddListener([self](const PlayerListInfo& info) {
            if (self) self->UpdatePlayer(info);
        });
    }
}

void PlayerList::OnDestroyed() {
    if (chatbox) chatbox->OnReceivePlayerListInfo.RemoveListener(infoListener_);
}

// Updates the first row with a matching id and ignores unknown ids. No row is created here, so a
// record that arrives before its user has been added is dropped.
void PlayerList::UpdatePlayer(const PlayerListInfo& info) {
    if (!content) return;
    for (const engine::Ref<engine::SceneObject>& child : content->GetTransform().Children()) {
        const engine::Ref<PlayerListObject> entry = EntryOf(child);
        if (entry && entry->userId == info.userId) {
            entry->SetContents(info);
            return;
        }
    }
}

// "NaN" is plain text filling the place where Broadcast puts a scene name; it stays on the record
// until UpdatePlayer supplies another.
void PlayerList::AddPlayer(const std::string& chatUserId) { AddPlayer(PlayerListInfo(chatUserId, true, "NaN")); }

void PlayerList::AddPlayers(const std::vector<std::string>& chatUserIds) {
    for (const std::string& id : chatUserIds) AddPlayer(id);
}

// Does not look for an existing row: adding the same id twice gives two rows, and UpdatePlayer and
// RemovePlayer then act on the first one only.
void PlayerList::AddPlayer(const PlayerListInfo& info) {
    if (!content || !playerJoinObject) return;
    const engine::Ref<engine::SceneObject> copy = engine::Clone(playerJoinObject, content);
    if (!copy) return;
    // The template may itself be inactive, so the copy is switched on explicitly, then given zero
    // offset and unit scale relative to its new parent.
    copy->SetActive(true);
    copy->GetTransform().SetLocalPosition(glm::vec3(0.0f));
    copy->GetTransform().SetLocalScale(glm::vec3(1.0f));
    if (const engine::Ref<PlayerListObject> entry = EntryOf(copy)) entry->SetContents(info);
}

void PlayerList::RemovePlayer(const std::string& chatUserId) { RemovePlayer(PlayerListInfo(chatUserId, false, "NaN")); }

// Only the user id of the record is compared, and at most one row is removed per call.
void PlayerList::RemovePlayer(const PlayerListInfo& info) {
    if (!content) return;
    for (const engine::Ref<engine::SceneObject>& child : content->GetTransform().Children()) {
        const engine::Ref<PlayerListObject> entry = EntryOf(child);
        if (entry && entry->userId == info.userId) {
            engine::DestroyNow(child);
            return;
        }
    }
}

// The argument is ignored; the whole list is cleared whatever string is passed.
void PlayerList::ClearPlayerList(const std::string&) { ClearPlayerList(); }

void PlayerList::ClearPlayerList() {
    if (!content) return;
    for (const engine::Ref<engine::SceneObject>& child : content->GetTransform().Children()) engine::DestroyNow(child);
}

void PlayerList::Broadcast(const std::string& sceneName) {
    if (!chatbox || !NetworkManager::networkManager) return;
    const std::string& channel = NetworkManager::networkManager->GetChatDataChannel();
    if (channel.empty()) return;
    chatbox->BroadcastData(channel, kPlayerListInfo, PlayerListInfo(chatbox->GetUserId(), true, sceneName));
}

void PlayerList::UpdateLocationToGoingToScene() {
    // The manager is tested here as well as in Broadcast, because its scene name is read before
    // Broadcast runs its own test.
    if (NetworkManager::networkManager) Broadcast(NetworkManager::networkManager->GetCurrentSceneName());
}

void PlayerList::UpdateLocationToCurrentScene() {
    const engine::Ref<engine::Scene> active = engine::Scenes::Active();
    // With no active scene an empty name is broadcast instead of skipping the message.
    Broadcast(active ? active->Name() : std::string());
}

std::vector<std::string> PlayerList::GetDataSubScribers() const {
    if (!chatbox || !NetworkManager::networkManager) return {};
    return chatbox->GetChannelSubscribers(NetworkManager::networkManager->GetChatDataChannel());
}

// Adds to the rows already present, so call ClearPlayerList first when rebuilding the list.
void PlayerList::SetPlayerList() {
    for (const std::string& id : GetDataSubScribers()) AddPlayer(PlayerListInfo(id, true, "NaN"));
}

void PlayerList::EnablePlayerListWindow(bool open) {
    // A request made during a transition is dropped, not queued. Direct callers also leave
    // enableWindow unchanged; OnFrame sets it before calling.
    if (isRunning) return;
    StartRoutine(DoEnable(open));
}

engine::Routine PlayerList::DoEnable(bool open) {
    isRunning = true;
    if (anim) {
        // The window must be active before its opening animation can show. When closing, it stays
        // active until the delay has passed, so the closing animation remains visible.
        if (open && rootObj) rootObj->SetActive(true);
        (void)anim->Play(open ? openAnimation : closeAnimation);
    }
    if (open) {
        PlaySound(openSound, openSoundVolume);
    } else {
        PlaySound(closeSound, closeSoundVolume);
    }
    // The delay applies in both directions. Without an animation player, a delayDisable of 0.5
    // makes the window appear half a second after the request.
    co_await engine::Seconds(delayDisable);
    if (rootObj) rootObj->SetActive(open);
    isRunning = false;
}

void PlayerList::PlaySound(const engine::Ref<engine::AudioClipAsset>& clip, float volume) {
    if (!clip || !soundSource) return;
    soundSource->PlayOneShot(engine::ClipOf(clip), volume);
}

void PlayerList::OnFrame() {
    // Leaving early while isRunning is set keeps enableWindow in step with the window; otherwise
    // the flag could flip for a request that EnablePlayerListWindow then drops.
    if (openWindow == PressType::Invoke || isRunning || !lobby::InRoom()) return;
    const bool chatOpen = chatbox && chatbox->IsEnabled();
    const engine::InputState& input = engine::Input::Current();
    // An open chat box closes the window once, since the flag is cleared first, and the return
    // suspends key handling until the chat closes.
    if (autoCloseWithChatBox && chatOpen) {
        if (enableWindow) {
            enableWindow = false;
            EnablePlayerListWindow(false);
        }
        return;
    }
    if (openWindow == PressType::OnPress) {
        // Reacts to the press itself, so holding the key toggles once. Presses made while the chat
        // is open are ignored.
        if (input.GetButtonDown(keyToPress) && !chatOpen) {
            enableWindow = !enableWindow;
            EnablePlayerListWindow(enableWindow);
        }
        return;
    }
    // Here the window follows the held key. If the key is released during the opening transition,
    // the first frame after it finds want false and enableWindow true, and closes the window.
    const bool want = input.GetButton(keyToPress) && !chatOpen;
    if (want != enableWindow) {
        enableWindow = want;
        EnablePlayerListWindow(want);
    }
}

}  // namespace game
