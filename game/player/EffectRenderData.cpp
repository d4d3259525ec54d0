/*
 * Prepares two altered copies of each material of a renderer and changes its look by swapping
 * whole sets. Dissolve puts the dissolving set on and runs its amount from 0 to 1. The two ways
 * back run it from 1 to 0 and swap in the default or highlight set at the end; they do not put the
 * dissolving set on themselves, so they expect it to be there already. The three sets stay equal
 * in length, slot for slot.
 */
#include <game/player/EffectRenderData.h>

#include <engine/anim/Tweens.h>
#include <engine/core/SceneObject.h>

#include <utility>

namespace game {

namespace {

void SetFloatIfAny(engine::Material& m, std::string_view name, float value) {
    // Materials differ in the properties their shaders offer; one that lacks this property is left
    // alone.
    if (m.HasFloat(name)) m.SetFloat(name, value);
}

void SetColorIfAny(engine::Material& m, std::string_view name, engine::Color value) {
    if (m.HasColor(name)) m.SetColor(name, value);
}

void WriteDissolve(engine::Material& m, const EffectSettings& s) {
    SetFloatIfAny(m, "_EdgeWidth", s.dissolveEdgeWidth);
    SetColorIfAny(m, "_EdgeColor", s.dissolveEdgeColor);
}

void WriteHighlight(engine::Material& m, const EffectSettings& s) {
    SetColorIfAny(m, "_RimColor", s.highlightRimColor);
    SetFloatIfAny(m, "_RimStep", s.highlightRimStep);
    SetFloatIfAny(m, "_RimStepSmooth", s.highlightRimSmooth);
    SetColorIfAny(m, "_OutlineColor", s.highlightOutlineColor);
    SetFloatIfAny(m, "_OutlineWidth", s.highlightOutlineWidth);
}

// A material without the property counts as not transparent.
bool IsTransparentSurface(const engine::Material& m) { return m.HasFloat("_Surface") && m.GetFloat("_Surface") == 1.0f; }

}  // namespace

EffectRenderData::EffectRenderData(const engine::Ref<engine::Renderer>& r, std::shared_ptr<const engine::Shader> dissolveShader,
                                   std::shared_ptr<const engine::Shader> highlightShader, const EffectSettings& settings)
    : renderer(r) {
    // With no renderer the sets stay empty, and the other methods then have nothing to do.
    if (!renderer) return;
    defaultMaterials = renderer->Materials();
    for (const std::shared_ptr<engine::Material>& m : defaultMaterials) {
        if (!m) {
            // Empty slots are kept as null, so index i means the same slot in all three sets.
            dissolveMaterials.push_back(nullptr);
            highlightMaterials.push_back(nullptr);
            continue;
        }
        // Works on a copy, so the shader and numbers written here leave the default material
        // untouched. With no dissolve shader given, the copy keeps its own.
        auto dissolve = std::make_shared<engine::Material>(*m);
        dissolve->SetName(m->Name() + " (Dissolve)");
        if (dissolveShader) dissolve->SetShader(dissolveShader);
        WriteDissolve(*dissolve, settings);
        dissolveMaterials.push_back(std::move(dissolve));
        auto highlight = std::make_shared<engine::Material>(*m);
        highlight->SetName(m->Name() + " (Highlight)");
        // For a transparent surface the highlight copy stays a plain copy, with neither the shader
        // nor the rim and outline numbers.
        if (!IsTransparentSurface(*m)) {
            if (highlightShader) highlight->SetShader(highlightShader);
            WriteHighlight(*highlight, settings);
        }
        highlightMaterials.push_back(std::move(highlight));
    }
}

void EffectRenderData::UpdateSetting(const EffectSettings& settings) {
    for (const auto& m : dissolveMaterials) {
        if (m) WriteDissolve(*m, settings);
    }
    for (std::size_t i = 0; i < highlightMaterials.size(); ++i) {
        const auto& m = highlightMaterials[i];
        // Repeats the constructor's choice. It asks the default material because the copy may have
        // been given another shader, which need not have the same properties.
        const bool keepsOwn = i < defaultMaterials.size() && defaultMaterials[i] && IsTransparentSurface(*defaultMaterials[i]);
        if (m && !keepsOwn) WriteHighlight(*m, settings);
    }
}

void EffectRenderData::Put(const std::vector<std::shared_ptr<engine::Material>>& set) {
    if (renderer) renderer->SetSharedMaterials(set);
}

void EffectRenderData::UpdateDissolveValue(float amount) {
    for (const auto& m : dissolveMaterials) {
        if (m) m->SetFloat("_Dissolve", amount);
    }
}

void EffectRenderData::Animate(float from, float to, float time, std::vector<std::shared_ptr<engine::Material>> after) {
    if (!renderer) return;
    // Running tweens are cancelled by object before a new one starts; two at once would both write
    // the dissolve amount.
    const engine::Ref<engine::SceneObject> object = renderer->Owner();
    (void)engine::Tweens::Cancel(object);
    // The tween holds its own copies: records live in a list that may move.
    const std::vector<std::shared_ptr<engine::Material>> dissolving = dissolveMaterials;
    const engine::Ref<engine::Renderer> target = renderer;
    const auto step = [dissolving](float amount) {
        for (const auto& m : dissolving) {
            if (m) m->SetFloat("_Dissolve", amount);
        }
    };
    const auto finish = [target, after = std::move(after)] {
        // An empty set means no swap: Dissolve passes one, so the renderer stays on its dissolving
        // materials at amount 1.
        if (target && !after.empty()) target->SetSharedMaterials(after);
    };
    // A zero or negative time skips the tween: the end amount is written and the final set goes on
    // within this call.
    if (time <= 0.0f) {
        step(to);
        finish();
        return;
    }
    // Sets the start amount at once instead of waiting for the tween's first step. After an
    // earlier Dissolve the materials still hold 1, so a new one would otherwise begin fully
    // dissolved.
    step(from);
    (void)engine::Tweens::Start(engine::Tweens::Value(object, from, to, time, step).OnComplete(finish));
}

void EffectRenderData::Dissolve(float time) {
    Put(dissolveMaterials);
    Animate(0.0f, 1.0f, time, {});
}

void EffectRenderData::DissolveToNormal(float time) { Animate(1.0f, 0.0f, time, defaultMaterials); }

void EffectRenderData::DissolveToHighlight(float time) { Animate(1.0f, 0.0f, time, highlightMaterials); }

void EffectRenderData::Normal() { Put(defaultMaterials); }

void EffectRenderData::Higlight() { Put(highlightMaterials); }

}  // namespace game
