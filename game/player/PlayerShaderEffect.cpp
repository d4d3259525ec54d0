/*
 * Switches a character's renderers between normal, dissolved and highlighted looks. Each look
 * change first calls UpdateMaterialList, so renderers added since the last change are included,
 * then passes the change to each record in renderDatas and shows or hides the ignored renderers.
 * The flag isDissolve remembers whether an effect look was last requested, and Normal and
 * Highlight read it to choose between an immediate switch and a timed dissolve.
 */
#include <game/player/PlayerShaderEffect.h>

#include <game/core/LevelScript/GameData.h>

#include <engine/core/SceneObject.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/render/ParticleSystem.h>

#include <algorithm>

namespace game {

namespace {

// An unassigned shader asset becomes a null shader, which is passed on to the record as it is.
std::shared_ptr<const engine::Shader> ShaderOf(const engine::Ref<engine::ShaderAsset>& asset) {
    return asset ? asset->Shared() : nullptr;
}

}  // namespace

void PlayerShaderEffect::Serialize(engine::Archive& a) {
    a.Field("overrideRendersLayerMask", overrideRendersLayerMask);
    a.Field("overrideLayer", overrideLayer);
    a.Field("dissolveShader", dissolveShader);
    a.Field("dissolveEdgeWidth", dissolveEdgeWidth);
    a.Field("dissolveEdgeColor", dissolveEdgeColor);
    a.Field("dissolveTime", dissolveTime);
    a.Field("highLightShader", highLightShader);
    a.Field("highlightRimColor", highlightRimColor);
    a.Field("highlightRimStep", highlightRimStep);
    a.Field("highlightRimSmooth", highlightRimSmooth);
    a.Field("highlightOutlineColor", highlightOutlineColor);
    a.Field("highlightOutlineWidth", highlightOutlineWidth);
    a.Field("ignoreEffectTags", ignoreEffectTags);
    a.Method("Dissolve", static_cast<void (PlayerShaderEffect::*)()>(&PlayerShaderEffect::Dissolve));
    a.Method("DissolveToNormal", static_cast<void (PlayerShaderEffect::*)()>(&PlayerShaderEffect::DissolveToNormal));
    a.Method("DissolveToHighlight", &PlayerShaderEffect::DissolveToHighlight);
    a.Method("Normal", &PlayerShaderEffect::Normal);
    a.Method("Highlight", &PlayerShaderEffect::Highlight);
}

// The values are passed by position, so their order here must match what EffectSettings expects.
EffectSettings PlayerShaderEffect::Settings() const {
    return {dissolveEdgeWidth, dissolveEdgeColor, highlightRimColor, highlightRimStep, highlightRimSmooth,
            highlightOutlineColor, highlightOutlineWidth};
}

void PlayerShaderEffect::LoadGameDataSetting(bool isLocalPlayer) {
    // Set before UpdateSetting runs, because PutOnOwnLayer reads it when the renderers are
    // visited.
    overrideRendersLayerMask = isLocalPlayer;
    const GameData& data = GameData::intance();
    dissolveEdgeWidth = data.dissolveEdgeWidth;
    dissolveEdgeColor = data.dissolveEdgeColor;
    dissolveTime = data.dissolveTime;
    highlightRimColor = data.highlightRimColor;
    highlightRimStep = data.highlightRimStep;
    highlightRimSmooth = data.highlightRimSmooth;
    highlightOutlineColor = data.highlightOutlineColor;
    highlightOutlineWidth = data.highlightOutlineWidth;
    UpdateSetting();
}

// With the override off, or when the layer name is not found and gives a negative index, the
// object keeps the layer it has.
void PlayerShaderEffect::PutOnOwnLayer(const engine::Ref<engine::SceneObject>& object) const {
    if (!overrideRendersLayerMask || !object) return;
    const int layer = engine::Layers::Current().NameToLayer(overrideLayer);
    if (layer >= 0) object->SetLayer(layer);
}

// Existing records get the new numbers first; UpdateMaterialList then creates any missing records
// with the same numbers, so old and new renderers end up with equal settings.
void PlayerShaderEffect::UpdateSetting() {
    const EffectSettings settings = Settings();
    for (EffectRenderData& record : renderDatas) {
        record.UpdateSetting(settings);
        if (record.renderer) PutOnOwnLayer(record.renderer->Owner());
    }
    UpdateMaterialList();
}

// Sorts the renderers found under the owner into ignored ones and ones with an effect record. The
// ignored list is rebuilt from scratch on each call, while records persist because they hold state
// such as defaultMaterials.
void PlayerShaderEffect::UpdateMaterialList() {
    ignoreRenders.clear();
    const EffectSettings settings = Settings();
    for (const engine::Ref<engine::Renderer>& r : Owner()->FindAllInChildren<engine::Renderer>(true)) {
        const engine::Ref<engine::SceneObject> object = r->Owner();
        const bool ignored = std::any_of(ignoreEffectTags.begin(), ignoreEffectTags.end(),
                                         [&](const std::string& tag) { return object->CompareTag(tag); });
        if (ignored) {
            ignoreRenders.push_back(r);
            PutOnOwnLayer(object);
            continue;
        }
        const bool known = std::any_of(renderDatas.begin(), renderDatas.end(),
                                       [&](const EffectRenderData& d) { return d.renderer == r; });
        // A known renderer keeps its existing record; a second one would apply each effect to it
        // twice and set up its materials anew.
        if (known || object->Get<engine::ParticleSystem>()) continue;
        renderDatas.emplace_back(r, ShaderOf(dissolveShader), ShaderOf(highLightShader), settings);
        PutOnOwnLayer(object);
    }
    // Drops records whose renderer reference has become empty, so the loops over renderDatas that
    // follow a refresh start without them.
    std::erase_if(renderDatas, [](const EffectRenderData& d) { return !d.renderer; });
}

void PlayerShaderEffect::ShowIgnored(bool shown) {
    for (const engine::Ref<engine::Renderer>& r : ignoreRenders) {
        if (r) r->SetEnabled(shown);
    }
}

void PlayerShaderEffect::Dissolve() { Dissolve(dissolveTime); }

// Ignored renderers are hidden at once, while the records receive the time to run the dissolve
// over.
void PlayerShaderEffect::Dissolve(float time) {
    UpdateMaterialList();
    for (EffectRenderData& record : renderDatas) record.Dissolve(time);
    ShowIgnored(false);
    isDissolve = true;
}

void PlayerShaderEffect::DissolveToNormal() { DissolveToNormal(dissolveTime); }

void PlayerShaderEffect::DissolveToNormal(float time) {
    UpdateMaterialList();
    for (EffectRenderData& record : renderDatas) record.DissolveToNormal(time);
    ShowIgnored(true);
    isDissolve = false;
}

// Leaves isDissolve set, since highlight is an effect look too: a later Normal will dissolve back
// over dissolveTime.
void PlayerShaderEffect::DissolveToHighlight() {
    UpdateMaterialList();
    for (EffectRenderData& record : renderDatas) record.DissolveToHighlight(dissolveTime);
    ShowIgnored(true);
    isDissolve = true;
}

// After Highlight the flag is true, so the first Normal takes dissolveTime (0.5 s by default) to
// return; a second Normal finds it false and switches directly.
void PlayerShaderEffect::Normal() {
    if (isDissolve) {
        DissolveToNormal(dissolveTime);
        return;
    }
    UpdateMaterialList();
    for (EffectRenderData& record : renderDatas) record.Normal();
    ShowIgnored(true);
    // Normal is no effect look: the next Normal must not run a dissolve back to it.
    isDissolve = false;
}

// From the normal look the highlight is applied directly; from an effect look, including an
// earlier highlight, it goes through the timed DissolveToHighlight.
void PlayerShaderEffect::Highlight() {
    if (isDissolve) {
        DissolveToHighlight();
        return;
    }
    UpdateMaterialList();
    for (EffectRenderData& record : renderDatas) record.Higlight();
    ShowIgnored(true);
    isDissolve = true;
}

// Replaces the stored normal materials of one renderer without changing the look now shown. The
// list is moved into the first matching record; for a renderer without a record nothing is stored.
void PlayerShaderEffect::UpdateEffectRenderDefaultMaterialData(const engine::Ref<engine::Renderer>& renderer,
                                                               std::vector<std::shared_ptr<engine::Material>> materials) {
    for (EffectRenderData& record : renderDatas) {
        if (record.renderer == renderer) {
            record.defaultMaterials = std::move(materials);
            return;
        }
    }
}

}  // namespace game
