/*
 * Fills a text news item's labels from its "Title" and "Body" once the base class has been set up.
 */
#include <game/home/HomeScene/News/NewsPopupNormal.h>

#include <engine/content/Archive.h>

#include <utility>

namespace game {

void NewsPopupNormal::Serialize(engine::Archive& a) {
    NewsPopup::Serialize(a);
    a.Field("titleLbl", titleLbl);
    a.Field("bodyLbl", bodyLbl);
    a.Field("closeBtn", closeBtn);
}

void NewsPopupNormal::SetupPopup(const base::Json& item, std::function<void()> closeAction, const std::string& prefix) {
    NewsPopup::SetupPopup(item, std::move(closeAction), prefix);
    if (titleLbl) titleLbl->SetText(base::json::GetText(item, "Title"));
    if (bodyLbl) bodyLbl->SetText(base::json::GetText(item, "Body"));
    // Comes after the base setup: it is handed no item, so it depends on the one the popup holds.
    ShowCloseButton(closeBtn);
}

}  // namespace game
