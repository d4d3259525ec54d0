/*
 * Drives the dialog in which a player sets up a custom room and pays for it with gold coins or
 * watched ads. The toggles, the arrows and the name field hold the choices; OpenCreateRoomPopup
 * resets them, UpdateUI prices the room from the CustomRoom settings, and OnCreateRoom packs the
 * choices into a payload for CustomRoomManager. The ad route counts ads in currentAdsWatched and
 * enters the same OnCreateRoom once there are enough. A watch on the ad waiting time refreshes the
 * ad button while the dialog is open.
 */
#include <game/social/CustomRoom/CustomRoomCreatePopup.h>

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/WorldRecords.h>
#include <game/server/Ads/AdManager.h>
#include <game/server/GeneralFunction.h>
#include <game/social/CustomRoom/CustomRoomManager.h>
#include <game/social/SocialUi.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/content/AssetViews.h>
#include <engine/content/Builtin.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <cstdio>

namespace game {

namespace {

// Takes a fresh copy of the settings on each call, so a change in them is picked up. The reference
// points at one object per thread that the next call overwrites, so nothing inside it may be held
// across another call.
const base::Json& RoomSettings() {
    static thread_local base::Json settings;
    settings = base::json::GetObject(GameManager::settingJson(), "CustomRoom");
    return settings;
}

const std::vector<DeathMatchMap>& Maps() {
    return GameData::intance().deathMatchMaps;
}

// Also guards the index, so callers may pass one outside the list. The index counts the full map
// list, disallowed maps included.
bool Allowed(int index) {
    const auto& maps = Maps();
    return index >= 0 && index < static_cast<int>(maps.size()) && maps[static_cast<std::size_t>(index)].CanUseInCustomRoom();
}

engine::Ref<AdManager> Ads() { return GeneralFunction::intance ? GeneralFunction::intance->adsManager : engine::Ref<AdManager>(); }

}  // namespace

void CustomRoomCreatePopup::Serialize(engine::Archive& archive) {
    archive.Field("createRoomPopup", createRoomPopup);
    archive.Field("roomName", roomName);
    archive.Field("maxPlayerContent", maxPlayerContent);
    archive.Field("maxPlayerOption", maxPlayerOption);
    archive.Field("mapImage", mapImage);
    archive.Field("mapName", mapName);
    archive.Field("nextMapBtn", nextMapBtn);
    archive.Field("preMapBtn", preMapBtn);
    archive.Field("teamDeathMatchToggle", teamDeathMatchToggle);
    archive.Field("publicRoomToggle", publicRoomToggle);
    archive.Field("createRoomButtonNormal", createRoomButtonNormal);
    archive.Field("createRoomButtonNormal_Lbl", createRoomButtonNormal_Lbl);
    archive.Field("createRoomButtonWithAds", createRoomButtonWithAds);
    archive.Field("createRoomButtonWithAds_Lbl", createRoomButtonWithAds_Lbl);
    archive.Field("createRoomButtonWithAdsTimer_Lbl", createRoomButtonWithAdsTimer_Lbl);
    archive.Method("OpenCreateRoomPopup", &CustomRoomCreatePopup::OpenCreateRoomPopup);
    archive.Method("CloseCreateRoomPopup", &CustomRoomCreatePopup::CloseCreateRoomPopup);
    archive.Method("OnCreateRoomNormal", &CustomRoomCreatePopup::OnCreateRoomNormal);
    archive.Method("OnCreateRoomByAds", &CustomRoomCreatePopup::OnCreateRoomByAds);
    archive.Method("OnNextBtn", &CustomRoomCreatePopup::OnNextBtn);
    archive.Method("OnPreBtn", &CustomRoomCreatePopup::OnPreBtn);
}

void CustomRoomCreatePopup::OnStart() {
    SetupCreateRoomMaxPlayerOption();
    const engine::Ref<CustomRoomCreatePopup> self(this);
    if (nextMapBtn) nextMapBtn->onClick.AddListener([self] { if (self) self->OnNextBtn(); });
    if (preMapBtn) preMapBtn->onClick.AddListener([self] { if (self) self->OnPreBtn(); });
    if (const auto ads = Ads()) {
        coolDownWatch_ = ChangeHandler<std::int32_t>([self](const std::int32_t& s) { if (self) self->OnRewardAdsWaitingTimeChange(s); },
                                                     [self] { return static_cast<bool>(self); });
        ads->rewardAdsWaitingTime.AddOnChange(coolDownWatch_);
    }
    if (publicRoomToggle) publicRoomToggle->onValueChanged.AddListener([self](bool) { if (self) self->UpdateUI(); });
}

void CustomRoomCreatePopup::OnDestroyed() {
    // The manager is looked up again here, so a session that has already ended is simply skipped.
    if (const auto ads = Ads()) ads->rewardAdsWaitingTime.RemoveOnChange(coolDownWatch_);
    coolDownWatch_ = {};  // it holds this popup
}

void CustomRoomCreatePopup::OnRewardAdsWaitingTimeChange(const std::int32_t&) {
    // Changes while the dialog is closed are ignored; OpenCreateRoomPopup calls UpdateUI itself
    // and so catches up.
    if (IsOpen()) UpdateUI();
}

bool CustomRoomCreatePopup::IsOpen() const { return createRoomPopup && createRoomPopup->isOpen; }

bool CustomRoomCreatePopup::IsPublic() const { return !publicRoomToggle || publicRoomToggle->IsOn(); }

void CustomRoomCreatePopup::SetupCreateRoomMaxPlayerOption() {
    // Players per team, from 1 up to the setting: 4 gives the options 1, 2, 3 and 4, and a missing
    // setting gives 1 alone.
    const std::int64_t sizes = base::json::GetInt64(RoomSettings(), "DeathMatchMaximumMemberInTeam", 1);
    if (maxPlayerContent) {
        for (const auto& child : maxPlayerContent->GetTransform().Children()) engine::Destroy(child);
    }
    // Matches the option switched on below, which is set without notifying and would not store the
    // value by itself.
    CRP_maxPlayer = 1;
    engine::Ref<ui::ToggleGroup> group = maxPlayerContent ? maxPlayerContent->Get<ui::ToggleGroup>() : engine::Ref<ui::ToggleGroup>();
    const engine::Ref<CustomRoomCreatePopup> self(this);
    for (int i = 1; i <= sizes && maxPlayerContent && maxPlayerOption; ++i) {
        const auto option = engine::Clone(maxPlayerOption, maxPlayerContent);
        option->SetName(std::to_string(i));
        option->SetActive(true);
        if (const auto label = option->FindInChildren<ui::Label>(true)) label->SetText(std::to_string(i));
        const auto toggle = option->Get<ui::Toggle>();
        if (!toggle) continue;
        if (group) toggle->SetGroup(group);
        toggle->SetIsOnWithoutNotify(i == 1);
        toggle->onValueChanged.AddListener([self, i](bool on) {
            // Toggles report being switched off as well; only the one switched on may store its
            // number.
            if (on && self) self->CRP_maxPlayer = i;
        });
    }
    UpdateUI();
}

// The room type picks the settings through the prefix, with keys such as
// PublicCreatePriceInGoldCoins or PrivateCreateAdsToWatch. Besides drawing, this resets the ad
// count when the type has changed, so it must run after the public toggle moves.
void CustomRoomCreatePopup::UpdateUI() {
    const bool isPublic = IsPublic();
    if (isPublic != lastPublic_) {
        // Ads watched toward one price do not count toward the other.
        currentAdsWatched = 0;
        lastPublic_ = isPublic;
    }
    const base::Json& settings = RoomSettings();
    const std::string prefix = isPublic ? "Public" : "Private";
    const std::int64_t price = base::json::GetInt64(settings, prefix + "CreatePriceInGoldCoins", 0);
    // A price of 0 or a missing key shows the word Create in place of a number.
    social::SetText(createRoomButtonNormal_Lbl, price >= 1 ? std::to_string(price) + std::string(GameManager::GoldCoinIcon) : "Create");
    const std::int64_t ads = base::json::GetInt64(settings, prefix + "CreateAdsToWatch", 0);
    social::Show(createRoomButtonWithAds, ads >= 1);
    if (ads < 1) return;
    social::SetText(createRoomButtonWithAds_Lbl, std::to_string(currentAdsWatched) + "/" + std::to_string(ads));
    const auto manager = Ads();
    const std::int32_t wait = manager ? manager->rewardAdsWaitingTime.Value() : 0;
    if (wait > 0) {
        char timer[32];
        // The wait is split as seconds: 125 reads 02 : 05. Even the largest 32-bit value needs
        // only 13 characters, so the buffer does not cut it.
        std::snprintf(timer, sizeof timer, "%02d : %02d", wait / 60, wait % 60);
        social::SetText(createRoomButtonWithAdsTimer_Lbl, timer);
        if (createRoomButtonWithAds) createRoomButtonWithAds->SetInteractable(false);
    } else {
        social::SetText(createRoomButtonWithAdsTimer_Lbl, "");
        if (createRoomButtonWithAds) createRoomButtonWithAds->SetInteractable(true);
    }
}

void CustomRoomCreatePopup::OpenCreateRoomPopup() {
    if (maxPlayerContent) {
        const auto children = maxPlayerContent->GetTransform().Children();
        if (!children.empty()) {
            if (const auto toggle = children.front()->Get<ui::Toggle>()) toggle->SetIsOn(true);
        }
    }
    CRP_maxPlayer = 1;
    if (roomName) roomName->SetText("");
    if (teamDeathMatchToggle) teamDeathMatchToggle->SetIsOn(true);
    if (publicRoomToggle) publicRoomToggle->SetIsOn(true);
    // Counts the usable maps and finds the first: with only 2 and 5 allowed, the dialog starts at
    // map 2 and shows both arrows. With one map the arrows are hidden, as there is nothing to
    // switch to; with none the old index stays.
    int allowed = 0;
    int first = -1;
    for (int i = 0; i < static_cast<int>(Maps().size()); ++i) {
        if (!Allowed(i)) continue;
        if (first < 0) first = i;
        ++allowed;
    }
    if (first >= 0) CRP_mapIndex = first;
    social::Show(nextMapBtn, allowed > 1);
    social::Show(preMapBtn, allowed > 1);
    CreateRoomUpdateUI();
    // Run here even if no toggle changed, because the settings and the wait may have moved while
    // the dialog was closed.
    UpdateUI();
    if (createRoomPopup) createRoomPopup->Open();
}

void CustomRoomCreatePopup::CloseCreateRoomPopup() {
    // Also a popup still opening closes.
    if (createRoomPopup) createRoomPopup->Close();
}

void CustomRoomCreatePopup::CreateRoomUpdateUI() {
    const auto& maps = Maps();
    // An index outside the list leaves the name and picture as they were.
    if (CRP_mapIndex < 0 || CRP_mapIndex >= static_cast<int>(maps.size())) return;
    const DeathMatchMap& map = maps[static_cast<std::size_t>(CRP_mapIndex)];
    social::SetText(mapName, map.mapName);
    if (mapImage) mapImage->SetSprite(engine::SpriteOf(engine::Builtin::Load<engine::SpriteAsset>(map.menuItemBgPath)));
}

void CustomRoomCreatePopup::OnNextBtn() {
    const int count = static_cast<int>(Maps().size());
    if (count == 0) return;
    CRP_mapIndex = (CRP_mapIndex + 1) % count;
    if (Allowed(CRP_mapIndex)) {
        CreateRoomUpdateUI();
        return;
    }
    OnPreBtn();
}

void CustomRoomCreatePopup::OnPreBtn() {
    const int count = static_cast<int>(Maps().size());
    if (count == 0) return;
    // Bounded: with no allowed map the index stays where one full turn leaves it.
    for (int step = 0; step < count; ++step) {
        // Steps back and wraps: with 4 maps, 0 goes to 3. If map 2 is not allowed, going back from
        // 3 passes it and stops at 1.
        CRP_mapIndex = CRP_mapIndex == 0 ? count - 1 : CRP_mapIndex - 1;
        if (Allowed(CRP_mapIndex)) break;
    }
    CreateRoomUpdateUI();
}

bool CustomRoomCreatePopup::CheckRoomName() const {
    // A missing field counts as an empty name and is refused; "abc" is too short, "abcd" passes.
    const std::string name = roomName ? roomName->Text() : std::string();
    if (name.size() >= 4) return true;
    social::Toast("Enter valid Room Name");
    return false;
}

// Both payment routes end here. The name is checked again because an ad may have run since the
// first check, and a missing toggle falls back to death match or to a public room.
void CustomRoomCreatePopup::OnCreateRoom(bool isCreateUsingGoldCoins) {
    if (!CheckRoomName()) return;
    GameManager::ReportEvent(isCreateUsingGoldCoins ? "Custom_Room_Create_Click" : "Custom_Room_CreateByAds_Click",
                             std::to_string(CRP_maxPlayer));
    const bool deathMatch = !teamDeathMatchToggle || teamDeathMatchToggle->IsOn();
    base::Json payload{{"RoomName", roomName ? roomName->Text() : std::string()}};
    payload["GameMode"] = static_cast<int>(deathMatch ? GameMode::DeathMatch : GameMode::MineralHuntMode);
    payload["RoomType"] = static_cast<int>(IsPublic() ? RoomType::Public : RoomType::Private);
    // An index into the full map list, not a position among the allowed maps.
    payload["Level"] = CRP_mapIndex;
    payload["MaxTeamPlayers"] = CRP_maxPlayer;
    payload["IsCreateUsingGoldCoins"] = isCreateUsingGoldCoins;
    if (CustomRoomManager::instance) CustomRoomManager::instance->EmitCustomRoomCreate(payload);
}

void CustomRoomCreatePopup::OnCreateRoomByAds() {
    // Checked before the ad, so that one is not watched for a name that would be refused.
    if (!CheckRoomName()) return;
    const std::int64_t required =
        base::json::GetInt64(RoomSettings(), std::string(IsPublic() ? "Public" : "Private") + "CreateAdsToWatch", 0);
    // Holds when the setting is 0 or missing, or was lowered to the count already reached; no ad
    // is shown then.
    if (currentAdsWatched >= required) {
        currentAdsWatched = 0;
        OnCreateRoom(false);
        return;
    }
    const auto ads = Ads();
    if (!ads) return;
    const engine::Ref<CustomRoomCreatePopup> self(this);
    // Runs later, when the ad reports back, so the popup is checked again. The number needed is
    // the one read at the click: with 3 needed, the first two ads only move the label to 1/3 and
    // 2/3, and the third creates the room.
    ads->ShowFreeRewardsAds([self, required] {
        if (!self) return;
        ++currentAdsWatched;
        self->UpdateUI();
        // The popup keeps every choice across the ad; only the count moves on.
        if (currentAdsWatched < required) return;
        // Cleared before the request, so counting for the next room starts at 0.
        currentAdsWatched = 0;
        self->OnCreateRoom(false);
    });
}

}  // namespace game
