#pragma once

#include <game/player/EffectRenderData.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/render/RenderComponents.h>

#include <string>
#include <vector>

namespace game {

/// Three looks of a character model by swapping the materials of its renderers: its own
/// (normal), dissolving (the body burns away or builds up as "_Dissolve" runs) and highlighted
/// (rim and outline). Renderers tagged as ignored (weapons) get no effect and are hidden while
/// dissolved; particle renderers are left alone. Nothing is drawn: the values sit on the render
/// data model. Main loop only.
class PlayerShaderEffect : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    bool overrideRendersLayerMask = false;
    std::string overrideLayer = "MyPlayerBodyPart";
    engine::Ref<engine::ShaderAsset> dissolveShader;
    float dissolveEdgeWidth = 0.05f;
    engine::Color dissolveEdgeColor{0.061f, 0.539f, 0.45f, 1.0f};
    float dissolveTime = 0.5f;
    engine::Ref<engine::ShaderAsset> highLightShader;
    engine::Color highlightRimColor{1.0f, 0.0f, 0.0f, 1.0f};
    float highlightRimStep = 0.6f;
    float highlightRimSmooth = 0.5f;
    engine::Color highlightOutlineColor{1.0f, 0.0f, 0.0f, 1.0f};
    float highlightOutlineWidth = 0.1f;
    std::vector<EffectRenderData> renderDatas;
    std::vector<std::string> ignoreEffectTags{"Weapon"};
    std::vector<engine::Ref<engine::Renderer>> ignoreRenders;
    /// In (or heading for) an effect look.
    bool isDissolve = false;

    /// Takes the catalogue's numbers; the local player's own model goes on the own-body layer.
    void LoadGameDataSetting(bool isLocalPlayer);
    void UpdateSetting();
    void UpdateMaterialList();
    void Dissolve();
    void Dissolve(float time);
    void DissolveToNormal();
    void DissolveToNormal(float time);
    void DissolveToHighlight();
    void Normal();
    void Highlight();
    void UpdateEffectRenderDefaultMaterialData(const engine::Ref<engine::Renderer>& renderer,
                                               std::vector<std::shared_ptr<engine::Material>> materials);

private:
    [[nodiscard]] EffectSettings Settings() const;
    void ShowIgnored(bool shown);
    void PutOnOwnLayer(const engine::Ref<engine::SceneObject>& object) const;
};

}  // namespace game
