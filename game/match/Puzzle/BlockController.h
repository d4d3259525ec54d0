#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/render/RenderComponents.h>

#include <cstdint>

namespace game {

/// A block of a sequence puzzle: pressing it (a touch or click on its collider) lights it and
/// raises `OnBlockActivated` with its id, once until it is reset.
class BlockController final : public engine::Component {
public:
    std::int32_t BlockID = 0;
    engine::ContentEvent<std::int32_t> OnBlockActivated;
    bool isEnabled = false;
    engine::Ref<engine::MaterialAsset> enabledMaterial;
    engine::Ref<engine::MaterialAsset> defaultMaterial;
    engine::Ref<engine::Renderer> blockRenderer;

    void ActivateBlock();
    void ResetBlock();

    void Serialize(engine::Archive& a);

protected:
    void OnCreate() override;
    void OnFrame() override;

private:
    void Show(const engine::Ref<engine::MaterialAsset>& material);
    [[nodiscard]] bool PressedThisFrame() const;
};

}  // namespace game
