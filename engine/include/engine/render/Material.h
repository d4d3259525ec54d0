#pragma once

#include <engine/render/Color.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Texture;

enum class ShaderPropertyKind : std::uint8_t { Float, Color, Vector, Texture };

/// A property a shader declares, with the value a material of it has until one is set
/// (a float in `x`; a colour as r, g, b, a; textures have none).
struct ShaderProperty {
    std::string name;
    ShaderPropertyKind kind = ShaderPropertyKind::Float;
    glm::vec4 defaultValue{0.0f};
};

/// A shader as the render data model knows it: a name, the render queue it draws in and the
/// properties it declares.
struct Shader {
    explicit Shader(std::string name = {}, int renderQueue = 2000, std::vector<ShaderProperty> properties = {})
        : name(std::move(name)), renderQueue(renderQueue), properties(std::move(properties)) {}

    std::string name;
    int renderQueue = 2000;
    std::vector<ShaderProperty> properties;

    /// The declaration of that name; nullptr when the shader declares none.
    [[nodiscard]] const ShaderProperty* Find(std::string_view property) const noexcept;
};

/// The app's own shaders by name, for re-binding materials that came from elsewhere.
/// One registry per client (kept with it), or per thread where no client runs.
class Shaders final {
public:
    /// Adds or replaces a shader; returns it.
    static std::shared_ptr<const Shader> Register(std::string name, int renderQueue = 2000,
                                                  std::vector<ShaderProperty> properties = {});
    /// The shader of that name; none when the app has no such shader.
    [[nodiscard]] static std::shared_ptr<const Shader> Find(std::string_view name);
    static void Clear();
};

/// A material: a shader and named properties. Nothing is drawn; renderers and effects read
/// and write these values. A material has the properties its shader declares (with the
/// shader's defaults until set) and any it was given; switching the shader switches the
/// declarations, and values set stay. Asking for a property the material does not have gives a
/// default (0, black, zero vector, no texture; offset 0 and scale 1).
class Material final {
public:
    /// Render queue meaning "the shader's".
    static constexpr int kQueueFromShader = -1;

    explicit Material(std::string name = {}, std::shared_ptr<const Shader> shader = nullptr);

    [[nodiscard]] const std::string& Name() const noexcept { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    [[nodiscard]] const std::shared_ptr<const Shader>& GetShader() const noexcept { return shader_; }
    void SetShader(std::shared_ptr<const Shader> shader) { shader_ = std::move(shader); }
    /// The material's own queue, else its shader's, else 2000.
    [[nodiscard]] int RenderQueue() const noexcept;
    void SetRenderQueue(int queue) noexcept { renderQueue_ = queue; }

    [[nodiscard]] bool HasProperty(std::string_view name) const;
    [[nodiscard]] bool HasFloat(std::string_view name) const;
    [[nodiscard]] bool HasColor(std::string_view name) const;
    [[nodiscard]] bool HasVector(std::string_view name) const;
    [[nodiscard]] float GetFloat(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    [[nodiscard]] Color GetColor(std::string_view name) const;
    void SetColor(std::string_view name, Color value);
    [[nodiscard]] glm::vec4 GetVector(std::string_view name) const;
    void SetVector(std::string_view name, glm::vec4 value);
    [[nodiscard]] std::shared_ptr<Texture> GetTexture(std::string_view name) const;
    void SetTexture(std::string_view name, std::shared_ptr<Texture> texture);
    [[nodiscard]] glm::vec2 GetTextureOffset(std::string_view name) const;
    void SetTextureOffset(std::string_view name, glm::vec2 offset);
    [[nodiscard]] glm::vec2 GetTextureScale(std::string_view name) const;
    void SetTextureScale(std::string_view name, glm::vec2 scale);

    /// "_Color" and "_MainTex", the properties most shaders share.
    [[nodiscard]] Color MainColor() const { return GetColor("_Color"); }
    void SetMainColor(Color value) { SetColor("_Color", value); }

private:
    [[nodiscard]] const ShaderProperty* Declared(std::string_view name, ShaderPropertyKind kind) const noexcept;

    struct TextureSlot {
        std::shared_ptr<Texture> texture;
        glm::vec2 offset{0.0f};
        glm::vec2 scale{1.0f};
    };
    std::string name_;
    std::shared_ptr<const Shader> shader_;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, glm::vec4, std::less<>> vectors_;
    std::map<std::string, TextureSlot, std::less<>> textures_;
    int renderQueue_ = kQueueFromShader;
};

/// Axis-aligned bounds in world space.
struct Bounds {
    glm::vec3 center{0.0f};
    glm::vec3 extents{0.0f};  ///< half the size on each axis
};

/// What a renderer component holds: enabled flag, shared materials and, once asked for, its
/// own copies of them ("<name> (Instance)") so that changes stay on this renderer.
class RendererState final {
public:
    [[nodiscard]] bool IsEnabled() const noexcept { return enabled_; }
    void SetEnabled(bool on) noexcept { enabled_ = on; }

    [[nodiscard]] const std::vector<std::shared_ptr<Material>>& SharedMaterials() const noexcept { return materials_; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
    /// The renderer's own copies, made at the first call; later calls return the same copies.
    [[nodiscard]] const std::vector<std::shared_ptr<Material>>& Materials();
    /// The first shared material; none when there is none.
    [[nodiscard]] std::shared_ptr<Material> SharedMaterial() const;
    /// The first own copy (made on demand); none when there is no material.
    [[nodiscard]] std::shared_ptr<Material> OwnMaterial();

    [[nodiscard]] const Bounds& GetBounds() const noexcept { return bounds_; }
    void SetBounds(const Bounds& bounds) noexcept { bounds_ = bounds; }

private:
    std::vector<std::shared_ptr<Material>> materials_;
    bool instanced_ = false;
    bool enabled_ = true;
    Bounds bounds_;
};

/// A render pipeline setting, by name.
struct RenderPipeline {
    std::string name;
};

/// The scene's render settings: skybox and the current render pipeline. One per client.
struct RenderSettings {
    std::shared_ptr<Material> skybox;
    std::shared_ptr<const RenderPipeline> renderPipeline;
    std::shared_ptr<const RenderPipeline> defaultRenderPipeline;

    [[nodiscard]] static RenderSettings& Current();
};

}  // namespace engine
