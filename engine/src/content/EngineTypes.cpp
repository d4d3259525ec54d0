/*
 * Binds the sound, animator and render types to the content system by declaring their fields and
 * bindable methods, and registers the engine's component and asset types by name. A Serialize
 * method hands members to an Archive under fixed keys, and the same declaration serves reading,
 * writing and dumping. Since an archive writes straight into members, the OnFieldsRead hooks
 * afterwards bring the runtime state in line with them. The OnClonedFrom hooks carry over state
 * that was set in code and that no declared field holds. Asset types build their shared runtime
 * object on first request and keep it.
 */
#include <engine/content/EngineTypes.h>

#include <engine/anim/AnimationPlayer.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/anim/Timeline.h>
#include <engine/content/AssetViews.h>
#include <engine/content/ComponentRegistry.h>
#include <engine/core/Methods.h>
#include <engine/navigation/NavAgent.h>
#include <engine/render/CameraRig.h>
#include <engine/render/CameraShake.h>
#include <engine/render/Light.h>
#include <engine/render/LineRenderer.h>
#include <engine/render/ParticleSystem.h>
#include <engine/render/RenderComponents.h>
#include <engine/render/SkinnedMeshRenderer.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>
#include <engine/physics/RigidBody.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Effects.h>
#include <engine/ui/ListView.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/LayoutComponents.h>

#include <any>
#include <mutex>
#include <set>
#include <string_view>

namespace engine {

// Gives the enum's values their texts in content. Reading matches a name exactly, and writing uses
// the name when enumNames is set, otherwise the number.
template <>
struct EnumNames<AnimatorCullingMode> {
    static std::span<const EnumEntry> Entries() {
        // The array has to be static, because the returned span only points at it and outlives the
        // call.
        static constexpr EnumEntry e[] = {{0, "AlwaysAnimate"}, {1, "CullUpdateTransforms"}, {2, "CullCompletely"}};
        return e;
    }
};

// ---- sound ------------------------------------------------------------------------------

void SoundSource::Serialize(Archive& a) {
    // The quoted names are the keys content uses, so renaming one cuts off existing data. Volume,
    // mute, loop and blend land directly in the state here, without passing through a setter.
    a.Field("clip", clipAsset_);
    a.Field("volume", state_.volume_);
    a.Field("mute", state_.muted_);
    a.Field("loop", state_.loop_);
    a.Field("playOnStart", playOnStart);
    a.Field("spatialBlend", state_.spatialBlend_);
    // Methods listed here can be named by an event binding; one that is not declared cannot be
    // found through this list.
    a.Method("Play", &SoundSource::Play);
    a.Method("Stop", &SoundSource::Stop);
    a.Method("Pause", &SoundSource::Pause);
    a.Method("UnPause", &SoundSource::UnPause);
    a.Method("SetVolume", &SoundSource::SetVolume);
    a.Method("SetMuted", &SoundSource::SetMuted);
    a.Method("SetLoop", &SoundSource::SetLoop);
}

void SoundSource::OnFieldsRead() {
    state_.SetVolume(state_.volume_);  // clamps what the file gave
    // The blend was also written past its setter, so it is passed through it here.
    state_.SetSpatialBlend(state_.spatialBlend_);
    // Clips are compared by name, so reading the fields again with the same clip does not set it a
    // second time. Without a clip asset the current clip stays, which leaves one assigned in code
    // untouched.
    if (clipAsset_ && (!state_.Clip() || state_.Clip()->name != clipAsset_->Name())) {
        state_.SetClip(ClipOf(clipAsset_));
    }
}

// A clip assigned in code has no asset in the declared fields, so the copy takes it from the
// original's state. If the copy has a clip asset, that one decides and nothing is taken over here.
void SoundSource::OnClonedFrom(const SoundSource& original) {
    if (!clipAsset_ && original.state_.Clip()) state_.SetClip(original.state_.Clip());
}

void SoundListener::Serialize(Archive& a) {
    // No field is declared, only methods, so in strict reading any key given for a listener is
    // reported as unknown.
    a.Method("SetVolume", &SoundListener::BoundSetVolume);
    a.Method("SetPaused", &SoundListener::BoundSetPaused);
}

// ---- animator ---------------------------------------------------------------------------

void HumanoidRigAsset::Entry::Serialize(Archive& a) {
    a.Field("bone", bone);
    a.Field("path", path);
}

void HumanoidRigAsset::Serialize(Archive& a) { a.Field("bones", bones); }

void Animator::Serialize(Archive& a) {
    // Controller and rig are asset references, while speed and culling mode go straight into the
    // runtime. OnFieldsRead then passes the controller on to the runtime.
    a.Field("controller", controllerAsset_);
    a.Field("rig", rig_);
    a.Field("speed", runtime_.speed_);
    a.Field("cullingMode", runtime_.culling_);
    a.Method("SetTrigger", &Animator::BoundSetTrigger);
    a.Method("ResetTrigger", &Animator::BoundResetTrigger);
    a.Method("SetBoolOn", &Animator::BoundSetBoolOn);
    a.Method("SetBoolOff", &Animator::BoundSetBoolOff);
    a.Method("Play", &Animator::BoundPlay);
    a.Method("Rebind", &Animator::Rebind);
    a.Method("SetSpeed", &Animator::SetSpeed);
}

void Animator::OnFieldsRead() {
    // Controllers are compared by identity, so UseController runs only when the asset brings a
    // different one. An empty controller field does not remove a controller that is already in
    // use.
    const std::shared_ptr<const AnimatorController> wanted = controllerAsset_ ? controllerAsset_->controller : nullptr;
    if (controllerAsset_ && wanted != runtime_.ControllerShared()) UseController(wanted);
    bones_ = {};  // the rig may have changed
    missing_ = {};
    rest_ = {};
}

// Covers a controller set in code, which the copied asset field does not show. Afterwards both
// animators share one controller object; if the two already match, nothing is called.
void Animator::OnClonedFrom(const Animator& original) {
    if (original.runtime_.ControllerShared() != runtime_.ControllerShared()) UseController(original.runtime_.ControllerShared());
}

// ---- render data model ------------------------------------------------------------------

void MaterialAsset::FloatProperty::Serialize(Archive& a) {
    a.Field("name", name);
    a.Field("value", value);
}
void MaterialAsset::ColorProperty::Serialize(Archive& a) {
    a.Field("name", name);
    a.Field("value", value);
}
void MaterialAsset::VectorProperty::Serialize(Archive& a) {
    a.Field("name", name);
    a.Field("value", value);
}

void MaterialAsset::Serialize(Archive& a) {
    a.Field("name", name);
    a.Field("shader", shader);
    a.Field("renderQueue", renderQueue);
    a.Field("floats", floats);
    a.Field("colors", colors);
    a.Field("vectors", vectors);
}

// Builds the material on the first call and returns the same one from then on, so everything that
// uses this asset shares it. Changing the asset's fields after that first call has no effect on
// the material. An asset without a name uses its path instead.
const std::shared_ptr<Material>& MaterialAsset::Shared() {
    if (!material_) {
        material_ = std::make_shared<Material>(name.empty() ? Path() : name, Shaders::Find(shader));
        material_->SetRenderQueue(renderQueue);
        for (const FloatProperty& p : floats) material_->SetFloat(p.name, p.value);
        for (const ColorProperty& p : colors) material_->SetColor(p.name, p.value);
        for (const VectorProperty& p : vectors) material_->SetVector(p.name, p.value);
    }
    return material_;
}

void ShaderAsset::Serialize(Archive& a) {
    a.Field("name", name);
    a.Field("renderQueue", renderQueue);
    a.Field("floats", floats);
    a.Field("colors", colors);
    a.Field("vectors", vectors);
    a.Field("textures", textures);
}

// Collects all problems and does not stop at the first, locating each as list and index, such as
// "colors[2]".
FieldProblems ShaderAsset::CheckFields() const {
    FieldProblems problems;
    if (name.empty()) problems.push_back({"name", "a shader needs a name"});
    // One set serves all four lists, so names must be unique across kinds: "glow" in floats and
    // again in textures is reported at textures[0]. The views point into the asset's own strings,
    // which do not change during the check.
    std::set<std::string_view> seen;
    const auto check = [&](std::string_view list, std::size_t i, const std::string& property) {
        const std::string at = std::string(list) + "[" + std::to_string(i) + "]";
        // An empty name is never inserted, so two nameless properties are both reported as
        // nameless and not as duplicates.
        if (property.empty()) problems.push_back({at, "a property needs a name"});
        else if (!seen.insert(property).second) problems.push_back({at, "\"" + property + "\" is declared twice"});
    };
    for (std::size_t i = 0; i < floats.size(); ++i) check("floats", i, floats[i].name);
    for (std::size_t i = 0; i < colors.size(); ++i) check("colors", i, colors[i].name);
    for (std::size_t i = 0; i < vectors.size(); ++i) check("vectors", i, vectors[i].name);
    for (std::size_t i = 0; i < textures.size(); ++i) check("textures", i, textures[i]);
    return problems;
}

// Registers the shader on the first call and keeps the result, so later edits to the lists are not
// picked up.
const std::shared_ptr<const Shader>& ShaderAsset::Shared() {
    if (!shader_) {
        std::vector<ShaderProperty> declared;
        // All kinds share a four-component default value: a float of 0.5 becomes {0.5, 0, 0, 0},
        // and a texture gets an empty one.
        for (const auto& p : floats) declared.push_back({p.name, ShaderPropertyKind::Float, {p.value, 0, 0, 0}});
        for (const auto& p : colors) {
            declared.push_back({p.name, ShaderPropertyKind::Color, {p.value.r, p.value.g, p.value.b, p.value.a}});
        }
        for (const auto& p : vectors) declared.push_back({p.name, ShaderPropertyKind::Vector, p.value});
        for (const auto& t : textures) declared.push_back({t, ShaderPropertyKind::Texture, {}});
        shader_ = Shaders::Register(name.empty() ? Path() : name, renderQueue, std::move(declared));
    }
    return shader_;
}

void Renderer::Serialize(Archive& a) {
    // Only the asset references are declared. The materials and bounds in state_ are derived from
    // them in OnFieldsRead.
    a.Field("materials", materialAssets_);
    a.Field("mesh", mesh_);
}

// Also derives the bounds, as centre and half size, from the vertices. Corners (-1, 0, 0) and (3,
// 2, 0) give centre (1, 1, 0) and half size (2, 1, 0). For a null mesh or one without vertices the
// previous bounds stay.
void Renderer::SetMesh(Ref<MeshAsset> mesh) {
    mesh_ = std::move(mesh);
    if (!mesh_ || mesh_->Combined().positions.empty()) return;
    // Starting at the first vertex, not at zero, keeps the origin out of the box when the mesh
    // does not reach it.
    glm::vec3 lo = mesh_->Combined().positions.front();
    glm::vec3 hi = lo;
    for (const glm::vec3& p : mesh_->Combined().positions) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    state_.SetBounds(Bounds{(lo + hi) * 0.5f, (hi - lo) * 0.5f});
}

void Renderer::OnFieldsRead() {
    // The archive assigned mesh_ directly, so it is set once more to get its bounds computed.
    if (mesh_) SetMesh(mesh_);
    // An empty list leaves the current materials alone, including any set in code.
    if (materialAssets_.empty()) return;
    std::vector<std::shared_ptr<Material>> materials;
    // A null entry is kept as a null material, so the later ones keep their index.
    for (const Ref<MaterialAsset>& m : materialAssets_) materials.push_back(m ? m->Shared() : nullptr);
    state_.SetSharedMaterials(std::move(materials));
}

void Camera::Serialize(Archive& a) {
    // The keys are shorter than the member names: content says "fov", not "fieldOfView".
    a.Field("fov", model.fieldOfView);
    a.Field("near", model.nearClip);
    a.Field("far", model.farClip);
    a.Field("orthographic", model.orthographic);
    a.Field("orthographicSize", model.orthographicSize);
    a.Field("viewport", model.viewport);
    a.Field("occlusionCulling", useOcclusionCulling);
    a.Field("postProcessing", postProcessing);
}

// ---- registration -----------------------------------------------------------------------

namespace {

// Accepts every component, so the methods added with it are not tied to one concrete type.
bool AnyComponent(const Component&) { return true; }

// Both handlers do nothing when the argument does not yield a boolean. SetActive acts on the
// object that owns the component, SetEnabled on the component alone.
void RegisterObjectMethods() {
    // Bindings name a component on the object they act on; these serve every component type.
    Methods::Add(typeid(Component), "SetActive", &AnyComponent, std::type_index(typeid(bool)),
                 [](Component& c, const std::any* argument) {
                     const std::optional<bool> on = Methods::ArgumentAs<bool>(argument);
                     const Ref<SceneObject> owner = c.Owner();
                     if (on && owner) owner->SetActive(*on);
                 });
    Methods::Add(typeid(Component), "SetEnabled", &AnyComponent, std::type_index(typeid(bool)),
                 [](Component& c, const std::any* argument) {
                     if (const std::optional<bool> on = Methods::ArgumentAs<bool>(argument)) c.SetEnabled(*on);
                 });
}

}  // namespace

// Can be called repeatedly and from several threads: the first call registers, and concurrent
// callers wait until it is done. The texts are the type names that content, references and
// bindings use, so changing one breaks existing data even if the C++ class stays the same.
void RegisterEngineTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterObjectMethods();
        ComponentRegistry::Register<SoundSource>("SoundSource");
        ComponentRegistry::Register<SoundListener>("SoundListener");
        ComponentRegistry::Register<Animator>("Animator");
        ComponentRegistry::Register<AnimationPlayer>("AnimationPlayer");
        ComponentRegistry::Register<Renderer>("Renderer");
        ComponentRegistry::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer");
        ComponentRegistry::Register<Camera>("Camera");
        ComponentRegistry::Register<CameraShaker>("CameraShaker");
        ComponentRegistry::Register<RigCamera>("RigCamera");
        ComponentRegistry::Register<RigNoise>("RigNoise");
        ComponentRegistry::Register<RigOutput>("RigOutput");
        ComponentRegistry::Register<TrackPath>("TrackPath");
        ComponentRegistry::Register<TimelinePlayer>("TimelinePlayer");
        ComponentRegistry::Register<ParticleSystem>("ParticleSystem");
        ComponentRegistry::Register<Light>("Light");
        ComponentRegistry::Register<LineRenderer>("LineRenderer");
        ComponentRegistry::Register<RigidBody>("RigidBody");
        ComponentRegistry::Register<BoxCollider>("BoxCollider");
        ComponentRegistry::Register<SphereCollider>("SphereCollider");
        ComponentRegistry::Register<CapsuleCollider>("CapsuleCollider");
        ComponentRegistry::Register<MeshCollider>("MeshCollider");
        ComponentRegistry::Register<NavAgent>("NavAgent");
        // Asset names drop the ending of the class name, so TimelineAsset is "Timeline" in
        // content.
        ComponentRegistry::RegisterAsset<AnimatorControllerAsset>("AnimatorController");
        ComponentRegistry::RegisterAsset<HumanoidRigAsset>("HumanoidRig");
        ComponentRegistry::RegisterAsset<MaterialAsset>("Material");
        ComponentRegistry::RegisterAsset<TimelineAsset>("Timeline");
        ComponentRegistry::RegisterAsset<ShaderAsset>("Shader");

        // The ui namespace is not part of the name, so these share one set of names with the
        // components above.
        ComponentRegistry::Register<ui::Rect>("Rect");
        ComponentRegistry::Register<ui::Canvas>("Canvas");
        ComponentRegistry::Register<ui::HitTester>("HitTester");
        ComponentRegistry::Register<ui::Group>("Group");
        ComponentRegistry::Register<ui::Mask>("Mask");
        ComponentRegistry::Register<ui::Image>("Image");
        ComponentRegistry::Register<ui::RawImage>("RawImage");
        ComponentRegistry::Register<ui::Label>("Label");
        ComponentRegistry::Register<ui::Button>("Button");
        ComponentRegistry::Register<ui::Toggle>("Toggle");
        ComponentRegistry::Register<ui::ToggleGroup>("ToggleGroup");
        ComponentRegistry::Register<ui::Slider>("Slider");
        ComponentRegistry::Register<ui::TextField>("TextField");
        ComponentRegistry::Register<ui::ScrollView>("ScrollView");
        ComponentRegistry::Register<ui::ListView>("ListView");
        ComponentRegistry::Register<ui::HueShift>("HueShift");
        ComponentRegistry::Register<ui::Outline>("Outline");
        ComponentRegistry::Register<ui::LayoutElement>("LayoutElement");
        ComponentRegistry::Register<ui::LinearLayoutGroup>("LinearLayoutGroup");
        ComponentRegistry::Register<ui::GridLayoutGroup>("GridLayoutGroup");
    });
}

}  // namespace engine
