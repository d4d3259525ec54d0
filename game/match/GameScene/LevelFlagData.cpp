/*
 * Builds the map markers for a level's fixed places. For a record with a target, the map manager
 * creates the flag objects, whose icon and label are then given the record's sprite, name and, on
 * request, colours. The created objects are stored back in the record.
 */
#include <game/match/GameScene/LevelFlagData.h>

#include <game/hud/UIMap/MiniMapManager.h>

#include <base/Log.h>
#include <engine/content/AssetViews.h>
#include <engine/ui/Graphic.h>

namespace game {

namespace {
engine::Color ColourOf(glm::vec4 c) { return {c.r, c.g, c.b, c.a}; }
}  // namespace

void AddStaticMapFlags(std::vector<LevelFlagData>& flags, bool withColours) {
    const engine::Ref<MiniMapManager> maps = MiniMapManager::intance;
    for (LevelFlagData& flag : flags) {
        if (!flag.flagTarget) {
            base::Log::Info("game.match", "Level MapFlag Target null : " + flag.flagName);
            continue;
        }
        // Tested inside the loop so that entries without a target are still logged when there is
        // no map manager.
        if (!maps) continue;
        // Cleared first so that a repeated call replaces the stored references instead of adding
        // to them.
        flag.flagObjects.clear();
        for (const engine::Ref<MapFlag>& made : maps->CreateStaticPlaceFlag(flag.flagTarget)) {
            if (!made) continue;
            flag.flagObjects.push_back(made->Owner());
            if (const engine::Ref<ui::Image> icon = made->Owner()->FindInChildren<ui::Image>(true)) {
                if (flag.flagIcon) icon->SetSprite(engine::SpriteOf(flag.flagIcon));
                if (withColours) icon->SetColor(ColourOf(flag.flagIconColor));
            }
            if (const engine::Ref<ui::Label> name = made->Owner()->FindInChildren<ui::Label>(true)) {
                name->SetText(flag.flagName);
                if (withColours) name->SetColor(ColourOf(flag.flagTextColor));
            }
        }
    }
}

}  // namespace game
