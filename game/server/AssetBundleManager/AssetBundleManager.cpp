#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <engine/content/Archive.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>

namespace game {
namespace {

struct BundleManagerState {
    engine::Ref<AssetBundleManager> instance;
};

BundleManagerState* State() {
    engine::Client* client = engine::Client::Current();
    return client != nullptr ? &client->Extension<BundleManagerState>() : nullptr;
}

}  // namespace

engine::Ref<AssetBundleManager> AssetBundleManager::intance() {
    BundleManagerState* state = State();
    return state != nullptr && state->instance ? state->instance : engine::Ref<AssetBundleManager>();
}

void AssetBundleManager::OnCreate() {
    BundleManagerState* state = State();
    if (state == nullptr) return;
    if (state->instance && state->instance.Get() != this) {
        SetEnabled(false);  // the first instance stays; a later copy only switches itself off
        return;
    }
    state->instance = engine::Ref<AssetBundleManager>(this);
    engine::KeepAcrossScenes(Owner());
}

void AssetBundleManager::OnDestroyed() {
    BundleManagerState* state = State();
    if (state != nullptr && state->instance.Get() == this) state->instance = {};
}

void AssetBundleManager::Serialize(engine::Archive& archive) { archive.Field("isInitialized", isInitialized); }

}  // namespace game
