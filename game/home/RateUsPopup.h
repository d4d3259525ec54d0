#pragma once

#include <game/core/AnimPopup/AnimPopup.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>

#include <string>
#include <vector>

namespace game {

/// Asks for a rating of one to five stars: five lead to the store page, fewer to a feedback form
/// posted to the web service. One of the app-wide overlays (`GeneralFunction::rateUsPopup`).
class RateUsPopup final : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<AnimPopup> myPopup;
    /// Star 1 first.
    std::vector<engine::Ref<ui::Button>> starButtons;
    std::vector<engine::Ref<engine::SceneObject>> yellowStars;
    int currentRating = 0;
    engine::Ref<engine::SceneObject> starSelectionObj, FiveStarObj, feedbackObj;
    engine::Ref<ui::TextField> feedbackInput;

    /// Opens fresh: the stars, no rating, an empty form.
    void ShowRateUsPopup();
    void CloseRateUsPopup();
    void SetRating(int rating);
    /// From the stars to the store invitation (5) or the feedback form (1 to 4).
    void OnClickRateNow();
    void OnRateUs();
    void OnSubmitFeedback();
    /// The result screens' prompt: once per install, when no rating was given and the player has
    /// played more than two story, team death match and mineral hunt games. True when shown.
    static bool ShowAtGameOverWhenDue();
    /// The app-wide one (beside `GeneralFunction::rateUsPopup`'s popup); empty without it.
    [[nodiscard]] static engine::Ref<RateUsPopup> Overlay();
    /// The "Email" that marks rating feedback ("ratingFeedbackEmail" of the build settings).
    [[nodiscard]] static std::string FeedbackEmail();

protected:
    void OnStart() override;

private:
    void ResetStars();
    void UpdateStars();
    engine::Routine SendFeedback(std::string text);
};

}  // namespace game
