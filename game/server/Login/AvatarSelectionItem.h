#pragma once

#include <game/core/LevelScript/AssetItemInfo.h>
#include <game/server/UI/ProfileEffectGroup.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <functional>
#include <memory>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// One tile of the avatar picker's image or frame list: its toggle selects the item, its lock
/// (over an item the player cannot use) starts a coin purchase.
class AvatarSelectionItem final : public engine::Component {
public:
    engine::Ref<ui::Image> image;
    engine::Ref<ui::Toggle> toggle;
    engine::Ref<engine::SceneObject> lockObject;
    engine::Ref<ui::Label> priceLbl;
    std::shared_ptr<AssetItemInfo> assetInfo;
    /// The item's own look, placed over `image`.
    engine::Ref<ProfileEffectGroup> effectGroup;

    /// Takes the catalogue record: names the tile after its id, places the item's look over
    /// the tile's own picture (which goes), shows its price and lock.
    void SetupItem(const std::shared_ptr<AssetItemInfo>& info);
    /// The lock shows while the record cannot be used.
    void UpdateUI();
    /// The lock's button: buys the item with its coin option; on success it is unlocked and
    /// selected.
    void OnLockClick();

    void Serialize(engine::Archive& archive);
};

}  // namespace game
