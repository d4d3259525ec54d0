#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/social/FriendsAndParty/Party/PartyPlayerUI.h>
#include <engine/content/Asset.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <base/Json.h>

#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The party panel at the centre of the hub: the members in their slots with their menus, the
/// host's start of a match with the party's rules, the lobby choice of team matches, the
/// emotes the whole party sees, and the store button. Shows the party the party manager keeps
/// from the server and sends its commands through it. The first one created is `instance`.
class PartyUI : public engine::Component {
public:
    PartyUI();
    ~PartyUI() override;

    static inline thread_local engine::Ref<PartyUI> instance;

    /// The slots in display order; the local player always stands in the first.
    std::vector<engine::Ref<PartyPlayerUI>> playerObjectList;
    engine::Ref<PartyPlayerUI> myPlayerObject;
    engine::Ref<ui::Button> btnMultiplayerMode;
    engine::Ref<engine::SceneObject> multiplayerModeLock;
    /// Controls only the party host may use.
    std::vector<engine::Ref<ui::Selectable>> hostControlUIList;
    engine::Ref<AnimPopup> emotePopup;
    engine::Ref<engine::SceneObject> emoteContent;
    engine::Ref<engine::SceneObject> emotePrefab;
    engine::Ref<AnimPopup> controllerPopup;
    engine::Ref<ui::Toggle> controllerToggle;
    engine::Ref<AnimPopup> lobbyPopup;
    engine::Ref<engine::SceneObject> lobbyContent;
    engine::Ref<engine::SceneObject> lobbyItemPrefab;
    std::vector<engine::Ref<engine::SpriteAsset>> lobbyBtnBGs;
    bool isLobbySetup = false;

    /// Refreshes the online button, the mission and mode screens, the slots and the host's controls.
    virtual void UpdateUI();
    /// The start button (also pressed by the mission and mode screens and the hub's automatic start).
    virtual void OnStartGame();
    void PlayEmote(std::string emoteAnimName);
    /// A relayed emote: the sender's slot plays it.
    virtual void OnPlayEmote(std::string_view senderUserId, const base::Json& data);
    void OpenEmoteMenu();
    void CloseEmoteMenu();
    void ToggleAvatarMode();
    /// Opens the store's packs.
    void OnStoreClick();
    void SetupLobby();
    void OpenLobbyPopup();
    void CloseLobbyPopup();
    void OnSelectLobby(const base::Json& lobby);

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;

private:
    void SetupEmote();
    /// The party's rules for a start; false (with a toast) when they refuse it.
    [[nodiscard]] bool MayStart();
    void RequestGame();
};

}  // namespace game
