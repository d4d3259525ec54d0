/*
 * Asks the player for one to five stars and moves on by the answer. A star press stores the
 * rating, lights the stars and 0.75 seconds later swaps the star view for the store invitation at
 * five stars or the feedback form below that. The form is posted by a routine under the loading
 * view. `currentRating` picks the view and is written into the event names; 0 means no star has
 * been pressed since the last reset.
 */
#include <game/home/RateUsPopup.h>

#include <game/core/GameManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/ServerManager/ServerDetail.h>
#include <game/server/ServerManager/WebRequest.h>
#include <game/server/ServerManager/WebSeviceData.h>

#include <base/Text.h>
#include <engine/platform/App.h>
#include <engine/platform/Files.h>

namespace game {

namespace {

void Toast(std::string_view text) {
    if (GeneralFunction::intance) GeneralFunction::intance->ShowToast(text, 2.5f, true);
}

void Show(const engine::Ref<engine::SceneObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}

}  // namespace

void RateUsPopup::Serialize(engine::Archive& a) {
    a.Field("myPopup", myPopup);
    a.Field("starButtons", starButtons);
    a.Field("yellowStars", yellowStars);
    a.Field("starSelectionObj", starSelectionObj);
    a.Field("FiveStarObj", FiveStarObj);
    a.Field("feedbackObj", feedbackObj);
    a.Field("feedbackInput", feedbackInput);
    a.Method("ShowRateUsPopup", &RateUsPopup::ShowRateUsPopup);
    a.Method("CloseRateUsPopup", &RateUsPopup::CloseRateUsPopup);
    a.Method("OnClickRateNow", &RateUsPopup::OnClickRateNow);
    a.Method("OnRateUs", &RateUsPopup::OnRateUs);
    a.Method("OnSubmitFeedback", &RateUsPopup::OnSubmitFeedback);
}

void RateUsPopup::OnStart() {
    ResetStars();
    const engine::Ref<RateUsPopup> self(this);
    // The button at index i gives the rating i + 1. An empty slot is skipped but keeps its index,
    // so the buttons after it keep their ratings.
    for (std::size_t i = 0; i < starButtons.size(); ++i) {
        if (!starButtons[i]) continue;
        starButtons[i]->onClick.AddListener([self, i] {
            if (self) self->SetRating(static_cast<int>(i) + 1);
        });
    }
}

void RateUsPopup::ResetStars() {
    currentRating = 0;
    for (const auto& star : yellowStars) Show(star, false);
}

void RateUsPopup::UpdateStars() {
    // A rating of 3 lights indexes 0, 1 and 2 and turns the rest off, so a lower rating also
    // clears stars lit by an earlier press.
    for (std::size_t i = 0; i < yellowStars.size(); ++i) Show(yellowStars[i], static_cast<int>(i) < currentRating);
}

void RateUsPopup::ShowRateUsPopup() {
    Show(starSelectionObj, true);
    Show(FiveStarObj, false);
    Show(feedbackObj, false);
    if (feedbackInput) feedbackInput->SetText("");
    ResetStars();
    if (myPopup) myPopup->Open();
    GameManager::ReportEvent("Show_RateUs_Popup", "");
}

void RateUsPopup::CloseRateUsPopup() {
    if (myPopup) myPopup->Close();
}

void RateUsPopup::SetRating(int rating) {
    currentRating = rating;
    UpdateStars();
    GameManager::ReportEvent("RateUs_" + std::to_string(rating) + "_Star_Selected", "");
    // Not cancelled by a later press: each press moves on once, with the rating of that moment.
    Schedule("OnClickRateNow", 0.75, [this] { OnClickRateNow(); });
}

void RateUsPopup::OnClickRateNow() {
    // Still 0 when a bound control calls this before a star is pressed; the star view then stays
    // up.
    if (currentRating == 0) {
        Toast("Please give rating!");
        return;
    }
    const bool fiveStars = currentRating == 5;
    Show(starSelectionObj, false);
    Show(FiveStarObj, fiveStars);
    Show(feedbackObj, !fiveStars);
}

void RateUsPopup::OnRateUs() {
    CloseRateUsPopup();
    // Recorded before the store page opens, whatever the player does there. ShowAtGameOverWhenDue
    // never prompts again while this is set.
    GameManager::isRateUsGiven(true);
    GameManager::ReportEvent("Redirect_User_On_STORE_WITH_" + std::to_string(currentRating) + "_Star!", "");
    engine::App::OpenUrl(GameManager::storeURL());
}

void RateUsPopup::OnSubmitFeedback() {
    const std::string text = feedbackInput ? feedbackInput->Text() : std::string();
    // Trimming serves the test alone: a form of spaces is refused, but accepted text is sent as
    // typed.
    if (base::Trim(text).empty()) {
        Toast("Please Enter Your Feedback!");
        return;
    }
    GameManager::ReportEvent("Feedback_Submitted_With_" + std::to_string(currentRating) + "_Star!", text);
    StartRoutine(SendFeedback(text));
}

bool RateUsPopup::ShowAtGameOverWhenDue() {
    if (GameManager::isRateUsGiven() || GameManager::isRateUsShowAtGameOver()) return false;
    const base::Json& statistics = GameManager::StatisticsData;
    // Returns before the shown flag is set, so a later result screen can still prompt once the
    // statistics are there.
    if (!statistics.is_object()) return false;
    std::int64_t games = 0;
    // The limit is on the sum: 1, 0 and 2 games make 3 and pass, 2 games in one mode do not.
    for (const char* mode : {"0", "1", "3"}) games += base::json::GetInt64(base::json::GetObject(statistics, mode), "TotalGames");
    if (games <= 2) return false;
    GameManager::isRateUsShowAtGameOver(true);
    if (const engine::Ref<RateUsPopup> popup = Overlay()) popup->ShowRateUsPopup();
    return true;
}

engine::Ref<RateUsPopup> RateUsPopup::Overlay() {
    const engine::Ref<GeneralFunction> session = GeneralFunction::intance;
    return session && session->rateUsPopup ? session->rateUsPopup->Get<RateUsPopup>() : engine::Ref<RateUsPopup>();
}

std::string RateUsPopup::FeedbackEmail() {
    const engine::FileResult<std::string> text = engine::Files::ReadAllText(
        engine::App::ContentFolder() / "Resources" / std::string(ServerDetail::kBuildSettingsFile));
    // An unreadable settings file gives an empty string, and the feedback is still sent.
    return text ? base::json::GetText(base::json::Parse(text.value), "ratingFeedbackEmail") : std::string();
}

// The text comes by value because the routine runs on after the caller's string is gone. For the
// same reason the popup and the session are tested again after the waits.
engine::Routine RateUsPopup::SendFeedback(std::string text) {
    const engine::Ref<RateUsPopup> self(this);
    const engine::Ref<GeneralFunction> session = GeneralFunction::intance;
    if (session) session->SetLoadingView(true, "Loading...", "");
    co_await engine::Seconds(1);
    const base::Json body{{"UserId", GameManager::UserId()},
                          {"Name", GameManager::PlayerName()},
                          {"Email", FeedbackEmail()},
                          {"Description", text},
                          {"DeviceType", GameManager::DeviceType()},
                          {"DeviceId", GameManager::DeviceId()},
                          {"NotificationId", GameManager::NotificationToken()},
                          {"AppVersion", GameManager::AppVersion()},
                          {"LoginToken", GameManager::LoginToken()}};
    const engine::Ref<WebRequest> request = WebRequest::Create(APIName::ShareFeedbackURL, body, true);
    co_await request->Send();
    // Only a 200 reply closes the popup, so after a failure the typed text is still there to send
    // again.
    if (request->isHttpError()) {
        Toast(request->error());
    } else if (request->isNetworkError()) {
        Toast("No netwrok!");
    } else if (request->responseJson().StatusCode() == 200) {
        Toast("Thank you for your feedback!");
        if (self) self->CloseRateUsPopup();
    }
    // Reached from each branch above: the loading view raised at the start must come down however
    // the request ended.
    if (GeneralFunction::intance) GeneralFunction::intance->SetLoadingView(false, "", "");
}

}  // namespace game
