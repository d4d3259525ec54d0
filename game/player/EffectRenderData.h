#pragma once

#include <engine/core/Ref.h>
#include <engine/render/Color.h>
#include <engine/render/Material.h>
#include <engine/render/RenderComponents.h>

#include <memory>
#include <vector>

namespace game {

/// The numbers the dissolve and highlight looks write into their materials.
struct EffectSettings {
    float dissolveEdgeWidth = 0.05f;
    engine::Color dissolveEdgeColor{0.061f, 0.539f, 0.45f, 1.0f};
    engine::Color highlightRimColor{1.0f, 0.0f, 0.0f, 1.0f};
    float highlightRimStep = 0.6f;
    float highlightRimSmooth = 0.5f;
    engine::Color highlightOutlineColor{1.0f, 0.0f, 0.0f, 1.0f};
    float highlightOutlineWidth = 0.1f;
};

/// The three material sets of one renderer of a character: its own, a dissolving copy of each
/// and a rim-and-outline copy of each (a transparent surface keeps its own shader there).
/// Looks swap the sets on the renderer; the dissolve amount runs as a value tween owned by the
/// renderer's object, so a new look cancels the running one. Main loop only.
class EffectRenderData {
public:
    EffectRenderData(const engine::Ref<engine::Renderer>& renderer, std::shared_ptr<const engine::Shader> dissolveShader,
                     std::shared_ptr<const engine::Shader> highlightShader, const EffectSettings& settings);

    engine::Ref<engine::Renderer> renderer;
    std::vector<std::shared_ptr<engine::Material>> defaultMaterials;
    std::vector<std::shared_ptr<engine::Material>> dissolveMaterials;
    std::vector<std::shared_ptr<engine::Material>> highlightMaterials;

    /// Writes the numbers into the existing copies.
    void UpdateSetting(const EffectSettings& settings);
    void Dissolve(float time);
    void DissolveToNormal(float time);
    void DissolveToHighlight(float time);
    void Normal();
    void Higlight();
    /// "_Dissolve" on every dissolve material: 0 whole, 1 gone.
    void UpdateDissolveValue(float amount);

private:
    /// Animates the dissolve amount, then puts `after` on (when given); 0 s is immediate.
    void Animate(float from, float to, float time, std::vector<std::shared_ptr<engine::Material>> after);
    void Put(const std::vector<std::shared_ptr<engine::Material>>& set);
};

}  // namespace game
