#include <game/hud/GameoverSurvivalPlayerUI.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/ClothSelection/Weapon3dPreview.h>

#include <engine/render/RenderComponents.h>
#include <engine/ui/Canvas.h>

namespace game {

void GameoverSurvivalPlayerUI::Serialize(engine::Archive& a) {
    a.Field("fillObject", fillObject);
    a.Field("nameLbl", nameLbl);
    a.Field("killLbl", killLbl);
    a.Field("aliveLbl", aliveLbl);
    a.Field("playerImage", playerImage);
    a.Field("uiPinPoint", uiPinPoint);
    a.Field("previewPlayerContent", previewPlayerContent);
}

void GameoverSurvivalPlayerUI::setup(const base::Json& record) {
    if (!record.is_object()) {
        if (fillObject) fillObject->SetActive(false);
        UpdatePreviewPlayer(base::Json());
        userId = "-1";
        return;
    }
    if (fillObject) fillObject->SetActive(true);
    userId = base::json::GetValueText(record, "UserId");
    if (nameLbl) {
        nameLbl->SetText(base::json::GetValueText(record, "Name"));
        nameLbl->SetColor(userId == GameManager::UserId() ? engine::Color{1, 0.92156863f, 0.015686275f, 1} : engine::Color::White());
    }
    if (killLbl) killLbl->SetText("Killed : " + std::to_string(base::json::GetInt64(record, "EnemyKill")));
    if (aliveLbl) {
        const bool standing = base::json::GetInt64(record, "DeathCount") == 0 && !GameManager::isGameOver;
        aliveLbl->SetText(standing ? "( Surviving )" : "");
    }
    if (playerImage) playerImage->Setup(record);
    UpdatePreviewPlayer(GameData::intance().ValidatePlayerData(base::json::GetObject(record, "PlayerData"), false));
}

void GameoverSurvivalPlayerUI::UpdatePreviewPlayer(const base::Json& look) {
    if (!look.is_object()) {
        if (currentPlayerObject) currentPlayerObject->Owner()->SetActive(false);
        return;
    }
    SetupPreviewPlayer(base::json::GetValueText(look, "currentPlayerId"));
    if (!currentPlayerObject) return;
    currentPlayerObject->ShowLook(look, GameManager::currentGameMode() == GameMode::StoryMode ? "storyModeWeapon" : "deathMatchWeapon");
}

void GameoverSurvivalPlayerUI::SetupPreviewPlayer(const std::string& agentId) {
    const std::shared_ptr<DBPlayerInfo> agent = GameData::intance().GetPlayerInfoById(agentId);
    if (!currentPlayerObject || !agent || currentPlayerObject->playerId != agent->AssetId) {
        if (currentPlayerObject) engine::DestroyNow(currentPlayerObject->Owner());
        currentPlayerObject = PreviewPlayerController::Create(agentId, previewPlayerContent ? previewPlayerContent : Owner());
        if (!currentPlayerObject) return;
        if (previewPlayerContent) {
            if (const auto viewer = previewPlayerContent->Get<Weapon3dPreview>()) viewer->UpdateModel(currentPlayerObject->Owner());
        }
    }
    currentPlayerObject->Owner()->SetActive(true);
}

void GameoverSurvivalPlayerUI::UpdateUIPos() {
    if (!uiPinPoint) return;
    const engine::Ref<engine::Camera> camera = engine::Camera::Main();
    const engine::Ref<ui::Rect> rect = Get<ui::Rect>();
    const engine::Ref<ui::Canvas> canvas = FindInParents<ui::Canvas>(true);
    if (!camera || !rect || !canvas) return;
    const glm::vec3 viewport = camera->Placed().WorldToViewportPoint(uiPinPoint->GetTransform().Position());
    const engine::Ref<ui::Rect> canvasRect = canvas->Get<ui::Rect>();
    const glm::vec2 size = canvasRect ? canvasRect->Size() : glm::vec2(0.0f);
    rect->SetAnchoredPosition({viewport.x * size.x - size.x / 2, viewport.y * size.y - size.y / 2});
}

}  // namespace game
