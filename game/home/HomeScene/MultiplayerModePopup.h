#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/home/HomeScene/MapSelectItem.h>
#include <engine/content/Asset.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <game/core/GameManager.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <cstdint>
#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The hub's online screen: the online mode and its map (with each map's content download),
/// the quick starts of team death match and mineral hunt, the change-map popup and the one-time
/// unlock of the mineral hunt. A start stores the choice, sends it to the party on the server
/// and, once the server answered, presses the party's start. `intance` is the first one started.
class MultiplayerModePopup : public engine::Component {
public:
    MultiplayerModePopup();
    ~MultiplayerModePopup() override;

    static inline thread_local engine::Ref<MultiplayerModePopup> intance;

    engine::Ref<AnimPopup> mapSelectionPopup;
    engine::Ref<ui::Label> MSP_titleLbl;
    engine::Ref<engine::SceneObject> MSP_content;
    engine::Ref<engine::SceneObject> mapSelectItem;
    engine::Ref<engine::SceneObject> MSP_PrivatRoom;
    engine::Ref<engine::SceneObject> MSP_ComingSoon;
    engine::Ref<AnimPopup> modeSelectionPopup;
    engine::Ref<ui::Toggle> deathMatchToggle;
    engine::Ref<ui::Toggle> survivalModeToggle;
    engine::Ref<engine::SceneObject> mapChangePanel;
    engine::Ref<ui::Label> mapNameLbl;
    engine::Ref<AnimPopup> mapChangePopup;
    engine::Ref<engine::SceneObject> MCP_content;
    engine::Ref<engine::SceneObject> MCP_mapSelectItem;
    engine::Ref<AnimPopup> mineralHuntHelpPopup;
    engine::Ref<engine::SceneObject> mineralHuntLockedObj;
    engine::Ref<engine::SceneObject> mineralHuntUnlock;
    engine::Ref<engine::SceneObject> raycastBlocker;
    engine::Ref<ui::Button> mineralHuntBtn;
    engine::Ref<engine::AudioClipAsset> unlockClip;

    std::vector<engine::Ref<MapSelectItem>> mapItems;
    GameMode currentGameMode = GameMode::DeathMatch;
    std::int64_t currentMapIndex = 0;

    void OpenMultiplayerModePopup();
    void CloseMultiplayerModePopup();
    /// The map list's start button ("OnStart" in content; the engine's start hook has the name).
    void OnStartButton();
    /// Quick starts on the stored map.
    void OnPublicDeathMatchStart();
    void OnPublicMineralHuntStart();
    void OpenMapChangePoupup();
    void CloseMapChangePopup();
    void ShowMineralHuntHelpPopup();
    void UpdateUI();

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    void OnNextModeSelection();
    /// Entries of the catalogue's maps under `content` from `prototype`; `quickMatchOnly` hides
    /// the maps quick matches may not use.
    void SetupMapList(const engine::Ref<engine::SceneObject>& content, const engine::Ref<engine::SceneObject>& prototype,
                      bool quickMatchOnly);
    void SendAndStart();
};

}  // namespace game
