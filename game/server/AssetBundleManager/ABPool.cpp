/*
 * Supplies the room service with copies of templates, loading a path on first use and keeping the
 * result for later requests.
 */
#include <game/server/AssetBundleManager/ABPool.h>

#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <base/Log.h>

namespace game {

engine::Ref<engine::SceneObject> ABPool::Instantiate(const std::string& path, glm::vec3 position, glm::quat rotation) {
    auto cached = ResourceCache.find(path);
    // A cached reference that has since become null counts as a miss and is loaded again.
    if (cached == ResourceCache.end() || !cached->second) {
        const engine::Ref<engine::SceneObject> loaded = ABResources::Load<engine::SceneObject>(path);
        if (!loaded) {
            base::Log::Error("game.bundles", "template \"" + path + "\" could not be loaded for the room service");
            return {};
        }
        cached = ResourceCache.insert_or_assign(path, loaded).first;
    }
    const engine::Ref<engine::SceneObject>& prototype = cached->second;
    const bool wasActive = prototype->IsActiveSelf();
    // The copy takes over the inactive state; the prototype's own state is put back afterwards.
    if (wasActive) prototype->SetActive(false);
    engine::Ref<engine::SceneObject> copy = engine::Clone(prototype, position, rotation);
    if (wasActive) prototype->SetActive(true);
    return copy;
}

void ABPool::Destroy(const engine::Ref<engine::SceneObject>& object) { engine::Destroy(object); }

}  // namespace game
