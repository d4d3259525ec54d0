// The material refresh after a bundle scene loads: shaders re-bound by name, the unknown ones
// reported per occurrence, transparent surfaces queued at 3000, the pipeline toggled for one
// frame, and nothing for built-in scenes.
#include <game/GameTypes.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <base/Log.h>
#include <engine/content/Scene.h>
#include <engine/content/Scenes.h>
#include <engine/core/Client.h>
#include <engine/core/Dispatcher.h>
#include <engine/core/MainLoopExecutor.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/App.h>
#include <engine/render/Material.h>
#include <engine/render/RenderComponents.h>
#include <engine/ui/Graphic.h>

#include "TestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace gt = game::test;

namespace {

void AsClient(const std::function<void(engine::Client&)>& body) {
    gt::RunGameClient([&](engine::Client& client) {
        body(client);
        engine::RenderSettings::Current() = {};
    });
}

/// A material as a bundle brings it: its shader is a stand-in that only names the app's shader.
std::shared_ptr<engine::Material> FromBundle(const std::string& name, const std::string& shader, float surface) {
    auto material = std::make_shared<engine::Material>(name, std::make_shared<engine::Shader>(engine::Shader{shader, 2000}));
    material->SetFloat("_Surface", surface);
    return material;
}

std::size_t Count(const base::LogCapture& log, std::string_view fragment) {
    return static_cast<std::size_t>(std::count_if(log.Lines().begin(), log.Lines().end(), [&](const base::LogLine& line) {
        return line.text.find(fragment) != std::string::npos;
    }));
}

}  // namespace

TEST(BundleMaterialRefresh, ABundleSceneRebindsEveryMaterialAndABuiltInSceneNone) {
    AsClient([](engine::Client& client) {
        const auto lit = engine::Shaders::Register("Lit", 2000);
        const auto manager = engine::SceneObject::Create("Bundles")->AddComponent<game::AssetBundleManager>();
        manager->initOnStart = false;

        const auto transparent = FromBundle("Glass", "Lit", 1);
        const auto opaque = FromBundle("Stone", "Lit", 0);
        const auto unknown = FromBundle("Odd", "NoSuchShader", 1);
        const auto first = engine::SceneObject::Create("First")->AddComponent<engine::Renderer>();
        first->SetSharedMaterials({transparent, unknown});
        const auto hidden = engine::SceneObject::Create("Hidden");
        hidden->SetActive(false);
        hidden->AddComponent<engine::Renderer>()->SetSharedMaterials({opaque, unknown});
        const auto sky = FromBundle("Sky", "Lit", 0);
        engine::RenderSettings::Current().skybox = sky;
        const auto imageMaterial = FromBundle("Badge", "Lit", 0);
        engine::SceneObject::Create("Image")->AddComponent<ui::Image>()->SetMaterial(imageMaterial);
        const auto textMaterial = FromBundle("Font", "Lit", 0);
        engine::SceneObject::Create("Text")->AddComponent<ui::Label>()->SetMaterial(textMaterial);
        const auto pipeline = std::make_shared<const engine::RenderPipeline>(engine::RenderPipeline{"Custom"});
        const auto fallback = std::make_shared<const engine::RenderPipeline>(engine::RenderPipeline{"Default"});
        engine::RenderSettings::Current().renderPipeline = pipeline;
        engine::RenderSettings::Current().defaultRenderPipeline = fallback;
        client.Advance(0.02);

        base::LogCapture log;
        // A built-in scene: nothing is touched.
        engine::Scenes::Loaded().Raise(engine::MakeRef<engine::Scene>("Login", 2));
        EXPECT_NE(transparent->GetShader(), lit);
        EXPECT_EQ(transparent->RenderQueue(), 2000);
        EXPECT_EQ(Count(log, "unable to refresh shader"), 0u);
        EXPECT_TRUE(manager->mashes.empty());

        engine::Scenes::Loaded().Raise(engine::MakeRef<engine::Scene>("Arena", -1));
        for (const auto& material : {transparent, opaque, sky, imageMaterial, textMaterial}) {
            EXPECT_EQ(material->GetShader(), lit) << material->Name();
        }
        EXPECT_EQ(transparent->RenderQueue(), 3000);
        EXPECT_EQ(opaque->RenderQueue(), 2000);
        // The unknown shader stays, with one warning per place the material is used.
        EXPECT_EQ(unknown->GetShader()->name, "NoSuchShader");
        EXPECT_EQ(unknown->RenderQueue(), 3000);
        EXPECT_EQ(Count(log, "unable to refresh shader: NoSuchShader in material Odd"), 2u);
        EXPECT_EQ(manager->mashes.size(), 2u);
        // The default pipeline for the rest of this frame, then the chosen one again.
        EXPECT_EQ(engine::RenderSettings::Current().renderPipeline, fallback);
        client.Advance(0.02);
        EXPECT_EQ(engine::RenderSettings::Current().renderPipeline, pipeline);

        // Disabled, the manager no longer listens.
        manager->SetEnabled(false);
        const auto late = FromBundle("Late", "Lit", 1);
        first->SetSharedMaterials({late});
        engine::Scenes::Loaded().Raise(engine::MakeRef<engine::Scene>("Arena", -1));
        EXPECT_NE(late->GetShader(), lit);
        manager->SetEnabled(true);

        // One object and its children, on request.
        game::AssetBundleManager::UpdateShaders(first->Owner());
        EXPECT_EQ(late->GetShader(), lit);
        EXPECT_EQ(late->RenderQueue(), 3000);
        engine::Shaders::Clear();
    });
}
