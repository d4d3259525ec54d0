/*
 * Fills one result row from a match record and keeps a 3D character beside it. A call to `setup`
 * writes the labels and the avatar, then passes the record's "PlayerData", once checked by
 * `GameData`, to `UpdatePreviewPlayer`. The two preview methods share `currentPlayerObject`, so a
 * refilled row works on the character it already has.
 */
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
        // The null look hides the character left by an earlier record, and the id "-1" marks the
        // row as empty.
        UpdatePreviewPlayer(base::Json());
        userId = "-1";
        return;
    }
    if (fillObject) fillObject->SetActive(true);
    userId = base::json::GetValueText(record, "UserId");
    if (nameLbl) {
        nameLbl->SetText(base::json::GetValueText(record, "Name"));
        // The local user's own name is yellow, the others white.
        nameLbl->SetColor(userId == GameManager::UserId() ? engine::Color{1, 0.92156863f, 0.015686275f, 1} : engine::Color::White());
    }
    if (killLbl) killLbl->SetText("Killed : " + std::to_string(base::json::GetInt64(record, "EnemyKill")));
    if (aliveLbl) {
        // No deaths count as surviving only while the match still runs; once `isGameOver` is set
        // the label stays blank even at zero deaths.
        const bool standing = base::json::GetInt64(record, "DeathCount") == 0 && !GameManager::isGameOver;
        aliveLbl->SetText(standing ? "( Surviving )" : "");
    }
    if (playerImage) playerImage->Setup(record);
    UpdatePreviewPlayer(GameData::intance().ValidatePlayerData(base::json::GetObject(record, "PlayerData"), false));
}

void GameoverSurvivalPlayerUI::UpdatePreviewPlayer(const base::Json& look) {
    // A row without its own preview area shows the character under the row object itself.
    PreviewPlayerController::ShowLookIn(currentPlayerObject, look, previewPlayerContent ? previewPlayerContent : Owner());
}

void GameoverSurvivalPlayerUI::SetupPreviewPlayer(const std::string& agentId) {
    PreviewPlayerController::ShowAgentIn(currentPlayerObject, agentId, previewPlayerContent ? previewPlayerContent : Owner());
}

void GameoverSurvivalPlayerUI::UpdateUIPos() { PreviewPlayerController::PinOver(Get<ui::Rect>(), uiPinPoint); }

}  // namespace game
