// The rating popup of the app-wide overlays: stars, the move on 0.75 s after each press (never
// cancelled), the store invitation for five stars, the feedback form for fewer, and the prompt
// the result screens offer once.
#include "../../tests/TestClient.h"

#include <game/core/GameManager.h>
#include <game/home/RateUsPopup.h>

#include <base/Log.h>
#include <engine/content/Builtin.h>
#include <engine/core/SceneObject.h>

#include <gtest/gtest.h>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

/// The shipped popup, taken out of the overlays' template.
Ref<RateUsPopup> ShippedPopup() {
    const Ref<SceneObject> overlays = engine::Builtin::Load<SceneObject>("UI/GeneralFunction");
    if (!overlays) return {};
    for (const auto& child : overlays->GetTransform().Children()) {
        if (child->Name() != "RateUsPopup") continue;
        const Ref<SceneObject> copy = engine::Clone(child);
        copy->SetActive(true);
        return copy->Get<RateUsPopup>();
    }
    return {};
}

int StarsShown(const RateUsPopup& popup) {
    int shown = 0;
    for (const auto& star : popup.yellowStars) shown += star->IsActiveSelf() ? 1 : 0;
    return shown;
}

TEST(RateUsPopup, StarsLeadToTheStoreOrTheFeedbackForm) {
    RunGameClient([](engine::Client& client) {
        const Ref<RateUsPopup> popup = ShippedPopup();
        ASSERT_TRUE(popup);
        client.Advance(0.02);
        ASSERT_EQ(popup->starButtons.size(), 5u);
        popup->ShowRateUsPopup();
        EXPECT_TRUE(popup->starSelectionObj->IsActiveSelf());

        // Star 4: four stars, its event, and 0.75 s later the feedback form.
        base::LogCapture log;
        popup->starButtons[3]->onClick.Raise();
        EXPECT_EQ(StarsShown(*popup), 4);
        EXPECT_TRUE(log.Contains("ReportEvent: RateUs_4_Star_Selected"));
        Play(client, 0.5);
        EXPECT_TRUE(popup->starSelectionObj->IsActiveSelf()) << "not before 0.75 s";
        Play(client, 0.5);
        EXPECT_TRUE(popup->feedbackObj->IsActiveSelf());
        EXPECT_FALSE(popup->FiveStarObj->IsActiveSelf());
        EXPECT_FALSE(popup->starSelectionObj->IsActiveSelf());
        // An empty (or blank) form sends nothing.
        popup->feedbackInput->SetText("   ");
        popup->OnSubmitFeedback();
        EXPECT_FALSE(log.Contains("Feedback_Submitted_With_"));

        // Reopened: no stars; star 3 then star 5 within 0.75 s both end on the store invitation.
        popup->ShowRateUsPopup();
        EXPECT_EQ(StarsShown(*popup), 0);
        EXPECT_EQ(popup->currentRating, 0);
        EXPECT_EQ(popup->feedbackInput->Text(), "");
        popup->SetRating(3);
        Play(client, 0.3);
        popup->SetRating(5);
        Play(client, 0.55);
        EXPECT_TRUE(popup->FiveStarObj->IsActiveSelf()) << "the first move already sees five stars";
        Play(client, 0.5);
        EXPECT_TRUE(popup->FiveStarObj->IsActiveSelf());
        EXPECT_FALSE(popup->feedbackObj->IsActiveSelf());

        // No rating when it moves on: the panels stay.
        popup->ShowRateUsPopup();
        popup->OnClickRateNow();
        EXPECT_TRUE(popup->starSelectionObj->IsActiveSelf());

        GameManager::isRateUsGiven(false);
        popup->currentRating = 5;
        popup->OnRateUs();
        EXPECT_TRUE(GameManager::isRateUsGiven()) << "only the store redirect marks the rating given";
        EXPECT_TRUE(log.Contains("ReportEvent: Redirect_User_On_STORE_WITH_5_Star!"));
    });
}

TEST(RateUsPopup, TheGameOverPromptNeedsThreeCountedGamesAndShowsOnce) {
    struct Case {
        const char* what;
        base::Json statistics;
        bool given;
        bool shown;
    };
    const base::Json three{{"0", {{"TotalGames", 1}}}, {"1", {{"TotalGames", 1}}}, {"3", {{"TotalGames", 1}}}};
    const base::Json survivalOnly{{"0", {{"TotalGames", 1}}}, {"1", {{"TotalGames", 1}}}, {"2", {{"TotalGames", 9}}}};
    const Case cases[] = {
        {"three story, team and mineral games", three, false, true},
        {"survival games do not count", survivalOnly, false, false},
        {"a rating already given", three, true, false},
        {"no statistics", base::Json(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunGameClient([&](engine::Client&) {
            GameManager::StatisticsData = c.statistics;
            GameManager::isRateUsGiven(c.given);
            GameManager::isRateUsShowAtGameOver(false);
            EXPECT_EQ(RateUsPopup::ShowAtGameOverWhenDue(), c.shown);
            EXPECT_EQ(GameManager::isRateUsShowAtGameOver(), c.shown);
            if (c.shown) {
                EXPECT_FALSE(RateUsPopup::ShowAtGameOverWhenDue()) << "never again once offered";
            }
        });
    }
}

}  // namespace
}  // namespace game::test
