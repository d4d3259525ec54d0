#pragma once

#include <game/hud/GameoverSurvivalPlayerUI.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Graphic.h>

#include <vector>

namespace game {

/// The survival result scene: the player's rank and one row per member of the player's team,
/// the player's own row first. Lives as long as its scene.
class GameOverControllerSurvival final : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    std::vector<engine::Ref<GameoverSurvivalPlayerUI>> playerObjectList;
    engine::Ref<ui::Label> rankLbl;
    engine::Ref<engine::SoundSource> BGMusicSource;

    void UpdateUI();
    void OnContiuneButton();
    void OnSoundSettingChange();

protected:
    void OnStart() override;
    void OnDestroyed() override;
};

}  // namespace game
