#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/render/CameraModel.h>
#include <engine/core/Component.h>
#include <engine/render/Material.h>
#include <engine/render/Mesh.h>

#include <memory>
#include <vector>

namespace engine {

/// A material as content: a data asset of type "Material" (`Resources/<path>.asset.json`) with
/// a name, a shader found by name (`Shaders::Find`), a render queue and named properties.
/// Renderers that name the same asset share one `Material`.
class MaterialAsset final : public DataAsset {
public:
    struct FloatProperty {
        std::string name;
        float value = 0.0f;
        void Serialize(Archive& a);
    };
    struct ColorProperty {
        std::string name;
        Color value = Color::White();
        void Serialize(Archive& a);
    };
    struct VectorProperty {
        std::string name;
        glm::vec4 value{0.0f};
        void Serialize(Archive& a);
    };

    std::string name;
    std::string shader;
    int renderQueue = Material::kQueueFromShader;
    std::vector<FloatProperty> floats;
    std::vector<ColorProperty> colors;
    std::vector<VectorProperty> vectors;

    /// The material these fields describe, made at the first call and shared afterwards.
    [[nodiscard]] const std::shared_ptr<Material>& Shared();
    void Serialize(Archive& a);

private:
    std::shared_ptr<Material> material_;
};

/// What draws an object: its materials (shared, or its own copies on demand) and bounds. The
/// component's enabled flag is the renderer's. Nothing is drawn.
class Renderer final : public Component {
public:
    [[nodiscard]] RendererState& State() noexcept { return state_; }
    [[nodiscard]] const std::vector<std::shared_ptr<Material>>& SharedMaterials() const noexcept {
        return state_.SharedMaterials();
    }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
        state_.SetSharedMaterials(std::move(materials));
    }
    [[nodiscard]] std::shared_ptr<Material> SharedMaterial() const { return state_.SharedMaterial(); }
    /// This renderer's own copies, made at the first call.
    [[nodiscard]] const std::vector<std::shared_ptr<Material>>& Materials() { return state_.Materials(); }
    [[nodiscard]] std::shared_ptr<Material> OwnMaterial() { return state_.OwnMaterial(); }
    [[nodiscard]] const Bounds& GetBounds() const noexcept { return state_.GetBounds(); }
    void SetBounds(const Bounds& bounds) noexcept { state_.SetBounds(bounds); }
    /// The triangles it draws ("mesh" in content); setting one sets the local bounds to the
    /// mesh's box.
    [[nodiscard]] const Ref<MeshAsset>& Mesh() const noexcept { return mesh_; }
    void SetMesh(Ref<MeshAsset> mesh);

    void Serialize(Archive& a);
    void OnFieldsRead();
    void OnClonedFrom(const Renderer& original) { state_ = original.state_; }

private:
    RendererState state_;
    std::vector<Ref<MaterialAsset>> materialAssets_;
    Ref<MeshAsset> mesh_;
};

/// A camera: its projection, placed where its object is.
class Camera final : public Component {
public:
    /// The projection settings; position and rotation follow the object.
    CameraModel model;
    /// Whether a drawing back end may skip what is hidden behind occluders ("occlusionCulling"
    /// in content); fly-through sequences switch it off. Nothing is drawn headless.
    bool useOcclusionCulling = true;

    /// The model with the object's world position and rotation.
    [[nodiscard]] CameraModel Placed() const;
    [[nodiscard]] glm::vec3 WorldToScreenPoint(glm::vec3 world) const { return Placed().WorldToScreenPoint(world); }
    [[nodiscard]] glm::vec3 ScreenToWorldPoint(glm::vec3 screen) const { return Placed().ScreenToWorldPoint(screen); }
    [[nodiscard]] Ray ScreenPointToRay(glm::vec2 screen) const { return Placed().ScreenPointToRay(screen); }

    /// The first active, enabled camera on an object tagged "MainCamera"; empty when none.
    [[nodiscard]] static Ref<Camera> Main();

    void Serialize(Archive& a);
    void OnClonedFrom(const Camera& original) { model = original.model; }
};

}  // namespace engine
