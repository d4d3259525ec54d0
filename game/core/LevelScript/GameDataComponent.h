#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>

#include <memory>

namespace engine {
class Archive;
}

namespace game {

class GameData;
class GameDataAsset;

/// The catalogue placed in a scene: the first one registers its catalogue (built from
/// `catalogue`, the resource "GameData" when unset) as `GameData::intance` and is kept across
/// scenes; a later one destroys its object at once. Once the bundle manager reports itself
/// initialised, the item list is loaded from `itemListDataPath`; without a bundle manager the
/// catalogue keeps its own item list.
class GameDataComponent final : public engine::Component {
public:
    engine::Ref<GameDataAsset> catalogue;

    /// The catalogue this component registered, or null.
    [[nodiscard]] const std::shared_ptr<GameData>& Catalogue() const noexcept { return data_; }
    /// True once the item list was loaded behind the bundle gate.
    [[nodiscard]] bool IsItemListLoaded() const noexcept { return itemListLoaded_; }

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;

private:
    engine::Routine LoadItemList();

    std::shared_ptr<GameData> data_;
    bool itemListLoaded_ = false;
};

}  // namespace game
