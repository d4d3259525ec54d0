#pragma once

#include <base/Json.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Graphic.h>

#include <vector>

namespace engine {
class Archive;
}

namespace game {

/// One entry of the news list: the item's type icon, title and body; a click shows the item.
class NewsItem final : public engine::Component {
public:
    engine::Ref<ui::Image> icon;
    engine::Ref<ui::Label> titleLbl;
    engine::Ref<ui::Label> bodyLbl;
    base::Json data;

    void SetupData(const base::Json& item, const std::vector<engine::Ref<engine::SpriteAsset>>& icons);
    void OnClickItem();

    void Serialize(engine::Archive& archive);
};

}  // namespace game
