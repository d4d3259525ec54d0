/*
 * Fills an agent tile from a DBPlayerInfo: setupPlayerItem stores the agent and sets name, picture
 * and lock mark, while UpdateUI refreshes the lock mark alone, for use when canUse() may have
 * changed.
 */
#include <game/economy/ClothSelection/PlayerSelectionItem.h>

#include <game/economy/EconomyScreens.h>

#include <engine/content/Archive.h>

namespace game {

void PlayerSelectionItem::Serialize(engine::Archive& a) {
    a.Field("playerNameText", playerNameText);
    a.Field("playerImage", playerImage);
    a.Field("LockObject", LockObject);
}

void PlayerSelectionItem::setupPlayerItem(const std::shared_ptr<DBPlayerInfo>& agent) {
    playerInfo = agent;
    if (!agent) return;
    if (Owner()) Owner()->SetName(agent->AssetId);
    if (playerNameText) playerNameText->SetText(agent->AssetName);
    economy::ShowPicture(playerImage, agent->previewPlayer2dPath);
    UpdateUI();
}

void PlayerSelectionItem::UpdateUI() {
    // Without an agent the lock mark is off.
    if (LockObject) LockObject->SetActive(playerInfo && !playerInfo->canUse());
}

}  // namespace game
