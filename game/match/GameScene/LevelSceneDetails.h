#pragma once

#include <game/hud/UIMap/TerrainInfo.h>
#include <game/match/GameScene/LevelSceneData.h>

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/content/ContentError.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <vector>

namespace game {

/// The scene data of a story scene: the map pictures' set-up and one entry per story level
/// played in the scene. One per scene (`instance`, the first wins); a holder whose scene has
/// gone no longer counts. Main loop only.
class LevelSceneDetails : public engine::Component {
public:
    void Serialize(engine::Archive& a);
    /// Every entry names its level and has a spawn point.
    [[nodiscard]] engine::FieldProblems CheckFields() const;

    static inline thread_local engine::Ref<LevelSceneDetails> instance;

    TerrainInfo terrainInfo{{}, 200.0f, 200.0f};
    engine::Ref<engine::SpriteAsset> map2dImage;
    glm::vec2 localMapSize{2500.0f, 2500.0f};
    glm::vec2 globalMapSize{3500.0f, 3500.0f};
    glm::vec4 bgColor{1.0f};
    std::vector<LevelSceneData> humanLevels;

    /// The first entry whose level is the catalogue's current story level; none when no entry
    /// is. Walks and loads at every access.
    [[nodiscard]] LevelSceneData* currentLevel();
    /// The story set-up waits for it: the fixed flags of the current level, then 0.5 s.
    [[nodiscard]] engine::Routine setupSceneDetails();
    /// The entry's fixed flags; a flag without a target is skipped with a log line.
    void AddStaticMapFlag(LevelSceneData& entry);

protected:
    void OnCreate() override;
};

}  // namespace game
