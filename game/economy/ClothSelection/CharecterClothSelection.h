/*
 * Declares the state and handlers of a dressing session: the chosen agent as a shared
 * DBPlayerInfo, five clothing ids as plain strings, the last item picked, and the widgets and
 * tiles that show them. The five slots are described by one type, Slot, whose member pointers tie
 * an AssetType to an id string here, a string of DBPlayerInfo and a list of GameData. The public
 * tab handlers are per slot, while the private OnTabSelect takes the slot as a value.
 */
#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/ChangebleValue.h>
#include <game/core/LevelScript/ClothInfo.h>
#include <game/core/LevelScript/DBPlayerInfo.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/ClothSelection/ClothSelectionItem.h>
#include <game/economy/ClothSelection/ClothSelectionPlayerItem.h>

#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/render/Color.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Archive;
}

namespace game {

/// The hub's agents screen: the agent and its five clothing slots are chosen on the party
/// slot's own character, tried on, bought with coins or unlocked by rewarded ads; closing the
/// screen keeps the usable choice and uploads the look.
class CharecterClothSelection final : public engine::Component {
public:
    // Thread-local, so a value set on one thread is not seen on another; there the Ref is still
    // the empty one it started as.
    static inline thread_local engine::Ref<CharecterClothSelection> intance;

    engine::Ref<AnimPopup> popup;
    engine::Ref<ui::ToggleGroup> playerContent;
    engine::Ref<ClothSelectionPlayerItem> playerItem;
    engine::Ref<ui::Button> playerBuyBtn, playerAdsBuyBtn;
    engine::Ref<ui::Label> playerAdsBuyAdsCountLbl, playerAdsBuyIntervalLbl, playerBuyBtnLbl;
    engine::Ref<engine::SoundSource> tagLineAudioSource;
    engine::Ref<engine::SceneObject> clothLockPanel;
    engine::Ref<ui::ToggleGroup> tabGroup;
    engine::Ref<ui::Toggle> headTab, suitTab, shirtTab, pantTab, glovesTab;
    engine::Ref<ui::Label> titleLbl;
    engine::Color iconNormalColor{1, 1, 1, 1};
    // In 8-bit steps this is 255, 235, 4, a yellow: 235 / 255 = 0.9216 and 4 / 255 = 0.0157.
    engine::Color iconSelectedColor{1, 0.92156863F, 0.015686275F, 1};
    std::vector<engine::Ref<engine::SpriteAsset>> bgSprites;
    engine::Ref<ui::ScrollView> itemScroll;
    engine::Ref<ClothSelectionItem> clothSelectionItem;
    engine::Ref<ui::Button> clothBuyBtn;
    engine::Ref<ui::Label> clothBuyBtnLbl;
    engine::Ref<ui::Button> clothAdsBuyBtn;
    engine::Ref<ui::Label> clothAdsBuyAdsCountLbl, clothAdsBuyIntervalLbl;
    engine::Ref<engine::SceneObject> cameraObject;

    std::vector<engine::Ref<ClothSelectionItem>> clothOptions;
    // ClothManager::UpdateClothData takes five such ids in this same order, and there an empty
    // string means that nothing is worn in the slot.
    std::string currentHeadGearId, currentSuitId, currentShirtId, currentPantId, currentGloveId;
    std::shared_ptr<DBPlayerInfo> currentPlayer;
    std::vector<engine::Ref<ClothSelectionPlayerItem>> playerOptions;
    std::string lastSelectedItemId;

    // Returns a copy, and an empty string while no agent is chosen, so callers need no null check
    // of their own.
    [[nodiscard]] std::string currentPlayerId() const { return currentPlayer ? currentPlayer->AssetId : std::string(); }
    void currentPlayerId(std::string_view id);
    [[nodiscard]] std::shared_ptr<AssetItemInfo> lastSelectedItem() const;

    void OpenPopup();
    void ClosePopup();
    void OnPlayerBuyBtn();
    void OnPlayerBuyByAds();
    void OnClothBuyBtn();
    void OnClothBuyByAds();
    void OnHeadTabSelect(bool on);
    void OnSuitTabSelect(bool on);
    void OnShirtTabSelect(bool on);
    void OnPantTabSelect(bool on);
    void OnGlovesTabSelect(bool on);
    void PlayPlayerTagLine(const std::string& clipPath);
    void OnPlayerOptionSelect(const std::string& agentId);
    void OnClothOptionSelect(AssetType slot, const std::string& assetId);
    void UpdateUIAndModel();
    void UpdateUIAndModelDelay();
    void UpdateUI();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    // The pointers to members hold no object; they are applied at the time of use, as in
    // this->*slot.current or agent.*slot.fallback, so one row serves whichever agent is current.
    // The title is not owned and must point at text that outlives the row.
    struct Slot {
        AssetType type;
        std::string CharecterClothSelection::*current;
        std::string DBPlayerInfo::*fallback;
        std::vector<std::shared_ptr<ClothInfo>> GameData::*list;
        const char* title;
    };
    static const Slot& SlotOf(AssetType type);
    [[nodiscard]] engine::Ref<ui::Toggle> TabOf(AssetType type) const;
    void OnTabSelect(AssetType type, bool on);
    void RebuildClothList(const Slot& slot);
    void BuildPlayerTiles();
    void RefreshTiles();
    void RerunActiveTab();
    /// The handler of the tab that is on, run again as switched on.
    [[nodiscard]] AssetType ActiveSlot() const;
    void GrantDefaultClothes(const std::shared_ptr<DBPlayerInfo>& agent);
    void OnRewardAdsWaitingTimeChange(std::int32_t seconds);

    ChangeHandler<std::int32_t> adsWaiting_;
};

}  // namespace game
