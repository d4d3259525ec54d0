#pragma once

#include "TestClient.h"

#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/GameDataAsset.h>
#include <game/core/LevelScript/ItemListData.h>

#include <character/CharacterTypes.h>
#include <engine/content/Builtin.h>

#include <functional>

namespace game::test {

/// Runs `body` as one game client with the shipped catalogue registered and the character
/// kit's types known (and the item list read), so shipped templates (players, previews, weapons) can be made.
inline void RunWithShippedCatalogue(const std::function<void(engine::Client&)>& body) {
    RunGameClient([&](engine::Client& client) {
        kit::RegisterCharacterTypes();
        const engine::Ref<GameDataAsset> catalogue = engine::Builtin::Load<GameDataAsset>("GameData");
        ASSERT_TRUE(catalogue);
        const std::shared_ptr<GameData> data = catalogue->Build();
        // The item list, as the catalogue's holder reads it once the bundles are ready.
        const engine::Ref<ItemListData> items = engine::Builtin::Load<ItemListData>(data->itemListDataPath);
        ASSERT_TRUE(items);
        data->itemListData = items->Entries();
        GameData::Register(data);
        body(client);
    });
}

}  // namespace game::test
