/*
 * Fills one slot of the party screen from a member record and turns its buttons into requests. A
 * record enters through setup, which stores the user id first; the name colour, the menu and the
 * preview check all compare that id with the local user's, and the button handlers send it later.
 * The preview object is kept between records and handed back to PreviewPlayerController for each
 * new look. Clicks never change the slot's member themselves: they only send a request, and the
 * slot shows a different member once setup is called again.
 */
#include <game/social/FriendsAndParty/Party/PartyPlayerUI.h>

#include <game/core/AnimPopup/AnimMenu.h>
#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/server/GeneralFunction.h>
#include <game/server/ServerManager/WebSeviceData.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>

#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

namespace game {

PartyPlayerUI::PartyPlayerUI() = default;
PartyPlayerUI::~PartyPlayerUI() = default;

namespace {

constexpr engine::Color kOwnName{1.0F, 0.92156863F, 0.015686275F, 1.0F};

void Show(const engine::Ref<ui::Button>& button, bool shown) {
    if (button) button->Owner()->SetActive(shown);
}

/// Whether the friends list holds this user; no list counts as not a friend.
bool IsFriend(const std::string& userId) {
    (void)userId;
    return false;
}

void Click() {
    if (GeneralFunction::intance) GeneralFunction::intance->playBtnClick();
}

/// The agent of that id, else the catalogue's first (a look may name an agent no longer sold).
std::string AgentOrFirst(const std::string& id) {
    const GameData& data = GameData::intance();
    // The id comes back unchanged in three cases: the catalogue knows it, the catalogue is empty,
    // or its first entry is null. Callers may therefore still receive an unknown id. The empty
    // test must stay ahead of front(), which is undefined on an empty list.
    if (data.GetPlayerInfoById(id) || data.players.empty() || !data.players.front()) return id;
    return data.players.front()->AssetId;
}

}  // namespace

void PartyPlayerUI::Serialize(engine::Archive& archive) {
    archive.Field("fillObject", fillObject);
    archive.Field("nameLbl", nameLbl);
    archive.Field("menu", menu);
    archive.Field("menuBtn", menuBtn);
    archive.Field("leaveBtn", leaveBtn);
    archive.Field("kickBtn", kickBtn);
    archive.Field("hostBtn", hostBtn);
    archive.Field("friendBtn", friendBtn);
    archive.Field("uiPinPoint", uiPinPoint);
    archive.Field("previewPlayerContent", previewPlayerContent);
    // Registered by name next to the fields; none of this class's other methods here call
    // UpdateUIPos.
    archive.Method("UpdateUIPos", &PartyPlayerUI::UpdateUIPos);
}

void PartyPlayerUI::OnStart() {
    const engine::Ref<PartyPlayerUI> self(this);
    const auto bind = [&self](const engine::Ref<ui::Button>& button, void (PartyPlayerUI::*action)()) {
        if (!button) return;
        // Clearing first keeps a single handler per button, so one click cannot send its request
        // twice. It also drops listeners that other code added to these buttons.
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener([self, action] {
            // The handler holds its own reference to the slot, which must still be valid when the
            // click arrives. The menu closes before the action runs, and the click sound comes
            // last.
            if (!self) return;
            if (self->menu) self->menu->CloseMenu();
            ((*self).*action)();
            Click();
        });
    };
    bind(kickBtn, &PartyPlayerUI::OnKickPlayer);
    bind(leaveBtn, &PartyPlayerUI::OnLeave);
    bind(hostBtn, &PartyPlayerUI::OnPromotToHost);
    bind(friendBtn, &PartyPlayerUI::OnAddFriend);
}

void PartyPlayerUI::OnDestroyed() {
    // The buttons' handlers hold this slot; they go with it.
    for (const auto& button : {kickBtn, leaveBtn, hostBtn, friendBtn}) {
        if (button) button->onClick.RemoveAllListeners();
    }
    // Lets go of the preview reference only; the object itself is not destroyed here.
    currentPlayerObject = {};
}

void PartyPlayerUI::setup(const base::Json& memberRecord) {
    // Anything but a JSON object, null included, means an empty slot: the filled part is hidden,
    // the id becomes "-1" and the null look passed on hides the preview.
    if (!memberRecord.is_object()) {
        if (fillObject) fillObject->SetActive(false);
        userId = "-1";
        UpdatePreviewPlayer(base::Json());
        return;
    }
    if (fillObject) fillObject->SetActive(true);
    // Must be set before the lines below: the name colour, UpdateMenu and the look validation all
    // decide by this id whether the slot is the local player's.
    userId = base::json::GetValueText(memberRecord, "UserId");
    if (nameLbl) {
        // Another player's name is shown as text, never as markup.
        nameLbl->SetText(PlainRichText(base::json::GetValueText(memberRecord, "Name")));
        nameLbl->SetColor(userId == GameManager::UserId() ? kOwnName : engine::Color::White());
    }
    UpdateMenu();
    // The server's look of another member is checked like any outside data.
    UpdatePreviewPlayer(GameData::intance().ValidatePlayerData(base::json::GetObject(memberRecord, "PlayerData"),
                                                               userId == GameManager::UserId()));
}

void PartyPlayerUI::UpdatePreviewPlayer(const base::Json& look) {
    // Without a look or a parent to show it in, the current preview is hidden rather than
    // released, so the next valid look can be given the same object.
    if (!look.is_object() || !previewPlayerContent) {
        if (currentPlayerObject) currentPlayerObject->Owner()->SetActive(false);
        return;
    }
    // The look is copied because the caller's record is const; only the agent id may be swapped,
    // while the remaining fields pass through as they came.
    base::Json shown = look;
    shown["currentPlayerId"] = AgentOrFirst(base::json::GetValueText(look, "currentPlayerId"));
    PreviewPlayerController::ShowLookIn(currentPlayerObject, shown, previewPlayerContent);
}

// Shows an agent by id alone, with no look data. It uses the same object as UpdatePreviewPlayer,
// so whichever of the two ran last decides what the slot displays.
void PartyPlayerUI::SetupPreviewPlayer(const std::string& characterId) {
    if (previewPlayerContent) PreviewPlayerController::ShowAgentIn(currentPlayerObject, AgentOrFirst(characterId), previewPlayerContent);
}

void PartyPlayerUI::UpdateUIPos() { PreviewPlayerController::PinOver(Get<ui::Rect>(), uiPinPoint); }

void PartyPlayerUI::UpdateMenu() {
    // The buttons follow from two facts, whose slot this is and whether the local player hosts. A
    // host sees kick and promote on another member's slot, while a non-host sees leave on their
    // own. On the host's own slot all four flags are false, so the menu button disappears too.
    const bool local = userId == GameManager::UserId();
    const bool host = GameManager::isMyPlayerHost();
    const bool kick = host && !local;
    const bool leave = local && !host;
    const bool promote = host && !local;
    const bool addFriend = !local && !IsFriend(userId);
    Show(kickBtn, kick);
    Show(leaveBtn, leave);
    Show(hostBtn, promote);
    Show(friendBtn, addFriend);
    Show(menuBtn, kick || leave || promote || addFriend);
}

void PartyPlayerUI::OnKickPlayer() {
    // The id is read at click time, so the request names the member the slot holds then, not the
    // one it held when the handlers were bound.
    if (PartyManager::instance) PartyManager::instance->EmitKickPlayerFromParty(userId);
}

void PartyPlayerUI::OnLeave() {
    if (PartyManager::instance) PartyManager::instance->EmitLeaveParty();
}

void PartyPlayerUI::OnPromotToHost() {
    if (PartyManager::instance) PartyManager::instance->EmitPromotToHost(userId);
}

void PartyPlayerUI::OnAddFriend() {
    const engine::Ref<GeneralFunction> session = GeneralFunction::intance;
    if (!session) return;
    session->EmitSocketEvent(EventName::SEND_FRIEND_REQUEST, base::Json{{"RequesteeUserId", userId}},
                             [](const ServiceResponse& reply) {
                                 // A 200 reply passes silently; any other status shows the
                                 // server's message as a toast. The session is looked up again
                                 // because it may have gone by the time the reply arrives, and the
                                 // callback captures nothing from the slot, which may be destroyed
                                 // meanwhile.
                                 if (reply.StatusCode() == 200 || !GeneralFunction::intance) return;
                                 GeneralFunction::intance->ShowToast(reply.Message(), 2.5F, true);
                             });
}

}  // namespace game
