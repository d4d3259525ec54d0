#pragma once

#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <game/home/HomeScene/BundleWatch.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

struct DeathMatchMap;

/// One entry of the online screen's map lists: the map's picture and name and, while its
/// content bundle is not on the device, the download state with its progress.
class MapSelectItem : public engine::Component {
public:
    MapSelectItem();
    ~MapSelectItem() override;

    engine::Ref<ui::Toggle> toggle;
    engine::Ref<ui::Image> mapBg;
    engine::Ref<ui::Label> mapName;
    engine::Ref<engine::SceneObject> downloadContent;
    engine::Ref<ui::Label> downloadText;
    engine::Ref<ui::Image> downloadFillBG;
    /// The map's content bundle, heard until the entry goes.
    BundleWatch assetBundleDetail;

    void Setup(const DeathMatchMap& map);
    void UpdateUI();
    /// The entry's download button.
    void OnDownload();

    void Serialize(engine::Archive& archive);

protected:
    void OnDestroyed() override;
};

}  // namespace game
