/*
 * Fills one score board row from a player's JSON record and later refreshes its counts. SetupUI
 * stores the user id, writes the name, avatar, badge and mineral column, then sends the numbers
 * through UpdateCount, which formats them with CountText. The stored id is what a board uses to
 * find the row again when only the counts change. The label and object references may be unset,
 * and each is checked before use.
 */
#include <game/hud/ScoreBoardItem.h>

#include <game/server/UI/ProfileImagePanel.h>

#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <cstdio>

namespace game {

namespace {

constexpr engine::Color kOwnRow{1, 0.92156863f, 0.015686275f, 1};

}  // namespace

std::string ScoreBoardItem::CountText(std::int64_t value) {
    // The longest 64-bit value has 19 digits and a sign, 21 bytes with the terminator, so nothing
    // is cut off.
    char text[24];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(value));
    return text;
}

void ScoreBoardItem::Serialize(engine::Archive& archive) {
    archive.Field("profileImage", profileImage);
    archive.Field("playerName", playerName);
    archive.Field("killCount", killCount);
    archive.Field("deathCount", deathCount);
    archive.Field("mineralCount", mineralCount);
    archive.Field("winnerTeamMVP", winnerTeamMVP);
    archive.Field("mvpObject", mvpObject);
    archive.Field("mineralObject", mineralObject);
}

void ScoreBoardItem::SetupUI(const base::Json& data, GameMode gameMode) {
    userId = base::json::GetValueText(data, "UserId");
    if (playerName) {
        // Another player's name is shown as typed, never as markup.
        playerName->SetRichText(false);
        playerName->SetText(base::json::GetValueText(data, "Name"));
    }
    if (profileImage) profileImage->Setup(data);
    SetAsMVP(base::json::GetBool(data, "IsMvp", false));
    if (mineralObject) mineralObject->SetActive(gameMode == GameMode::MineralHuntMode);
    std::int64_t minerals = 0;
    // An id array decides the count even when it is empty: three ids give 3, and Extra is not
    // read. With neither source the count stays 0.
    if (const base::Json* ids = base::json::Find(data, "MineralPointIds"); ids != nullptr && ids->is_array()) {
        minerals = static_cast<std::int64_t>(ids->size());
    } else if (const base::Json* extra = base::json::Find(data, "Extra"); extra != nullptr && base::json::Has(*extra, "MineralPointCount")) {
        minerals = base::json::GetInt64(*extra, "MineralPointCount", 0);
    }
    UpdateCount(base::json::GetInt64(data, "EnemyKill", 0), base::json::GetInt64(data, "DeathCount", 0), minerals);
    if (userId == GameManager::UserId()) {
        for (const auto& label : {playerName, killCount, deathCount, mineralCount}) {
            if (label) label->SetColor(kOwnRow);
        }
    }
}

void ScoreBoardItem::UpdateCount(std::int64_t kill, std::int64_t death, std::int64_t mineral) {
    if (killCount) killCount->SetText(CountText(kill));
    if (deathCount) deathCount->SetText(CountText(death));
    if (mineralCount) mineralCount->SetText(CountText(mineral));
}

void ScoreBoardItem::SetAsMVP(bool isMVP) {
    if (!mvpObject) return;
    mvpObject->SetActive(isMVP);
    // The sprite matters only while the badge shows, so a hidden badge keeps its old one.
    if (!isMVP) return;
    if (const auto image = mvpObject->Get<ui::Image>()) image->SetSprite(engine::SpriteOf(winnerTeamMVP));
}

}  // namespace game
