#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/render/Color.h>
#include <engine/core/Component.h>
#include <engine/render/Material.h>
#include <engine/render/Texture.h>
#include <engine/ui/TextLayout.h>

#include <glm/vec4.hpp>

#include <memory>
#include <optional>
#include <string>

namespace ui {

/// Something drawn on a canvas: a colour and whether it takes pointer hits. A fully
/// transparent graphic still takes hits while it is a hit target.
class Graphic : public engine::Component {
public:
    [[nodiscard]] engine::Color GetColor() const noexcept { return color_; }
    void SetColor(engine::Color color) noexcept { color_ = color; }
    [[nodiscard]] bool IsHitTarget() const noexcept { return hitTarget_; }
    void SetHitTarget(bool on) noexcept { hitTarget_ = on; }
    /// Its colour's alpha times the alpha of the groups above it.
    [[nodiscard]] float VisibleAlpha() const;
    /// A material of its own, or none (the canvas's default); set from code, never from content.
    [[nodiscard]] const std::shared_ptr<engine::Material>& GetMaterial() const noexcept { return material_; }
    void SetMaterial(std::shared_ptr<engine::Material> material) { material_ = std::move(material); }

protected:
    Graphic() = default;
    Graphic(const Graphic&) = default;
    /// Declares the fields every graphic has; called first by each graphic's `Serialize`.
    void SerializeGraphic(engine::Archive& a);

private:
    engine::Color color_ = engine::Color::White();
    bool hitTarget_ = true;
    std::shared_ptr<engine::Material> material_;
};

/// A sprite, tinted, optionally filled partly (progress bars, cool-downs).
class Image final : public Graphic {
public:
    enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
    enum class Type { Simple, Sliced, Tiled, Filled };

    [[nodiscard]] const std::shared_ptr<const engine::Sprite>& GetSprite() const noexcept { return sprite_; }
    void SetSprite(std::shared_ptr<const engine::Sprite> sprite) { sprite_ = std::move(sprite); }
    /// The sprite asset content named ("res:<path>"); empty when the sprite was set in code.
    [[nodiscard]] const engine::Ref<engine::SpriteAsset>& SpriteSource() const noexcept { return spriteAsset_; }
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    [[nodiscard]] float FillAmount() const noexcept { return fillAmount_; }
    /// Clamped to [0, 1].
    void SetFillAmount(float amount) noexcept;
    bool preserveAspect = false;

    void Serialize(engine::Archive& a);
    void OnFieldsRead();
    void OnClonedFrom(const Image& original) { sprite_ = original.sprite_; }

private:
    std::shared_ptr<const engine::Sprite> sprite_;
    engine::Ref<engine::SpriteAsset> spriteAsset_;
    float fillAmount_ = 1.0f;
};

/// A texture shown through a UV rectangle (tiling and scrolling patterns).
class RawImage final : public Graphic {
public:
    [[nodiscard]] const std::shared_ptr<engine::Texture>& GetTexture() const noexcept { return texture_; }
    void SetTexture(std::shared_ptr<engine::Texture> texture) { texture_ = std::move(texture); }
    /// x, y, width, height in UV units; (0, 0, 1, 1) shows the texture once.
    [[nodiscard]] glm::vec4 UvRect() const noexcept { return uvRect_; }
    void SetUvRect(glm::vec4 uv) noexcept { uvRect_ = uv; }

    void Serialize(engine::Archive& a);
    void OnClonedFrom(const RawImage& original) { texture_ = original.texture_; }

private:
    std::shared_ptr<engine::Texture> texture_;
    glm::vec4 uvRect_{0.0f, 0.0f, 1.0f, 1.0f};
};

/// A text label, plain or rich (inline sprites, links), measured with fixed metrics.
class Label final : public Graphic {
public:
    [[nodiscard]] const std::string& Text() const noexcept { return model_.Text(); }
    void SetText(std::string text) { model_.SetText(std::move(text)); }
    /// What a person reads: tags removed, sprites as "[name]".
    [[nodiscard]] const std::string& ReadableText() const noexcept { return model_.Parsed().readable; }
    [[nodiscard]] float FontSize() const noexcept { return model_.Style().fontSize; }
    void SetFontSize(float size);
    [[nodiscard]] TextAnchor Alignment() const noexcept { return model_.Style().alignment; }
    void SetAlignment(TextAnchor alignment);
    [[nodiscard]] bool RichText() const noexcept { return model_.Style().richText; }
    void SetRichText(bool on);

    [[nodiscard]] float PreferredWidth() const { return model_.PreferredWidth(); }
    [[nodiscard]] float PreferredHeight() const { return model_.PreferredHeight(); }
    /// The id of the link under a screen point; none when there is no link there.
    [[nodiscard]] std::optional<std::string> LinkAtScreenPoint(glm::vec2 screen) const;
    [[nodiscard]] const LabelModel& Model() const noexcept { return model_; }

    void Serialize(engine::Archive& a);
    void OnFieldsRead();

private:
    LabelModel model_;
};

}  // namespace ui
