#include <game/core/AnimPopup/AnimPopupManager.h>

#include <engine/core/Client.h>
#include <engine/platform/InputSystem.h>
#include <engine/core/SceneObject.h>

#include <algorithm>

namespace game {
namespace {

// The instance belongs to the client, so it goes with it.
struct PopupManagerState {
    engine::Ref<AnimPopupManager> instance;
};

PopupManagerState* State() {
    engine::Client* client = engine::Client::Current();
    return client != nullptr ? &client->Extension<PopupManagerState>() : nullptr;
}

// Destroyed popups test false; they leave a list whenever it is changed or searched.
void Purge(std::vector<engine::Ref<AnimPopup>>& list) {
    std::erase_if(list, [](const engine::Ref<AnimPopup>& popup) { return !popup; });
}

}  // namespace

engine::Ref<AnimPopupManager> AnimPopupManager::intance() {
    PopupManagerState* state = State();
    if (state == nullptr) return {};
    if (state->instance) return state->instance;
    const engine::Ref<engine::SceneObject> object = engine::SceneObject::Create("AnimPopupManager");
    const engine::Ref<AnimPopupManager> made = object->AddComponent<AnimPopupManager>();
    // Made active, it has become the instance already; a manager on an inactive object has not.
    return state->instance ? state->instance : made;
}

void AnimPopupManager::OnActivate() {
    PopupManagerState* state = State();
    if (state == nullptr) return;
    if (state->instance && state->instance.Get() != this) {
        engine::DestroyNow(Owner());
        return;
    }
    if (state->instance.Get() == this) return;  // enabled again
    state->instance = engine::Ref<AnimPopupManager>(this);
    allPopupList.clear();
    openPopupList.clear();
    engine::KeepAcrossScenes(Owner());
}

void AnimPopupManager::OnDestroyed() {
    PopupManagerState* state = State();
    if (state != nullptr && state->instance.Get() == this) state->instance = {};
}

void AnimPopupManager::RegisterPopup(const engine::Ref<AnimPopup>& popup) {
    if (popup && std::find(allPopupList.begin(), allPopupList.end(), popup) == allPopupList.end()) {
        allPopupList.push_back(popup);
    }
    Purge(allPopupList);
}

void AnimPopupManager::AddToOpenPopup(const engine::Ref<AnimPopup>& popup) {
    Purge(allPopupList);
    Purge(openPopupList);
    if (popup) openPopupList.push_back(popup);
}

void AnimPopupManager::RemoveToOpenPopup(const engine::Ref<AnimPopup>& popup) {
    Purge(allPopupList);
    Purge(openPopupList);
    const auto found = std::find(openPopupList.begin(), openPopupList.end(), popup);
    if (found != openPopupList.end()) openPopupList.erase(found);
}

engine::Ref<AnimPopup> AnimPopupManager::CurrentCloseOnEscPopup() {
    Purge(openPopupList);
    if (openPopupList.empty()) return {};
    const engine::Ref<AnimPopup>& top = openPopupList.back();
    // Only the top counts: one that does not qualify shields every popup below it.
    if (!top->isOpen || !top->closeOnEsc || top->isPlaying()) return {};
    return top;
}

void AnimPopupManager::OnFrame() {
    if (!engine::Input::Current().GetKey(engine::kBackKey)) return;
    if (const engine::Ref<AnimPopup> popup = CurrentCloseOnEscPopup()) popup->Close();
}

void AnimPopupManager::Serialize(engine::Archive& /*archive*/) {}

}  // namespace game
