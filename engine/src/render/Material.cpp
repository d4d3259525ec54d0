/*
 * Keeps shaders by name, and materials that override the property defaults those shaders declare.
 * A read looks first in the material's own map for that kind of value, then at the shader's
 * declaration, then at a fixed fallback; textures skip the shader step. RendererState shares
 * materials between users until someone asks for its own, and then swaps in copies. The shader
 * table and the render settings belong to the current client, or to the thread when there is none.
 */
#include <engine/render/Material.h>

#include <engine/core/Client.h>
#include <engine/render/Texture.h>


namespace engine {
namespace {

struct ShaderRegistry {
    std::map<std::string, std::shared_ptr<const Shader>, std::less<>> byName;
};

ShaderRegistry& Registry() {
    // Looked up afresh on each call, so the same name can lead to different shaders under
    // different clients.
    if (Client* client = Client::Current()) return client->Extension<ShaderRegistry>();
    thread_local ShaderRegistry registry;  // no client on this thread
    return registry;
}

template <typename Map, typename Value>
Value Lookup(const Map& map, std::string_view name, Value fallback) {
    auto it = map.find(name);
    return it == map.end() ? fallback : it->second;
}

}  // namespace

const ShaderProperty* Shader::Find(std::string_view property) const noexcept {
    for (const ShaderProperty& p : properties) {
        if (p.name == property) return &p;
    }
    return nullptr;
}

std::shared_ptr<const Shader> Shaders::Register(std::string name, int renderQueue, std::vector<ShaderProperty> properties) {
    // The name is copied here and moved only on the next line, where it becomes the key.
    // Registering a name again replaces the table entry, but materials that hold the earlier
    // shader keep it alive and go on using it.
    auto shader = std::make_shared<const Shader>(Shader{name, renderQueue, std::move(properties)});
    Registry().byName[std::move(name)] = shader;
    return shader;
}

std::shared_ptr<const Shader> Shaders::Find(std::string_view name) {
    const auto& map = Registry().byName;
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

void Shaders::Clear() { Registry().byName.clear(); }

Material::Material(std::string name, std::shared_ptr<const Shader> shader)
    : name_(std::move(name)), shader_(std::move(shader)) {}

int Material::RenderQueue() const noexcept {
    // A queue set on the material wins over the shader's; 2000 applies when there is neither.
    if (renderQueue_ != kQueueFromShader) return renderQueue_;
    return shader_ ? shader_->renderQueue : 2000;
}

const ShaderProperty* Material::Declared(std::string_view name, ShaderPropertyKind kind) const noexcept {
    const ShaderProperty* p = shader_ ? shader_->Find(name) : nullptr;
    // The kind must match too, so a name declared as a colour gives GetFloat no default.
    return p != nullptr && p->kind == kind ? p : nullptr;
}

bool Material::HasProperty(std::string_view name) const {
    // Values of different kinds live in separate maps, so one name may be present in several at
    // once; a match in one is enough.
    return floats_.contains(name) || colors_.contains(name) || vectors_.contains(name) || textures_.contains(name) ||
           (shader_ && shader_->Find(name) != nullptr);
}

bool Material::HasFloat(std::string_view name) const {
    return floats_.contains(name) || Declared(name, ShaderPropertyKind::Float) != nullptr;
}
bool Material::HasColor(std::string_view name) const {
    return colors_.contains(name) || Declared(name, ShaderPropertyKind::Color) != nullptr;
}
bool Material::HasVector(std::string_view name) const {
    return vectors_.contains(name) || Declared(name, ShaderPropertyKind::Vector) != nullptr;
}

float Material::GetFloat(std::string_view name) const {
    const ShaderProperty* d = Declared(name, ShaderPropertyKind::Float);
    // For a property declared with default 0.5, this gives 0.5 until SetFloat stores a value, and
    // 0 if the shader does not declare it as a float.
    return Lookup(floats_, name, d ? d->defaultValue.x : 0.0f);
}
void Material::SetFloat(std::string_view name, float value) { floats_.insert_or_assign(std::string(name), value); }
Color Material::GetColor(std::string_view name) const {
    const ShaderProperty* d = Declared(name, ShaderPropertyKind::Color);
    const Color fallback = d ? Color{d->defaultValue.x, d->defaultValue.y, d->defaultValue.z, d->defaultValue.w} : Color::Black();
    return Lookup(colors_, name, fallback);
}
void Material::SetColor(std::string_view name, Color value) { colors_.insert_or_assign(std::string(name), value); }
glm::vec4 Material::GetVector(std::string_view name) const {
    const ShaderProperty* d = Declared(name, ShaderPropertyKind::Vector);
    return Lookup(vectors_, name, d ? d->defaultValue : glm::vec4{0.0f});
}
void Material::SetVector(std::string_view name, glm::vec4 value) { vectors_.insert_or_assign(std::string(name), value); }

std::shared_ptr<Texture> Material::GetTexture(std::string_view name) const {
    auto it = textures_.find(name);
    return it == textures_.end() ? nullptr : it->second.texture;
}

void Material::SetTexture(std::string_view name, std::shared_ptr<Texture> texture) {
    auto it = textures_.find(name);
    // The slot is created only when absent, so a new texture leaves an offset or scale set earlier
    // in place. Setting null keeps the slot, and HasProperty still reports the name.
    if (it == textures_.end()) it = textures_.emplace(std::string(name), TextureSlot{}).first;
    it->second.texture = std::move(texture);
}

glm::vec2 Material::GetTextureOffset(std::string_view name) const {
    auto it = textures_.find(name);
    return it == textures_.end() ? glm::vec2{0.0f} : it->second.offset;
}

void Material::SetTextureOffset(std::string_view name, glm::vec2 offset) {
    auto it = textures_.find(name);
    if (it == textures_.end()) it = textures_.emplace(std::string(name), TextureSlot{}).first;
    it->second.offset = offset;
}

glm::vec2 Material::GetTextureScale(std::string_view name) const {
    auto it = textures_.find(name);
    // Without a slot the scale is 1 rather than 0, which leaves texture coordinates unchanged.
    return it == textures_.end() ? glm::vec2{1.0f} : it->second.scale;
}

void Material::SetTextureScale(std::string_view name, glm::vec2 scale) {
    auto it = textures_.find(name);
    if (it == textures_.end()) it = textures_.emplace(std::string(name), TextureSlot{}).first;
    it->second.scale = scale;
}

void RendererState::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
    materials_ = std::move(materials);
    // The new list is shared again, so the next call to Materials copies it.
    instanced_ = false;
}

const std::vector<std::shared_ptr<Material>>& RendererState::Materials() {
    // Copies once, on first use, so edits made through the result do not reach other holders of
    // the same material. A material listed twice becomes two separate copies, and null entries
    // stay null to keep the slot numbers. Textures and the shader are still shared by the copies.
    if (!instanced_) {
        for (auto& m : materials_) {
            if (!m) continue;
            auto copy = std::make_shared<Material>(*m);
            copy->SetName(m->Name() + " (Instance)");
            m = std::move(copy);
        }
        instanced_ = true;
    }
    return materials_;
}

std::shared_ptr<Material> RendererState::SharedMaterial() const {
    // Makes no copy itself, but returns the instance once Materials has replaced the list.
    return materials_.empty() ? nullptr : materials_.front();
}

std::shared_ptr<Material> RendererState::OwnMaterial() {
    // Goes through Materials, so asking for the first material makes copies of them all.
    const auto& own = Materials();
    return own.empty() ? nullptr : own.front();
}

RenderSettings& RenderSettings::Current() {
    if (Client* client = Client::Current()) return client->Extension<RenderSettings>();
    thread_local RenderSettings settings;  // no client on this thread
    return settings;
}

}  // namespace engine
