/*
 * Shows one news item in a popup and carries out its button. NewsManager calls SetupPopup, which
 * stores the item and the close action, then OpenPopup, which reports and animates. The close
 * operation and the button both end in ClosingPopup, which waits for the animation, hands the
 * close action to NewsManager and deactivates the object. The two variants extend the setup with
 * texts or a downloaded picture.
 */
#include <game/home/HomeScene/News/NewsPopup.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/home/HomeScene/LevelMenu/LevelSelectionPopup.h>
#include <game/home/HomeScene/Leaderboard/LeaderboardPopupTournament.h>
#include <game/home/HomeScene/MultiplayerModePopup.h>
#include <game/home/HomeScene/News/NewsManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/ServerManager/WebSeviceData.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/platform/App.h>

#include <algorithm>

namespace game {

namespace {

const base::Json& Extra(const base::Json& item) { return base::json::GetObject(item, "Extra"); }
const base::Json& ButtonOf(const base::Json& item) { return base::json::GetObject(Extra(item), "Button"); }

}  // namespace

int NewsTypeIndex(const base::Json& item) {
    const std::int64_t type = base::json::GetInt64(item, "Type", 0);
    // Clamped because the result indexes icon and popup lists: -1 becomes 0 and 7 becomes 2. A
    // missing type counts as 0.
    return static_cast<int>(std::clamp<std::int64_t>(type, 0, 2));
}

void NewsPopup::Serialize(engine::Archive& a) {
    a.Field("popup", popup);
    a.Field("buttonLbl", buttonLbl);
    a.Field("eventPrefix", eventPrefix);
    a.Method("OnButtonClick", &NewsPopup::OnButtonClick);
    a.Method("ClosePopup", &NewsPopup::ClosePopup);
}

void NewsPopup::OnCreate() {
    if (popup) popup->SetToClosePos();
    // Stays inactive until SetupPopup switches the object on for an item.
    Owner()->SetActive(false);
}

void NewsPopup::SetupPopup(const base::Json& item, std::function<void()> closeAction, const std::string& prefix) {
    eventPrefix = prefix;
    data = item;
    OnClosePopupAction = std::move(closeAction);
    if (buttonLbl) buttonLbl->SetText(base::json::GetText(ButtonOf(item), "Label"));
    Owner()->SetActive(true);
    // Placed at the closed position again, so Open starts its animation from there.
    if (popup) popup->SetToClosePos();
}

void NewsPopup::ReportShow() const {
    const auto type = EnumFromText<NewsType>(base::json::GetValueText(data, "Type")).value_or(NewsType::Normal);
    GameManager::ReportEvent(eventPrefix + "_" + std::string(EnumName(type)) + "_Show", "");
}

// With the prefix "NewPopup" and "StartGame" the event is "NewPopup_StartGame_Clicked".
void NewsPopup::ReportClick(std::string_view what) const { GameManager::ReportEvent(eventPrefix + "_" + std::string(what) + "_Clicked", ""); }

void NewsPopup::ShowCloseButton(const engine::Ref<engine::SceneObject>& closeBtn) const {
    // Without the flag the close button is hidden, leaving the item's own button as the way out.
    if (closeBtn) closeBtn->SetActive(base::json::GetBool(Extra(data), "IsShowCloseButton", false));
}

void NewsPopup::OpenPopup() {
    ReportShow();
    if (popup) popup->Open();
}

void NewsPopup::ClosePopup() { StartRoutine(ClosingPopup()); }

engine::Routine NewsPopup::ClosingPopup() {
    if (popup) popup->Close();
    // Waits for the closing animation, since deactivating the object earlier would cut it off.
    co_await engine::Seconds(popup ? popup->animTime : 0.0F);
    // The manager runs the close action: this object is about to deactivate itself.
    if (NewsManager::instance) NewsManager::instance->EmitCallBackWithDelay(std::move(OnClosePopupAction), 0.1F);
    // A moved-from function has no defined content, so it is emptied explicitly; otherwise a
    // second close could run the action again.
    OnClosePopupAction = nullptr;
    if (popup) popup->SetToClosePos();
    Owner()->SetActive(false);
}

void NewsPopup::OnButtonClick() {
    const base::Json& button = ButtonOf(data);
    // A missing or unknown button type simply closes the popup.
    const auto type = EnumFromText<NewsButtonType>(base::json::GetValueText(button, "Type")).value_or(NewsButtonType::Close);
    const base::Json& extra = base::json::GetObject(button, "Extra");
    switch (type) {
    case NewsButtonType::RedirectToUrl: {
        const std::string url = base::json::GetText(extra, "RedirectUrl");
        if (base::json::Has(extra, "RedirectUrl")) {
            // Dropping the close action keeps the usual follow-up from running on top of the page
            // being opened. Without a "RedirectUrl" the action stays and the button works as a
            // plain close.
            OnClosePopupAction = nullptr;
            engine::App::OpenUrl(url);
            ReportClick("RedirectToUrl");
        }
        break;
    }
    case NewsButtonType::RedirectToLeaderBoard:
        OnClosePopupAction = nullptr;
        if (LeaderboardPopupTournament::instance) LeaderboardPopupTournament::instance->ShowPopup();
        ReportClick("RedirectToLeaderBoard");
        break;
    case NewsButtonType::RedirectToShop:
        OnClosePopupAction = nullptr;
        ReportClick("RedirectToShop");
        break;
    case NewsButtonType::StartGame: {
        // No mode means nothing to start: the popup closes and its close action still runs.
        if (!base::json::Has(extra, "GameMode")) break;
        OnClosePopupAction = nullptr;
        ReportClick("StartGame");
        // An unknown mode text starts a death match. A known mode that has no branch below starts
        // nothing, yet its close action is already dropped.
        const auto mode = EnumFromText<GameMode>(base::json::GetValueText(extra, "GameMode")).value_or(GameMode::DeathMatch);
        if (mode == GameMode::MineralHuntMode) {
            if (MultiplayerModePopup::intance) MultiplayerModePopup::intance->OnPublicMineralHuntStart();
        } else if (mode == GameMode::DeathMatch) {
            if (MultiplayerModePopup::intance) MultiplayerModePopup::intance->OnPublicDeathMatchStart();
        } else if (mode == GameMode::StoryMode) {
            if (LevelSelectionPopup::instance) LevelSelectionPopup::instance->OnStartButton();
        }
        break;
    }
    case NewsButtonType::Close:
        break;
    }
    // Reached from each case above, so the popup closes whatever the button did.
    ClosePopup();
}

void NewsPopupNormal::Serialize(engine::Archive& a) {
    NewsPopup::Serialize(a);
    a.Field("titleLbl", titleLbl);
    a.Field("bodyLbl", bodyLbl);
    a.Field("closeBtn", closeBtn);
}

void NewsPopupNormal::SetupPopup(const base::Json& item, std::function<void()> closeAction, const std::string& prefix) {
    // The base setup goes first because ShowCloseButton reads the item stored by it.
    NewsPopup::SetupPopup(item, std::move(closeAction), prefix);
    if (titleLbl) titleLbl->SetText(base::json::GetText(item, "Title"));
    if (bodyLbl) bodyLbl->SetText(base::json::GetText(item, "Body"));
    ShowCloseButton(closeBtn);
}

void NewsPopupFullScreen::Serialize(engine::Archive& a) {
    NewsPopup::Serialize(a);
    a.Field("image", image);
    a.Field("closeBtn", closeBtn);
}

void NewsPopupFullScreen::SetupPopup(const base::Json& item, std::function<void()> closeAction, const std::string& prefix) {
    NewsPopup::SetupPopup(item, std::move(closeAction), prefix);
    ShowCloseButton(closeBtn);
    const std::string url = base::json::GetText(base::json::GetObject(item, "Extra"), "ImageUrl");
    if (url.empty()) return;
    const auto session = GeneralFunction::intance;
    // Each path below must switch this view off again: the early return here, or one of the two
    // download callbacks.
    if (session) session->SetSmallLoadingView(true, "Please wait...");
    // Hidden during the download, so the previous item's picture does not show under the new one.
    if (image) image->SetEnabled(false);
    const auto pictures = WebSeviceData::intance;
    if (!pictures || !image) {
        if (session) session->SetSmallLoadingView(false, "");
        return;
    }
    // Holds a reference for the callbacks, which run after this method has returned.
    const engine::Ref<NewsPopupFullScreen> self(this);
    pictures->downloadPic(
        image, url,
        [self] {
            if (GeneralFunction::intance) GeneralFunction::intance->SetSmallLoadingView(false, "");
            if (self && self->image) self->image->SetEnabled(true);
        },
        [self] {
            if (GeneralFunction::intance) GeneralFunction::intance->SetSmallLoadingView(false, "");
            if (!self) return;
            GameManager::ReportEvent(self->eventPrefix + "_FullScreen_FailedToLoad", "");
            // A failed picture closes the popup the normal way, so the close action still runs and
            // whatever waits for it continues.
            self->ClosePopup();
        });
}

}  // namespace game
