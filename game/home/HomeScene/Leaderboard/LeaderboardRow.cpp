/*
 * Supplies the parts of a leaderboard row that depend on rank, plus two text helpers that the
 * winner tiles use as well. Backgrounds and icons are both picked through Clamped, so a rank
 * beyond the list still gets a sprite.
 */
#include <game/home/HomeScene/Leaderboard/LeaderboardRow.h>

#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>

#include <algorithm>

namespace game {

namespace {

// Turns a rank counted from 1 into an index and limits it to the list. With three sprites, rank 2
// gives index 1, rank 10 gives index 2 and rank 0 gives index 0. An empty list gives null, and
// callers then keep the current sprite.
const engine::Ref<engine::SpriteAsset>* Clamped(const SpriteList& list, std::int64_t rank) {
    if (list.empty()) return nullptr;
    const auto index = std::clamp<std::int64_t>(rank - 1, 0, static_cast<std::int64_t>(list.size()) - 1);
    return &list[static_cast<std::size_t>(index)];
}

}  // namespace

// A missing key reads as 0 and so shows "0".
std::string Decimal(const base::Json& row, std::string_view key) { return std::to_string(base::json::GetInt64(row, key, 0)); }

void ShowBoardText(const engine::Ref<ui::Label>& label, const std::string& text) {
    if (label) label->SetText(text);
}

void LeaderboardRow::Serialize(engine::Archive& a) {
    a.Field("bgImage", bgImage);
    a.Field("IconImage", IconImage);
    a.Field("rankLbl", rankLbl);
    a.Field("nameLbl", nameLbl);
    a.Field("scoreLbl", scoreLbl);
    a.Field("profileImagePanel", profileImagePanel);
    a.Field("sparksParticles", sparksParticles);
}

void LeaderboardRow::ShowBackground(std::int64_t rank, const SpriteList* backgrounds) const {
    if (!backgrounds || !bgImage) return;
    if (const auto* sprite = Clamped(*backgrounds, rank)) bgImage->SetSprite(engine::SpriteOf(*sprite));
}

void LeaderboardRow::ShowTopThree(std::int64_t rank, const SpriteList& icons) const {
    const bool top = rank < 4;
    if (IconImage) {
        IconImage->Owner()->SetActive(top);
        if (const auto* sprite = top ? Clamped(icons, rank) : nullptr) IconImage->SetSprite(engine::SpriteOf(*sprite));
    }
    // Icon and number are exclusive, so rank 3 shows the icon and rank 4 the number.
    if (rankLbl) rankLbl->Owner()->SetActive(!top);
    if (!sparksParticles.empty() && sparksParticles.front()) sparksParticles.front()->SetActive(top);
}

void LeaderboardRow::ShowPicture(const base::Json& row) const {
    if (profileImagePanel) profileImagePanel->Setup(row);
}

}  // namespace game
