/*
 * Ties a catalogue record to one picker tile and runs the purchase that unlocks it. SetupItem
 * stores the record, swaps in its look and ends in UpdateUI, which works out the lock from the
 * record's current state. A press on the lock passes through two callbacks, the confirmation and
 * then the session's purchase, before the record is marked unlocked and the toggle is switched on.
 */
#include <game/server/Login/AvatarSelectionItem.h>

#include <game/core/LevelScript/ProfileFrameInfo.h>
#include <game/core/LevelScript/ProfileImageInfo.h>
#include <game/economy/Store/BuyAssetManager.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/GeneralFunction.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/ui/Canvas.h>

namespace game {

void AvatarSelectionItem::Serialize(engine::Archive& a) {
    a.Field("image", image);
    a.Field("toggle", toggle);
    a.Field("lockObject", lockObject);
    a.Field("priceLbl", priceLbl);
    a.Method("OnLockClick", &AvatarSelectionItem::OnLockClick);
}

void AvatarSelectionItem::SetupItem(const std::shared_ptr<AssetItemInfo>& info) {
    assetInfo = info;
    if (!info) return;
    if (const engine::Ref<engine::SceneObject> owner = Owner()) owner->SetName(info->AssetId);
    if (image) image->SetEnabled(false);
    // Takes down the look of an earlier SetupItem call through its effect group before the new one
    // is placed.
    if (effectGroup && effectGroup->Owner()) engine::Destroy(engine::Ref<engine::SceneObject>(effectGroup->Owner()));
    effectGroup = {};
    std::string path;
    // Image and frame records keep their path in different fields, so the record's type picks it.
    // A record of neither type leaves the path empty, loads nothing and ends in the warning below.
    if (const auto* picture = dynamic_cast<const ProfileImageInfo*>(info.get())) path = picture->profileImageObjectPath;
    if (const auto* frame = dynamic_cast<const ProfileFrameInfo*>(info.get())) path = frame->profileFrameObjectPath;
    const engine::Ref<engine::SceneObject> look = path.empty() ? engine::Ref<engine::SceneObject>()
                                                               : ABResources::Load<engine::SceneObject>(path);
    if (look && image) {
        const engine::Ref<engine::SceneObject> copy = engine::Clone(look, image->Owner());
        if (copy) {
            if (const engine::Ref<ui::Rect> rect = copy->Get<ui::Rect>()) {
                rect->StretchToParent();
                rect->SetPivot({0.5f, 0.5f});
            }
            copy->SetName("Look");
            effectGroup = copy->Get<ProfileEffectGroup>();
        }
    } else {
        base::Log::Warning("game.login", "no look for " + info->AssetId + " (\"" + path + "\")");
        if (image) image->SetEnabled(true);  // the plain tile at least can be pressed
    }
    if (priceLbl) priceLbl->SetText(info->PriceText());
    UpdateUI();
}

void AvatarSelectionItem::UpdateUI() {
    if (lockObject) lockObject->SetActive(assetInfo != nullptr && !assetInfo->canUse());
}

void AvatarSelectionItem::OnLockClick() {
    if (!assetInfo) return;
    const std::shared_ptr<AssetItemInfo> item = assetInfo;
    if (!BuyAssetManager::intance) {
        base::Log::Error("game.login", "no purchase confirmation in this scene for " + item->AssetId);
        return;
    }
    // The callbacks can run after this tile is gone, so they test self before using it. The shared
    // item keeps the record alive until they finish.
    const engine::Ref<AvatarSelectionItem> self(this);
    BuyAssetManager::intance->ShowPurchaseConfirm({item}, item->BuyThrough, item->CommanPrice(), [self, item] {
        const engine::Ref<GeneralFunction> session = GeneralFunction::intance;
        if (!session) {
            base::Log::Error("game.login", "no session to buy " + item->AssetId);
            return;
        }
        session->BuyAsset(item->AssetId, item->BuyThrough, [self, item] {
            // Marked before the test of self, so the purchase is recorded even when the tile has
            // been destroyed meanwhile. UpdateUI has to follow it, since it reads the record to
            // hide the lock.
            item->IsUnlock = true;
            if (!self) return;
            self->UpdateUI();
            if (self->toggle) self->toggle->SetIsOn(true);
            if (BuyAssetManager::intance) BuyAssetManager::intance->ShowCongratulations({item});
        });
    });
}

}  // namespace game
