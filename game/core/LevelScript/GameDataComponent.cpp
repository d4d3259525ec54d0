/*
 * Builds and registers the run-time catalogue once; a component created while one is registered
 * destroys its own owner. The item list follows in a routine that waits for the asset bundles, so
 * the catalogue is registered before that list is swapped in. data_ links the two steps and must
 * be set before the routine starts.
 */
#include <game/core/LevelScript/GameDataComponent.h>

#include <game/GameTypes.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/GameDataAsset.h>
#include <game/core/LevelScript/ItemListData.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/content/Builtin.h>
#include <engine/core/SceneObject.h>

namespace game {
namespace {
constexpr std::string_view kContext = "game.catalogue";
}

void GameDataComponent::OnCreate() {
    if (GameData::IsRegistered()) {
        engine::DestroyNow(Owner());
        return;
    }
    RegisterGameTypes();
    // A catalogue already set, as through Serialize, wins over the built-in resource.
    if (!catalogue) catalogue = engine::Builtin::Load<GameDataAsset>("GameData");
    if (catalogue) {
        data_ = catalogue->Build();
    } else {
        base::Log::Error(kContext, "the catalogue's data is missing; the registered catalogue is empty");
        data_ = std::make_shared<GameData>();
    }
    GameData::Register(data_);
    engine::KeepAcrossScenes(Owner());
    StartRoutine(LoadItemList());
}

engine::Routine GameDataComponent::LoadItemList() {
    // The item list may come from a bundle, so it is read only once the bundles are ready.
    if (!AssetBundleManager::intance()) co_return;
    // A named condition, not a temporary inside co_await (gcc 12 mishandles those).
    engine::Until bundlesReady([] {
        const engine::Ref<AssetBundleManager> manager = AssetBundleManager::intance();
        return manager && manager->isInitialized;
    });
    co_await std::move(bundlesReady);
    const std::shared_ptr<GameData> data = data_;
    if (!data) co_return;
    const engine::Ref<ItemListData> list = engine::Builtin::Load<ItemListData>(data->itemListDataPath);
    if (list) {
        data->itemListData = list->Entries();
    } else {
        base::Log::Error(kContext, "the item list \"" + data->itemListDataPath + "\" is missing; the catalogue keeps its own");
    }
    // Also set when the list was missing, so it tells that the attempt is over, not that it
    // succeeded. Without a bundle manager the routine ends before this point.
    itemListLoaded_ = true;
}

void GameDataComponent::Serialize(engine::Archive& archive) { archive.Field("catalogue", catalogue); }

}  // namespace game
