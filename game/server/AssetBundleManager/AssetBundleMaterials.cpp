// The material refresh after a bundle scene loads: materials that came from a bundle name their
// shader, and the app's own shader of that name takes its place.
#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <base/Log.h>
#include <engine/content/Scenes.h>
#include <engine/core/SceneObject.h>
#include <engine/render/Material.h>
#include <engine/render/RenderComponents.h>
#include <engine/ui/Graphic.h>

#include <memory>
#include <vector>

namespace game {

namespace {

constexpr std::string_view kLog = "game.bundles";
constexpr int kTransparentQueue = 3000;

using Materials = std::vector<std::shared_ptr<engine::Material>>;

// Looks up each material's current shader by name and assigns the app's shader found there. A name
// that finds nothing leaves the material as it is and is logged. Null entries are skipped, so
// callers may add materials unchecked.
void ResetMaterials(const Materials& materials) {
    for (const auto& material : materials) {
        if (!material) continue;
        const std::string shaderName = material->GetShader() ? material->GetShader()->name : std::string();
        if (const auto shader = engine::Shaders::Find(shaderName)) {
            material->SetShader(shader);
        } else {
            base::Log::Warning(kLog, "unable to refresh shader: " + shaderName + " in material " + material->Name());
        }
    }
}

// Asks HasFloat first, so the value is read only from materials that have the property; anything
// other than exactly 1 leaves the queue alone.
void QueueTransparent(const std::shared_ptr<engine::Material>& material) {
    if (material && material->HasFloat("_Surface") && material->GetFloat("_Surface") == 1.0f) {
        material->SetRenderQueue(kTransparentQueue);
    }
}

// Duplicates are kept: a material shared by two renderers is listed twice and simply bound twice
// to the shader of the same name.
void AddShared(Materials& list, const engine::Ref<engine::Renderer>& renderer) {
    if (!renderer) return;
    for (const auto& material : renderer->SharedMaterials()) list.push_back(material);
}

}  // namespace

void AssetBundleManager::OnActivate() {
    // Keeps a single registration. A second one would overwrite the stored id, and the first
    // listener could then no longer be removed.
    if (sceneLoadedListener_) return;
    const engine::Ref<AssetBundleManager> self(this);
    sceneLoadedListener_ = engine::Scenes::Loaded().AddListener([self](engine::Ref<engine::Scene> scene) {
        // The captured reference is tested on each event, so a scene that loads after the manager
        // is gone does nothing.
        if (self) self->OnSceneLoaded(std::move(scene));
    });
}

void AssetBundleManager::OnDeactivate() {
    if (sceneLoadedListener_) (void)engine::Scenes::Loaded().RemoveListener(*sceneLoadedListener_);
    // Clearing the id lets the next OnActivate register again.
    sceneLoadedListener_.reset();
}

void AssetBundleManager::OnSceneLoaded(engine::Ref<engine::Scene> scene) {
    // A scene that is gone again tests false but still knows its index.
    if (scene.Get() != nullptr && scene->BuildIndex() == -1 && !scene->IsPersistent()) ResetAllMaterials();
}

void AssetBundleManager::ResetAllMaterials() {
    mashes = engine::FindObjectsOfType<engine::Renderer>(true);
    const auto images = engine::FindObjectsOfType<ui::Image>(true);
    const auto texts = engine::FindObjectsOfType<ui::Label>(false);

    Materials list;
    // The skybox hangs on no renderer, so the searches above cannot find it. It may be null, which
    // ResetMaterials skips.
    list.push_back(engine::RenderSettings::Current().skybox);
    for (const auto& renderer : mashes) AddShared(list, renderer);
    for (const auto& text : texts) {
        if (text) list.push_back(text->GetMaterial());
    }
    // UI images have no soft-mask facility here, so every image with a material of its own counts.
    for (const auto& image : images) {
        if (image && image->GetMaterial()) list.push_back(image->GetMaterial());
    }
    ResetMaterials(list);
    (void)StartRoutine(TogglePipeline());
    for (const auto& renderer : mashes) {
        if (!renderer) continue;
        for (const auto& material : renderer->SharedMaterials()) QueueTransparent(material);
    }
}

engine::Routine AssetBundleManager::TogglePipeline() {
    engine::RenderSettings& settings = engine::RenderSettings::Current();
    // Held across the wait so that the same pipeline object can be put back at the end of the
    // frame.
    const std::shared_ptr<const engine::RenderPipeline> current = settings.renderPipeline;
    settings.renderPipeline = settings.defaultRenderPipeline;
    co_await engine::EndOfFrame{};
    // The settings are fetched again after the wait instead of reusing the reference taken before
    // it.
    engine::RenderSettings::Current().renderPipeline = current;
}

// Rebinds and queues one material at a time, so labels and images also get the transparent queue
// here, while ResetAllMaterials gives it to renderer materials only. The pipeline is not touched.
void AssetBundleManager::UpdateShaders(const engine::Ref<engine::SceneObject>& object) {
    if (!object) return;
    Materials list;
    for (const auto& renderer : object->FindAllInChildren<engine::Renderer>(true)) AddShared(list, renderer);
    for (const auto& text : object->FindAllInChildren<ui::Label>(true)) {
        if (text) list.push_back(text->GetMaterial());
    }
    for (const auto& image : object->FindAllInChildren<ui::Image>(true)) {
        if (image && image->GetMaterial()) list.push_back(image->GetMaterial());
    }
    for (const auto& material : list) {
        if (!material) continue;
        ResetMaterials({material});
        QueueTransparent(material);
    }
}

}  // namespace game
