/*
 * Fills one map entry and keeps its download display in step with the map's scene bundle. Setup
 * starts a watch on the bundle, and each report from it leads to UpdateUI, which derives the whole
 * display from the bundle's current status. OnDownload only asks the manager for the bundle;
 * progress comes back through the watch.
 */
#include <game/home/HomeScene/MapSelectItem.h>

#include <game/core/LevelScript/WorldRecords.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/GeneralFunction.h>

#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

namespace game {

MapSelectItem::MapSelectItem() = default;
MapSelectItem::~MapSelectItem() = default;

void MapSelectItem::Serialize(engine::Archive& archive) {
    archive.Field("toggle", toggle);
    archive.Field("mapBg", mapBg);
    archive.Field("mapName", mapName);
    archive.Field("downloadContent", downloadContent);
    archive.Field("downloadText", downloadText);
    archive.Field("downloadFillBG", downloadFillBG);
    archive.Method("OnDownload", &MapSelectItem::OnDownload);
}

// Ends the watch, whose callback refers to this entry.
void MapSelectItem::OnDestroyed() { assetBundleDetail.Stop(); }

void MapSelectItem::Setup(const DeathMatchMap& map) {
    // A map without a picture path keeps the picture of the cloned prototype.
    if (mapBg && !map.menuItemBgPath.empty()) {
        mapBg->SetSprite(engine::SpriteOf(ABResources::Load<engine::SpriteAsset>(map.menuItemBgPath)));
    }
    if (mapName) mapName->SetText(map.mapName);
    const engine::Ref<MapSelectItem> self(this);
    assetBundleDetail.Watch(BundleWatch::SceneBundle(map.mapScene), [self] {
        if (self) self->UpdateUI();
    });
    // Draws the present state at once, without waiting for the bundle's first report.
    UpdateUI();
}

void MapSelectItem::UpdateUI() {
    const AssetBundleDetail* bundle = assetBundleDetail.Detail();
    // No bundle detail means there is nothing to download, so the map counts as ready, just like a
    // loaded one.
    if (bundle == nullptr || bundle->status == AssetBundleSaveStatus::Loaded) {
        if (downloadContent) downloadContent->SetActive(false);
        if (toggle) toggle->SetInteractable(true);
        return;
    }
    if (downloadContent) downloadContent->SetActive(true);
    float fill = 0;
    std::string text;
    switch (bundle->status) {
        case AssetBundleSaveStatus::Downloading:
            text = BundleWatch::ProgressText(bundle->statusProgress);
            // Downloading fills the first half of the bar and loading the second: progress 0.6
            // gives 0.3 here and 0.8 while loading, so the bar does not fall back to empty between
            // the two.
            fill = bundle->statusProgress * 0.5F;
            break;
        case AssetBundleSaveStatus::Loading:
            text = BundleWatch::ProgressText(bundle->statusProgress);
            fill = 0.5F + bundle->statusProgress * 0.5F;
            break;
        default:
            // With no transfer under way the text is the bundle's size and the bar stays empty.
            text = BundleWatch::SizeText(bundle->ABBuildDetailsCurrent().fileSizeMB());
            if (toggle) toggle->SetInteractable(true);
            break;
    }
    if (downloadText) downloadText->SetText(text);
    if (downloadFillBG) downloadFillBG->SetFillAmount(fill);
}

void MapSelectItem::OnDownload() {
    // UpdateUI shows downloadContent only while the bundle is not loaded, so its visibility
    // decides whether a click asks for a download.
    if (downloadContent && downloadContent->IsActiveSelf()) {
        const AssetBundleDetail* bundle = assetBundleDetail.Detail();
        const engine::Ref<AssetBundleManager> manager = AssetBundleManager::intance();
        if (bundle != nullptr && manager) manager->DownloadAssetBundle(bundle->bundleId);
    }
    // Shows a status that the request may already have changed.
    UpdateUI();
    if (GeneralFunction::intance) GeneralFunction::intance->playBtnClick();
}

}  // namespace game
