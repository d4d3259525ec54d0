#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/render/RenderComponents.h>
#include <netplay/RemoteMethods.h>

#include <cstdint>

namespace game {

/// A block of a sequence puzzle: pressing it (a touch or click on its collider) lights it and
/// raises `OnBlockActivated` with its id, once until it is reset. In a room a press goes to the
/// master, which lights the block only for a member whose character is within `kPressReach`
/// of it; the puzzle then shares the result.
class BlockController final : public engine::Component {
public:
    /// How far from the block (its collider) a member's character may be for its press to count.
    static constexpr float kPressReach = 6.0f;

    std::int32_t BlockID = 0;
    engine::ContentEvent<std::int32_t> OnBlockActivated;
    bool isEnabled = false;
    engine::Ref<engine::MaterialAsset> enabledMaterial;
    engine::Ref<engine::MaterialAsset> defaultMaterial;
    engine::Ref<engine::Renderer> blockRenderer;

    void ActivateBlock();
    void ResetBlock();
    /// A press of the local player: lights the block offline, asks the master in a room.
    void Press();

    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();
    /// Receiver on the master: a member pressed the block.
    void RPC_PressBlock(const netplay::CallInfo& info);

protected:
    void OnCreate() override;
    void OnFrame() override;

private:
    void Show(const engine::Ref<engine::MaterialAsset>& material);
    [[nodiscard]] bool PressedThisFrame() const;
};

}  // namespace game
