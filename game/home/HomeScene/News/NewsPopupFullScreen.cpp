/*
 * Shows a news item whose content is one downloaded picture. Setup passes the item to the base
 * class, then hides the image and raises a small loading view until one of the two download
 * callbacks runs: success shows the image, failure reports an event and closes the popup. An item
 * without an "ImageUrl" starts no download.
 */
#include <game/home/HomeScene/News/NewsPopupFullScreen.h>

#include <game/core/GameManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/ServerManager/WebSeviceData.h>

#include <engine/content/Archive.h>

#include <utility>

namespace game {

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
    if (session) session->SetSmallLoadingView(true, "Please wait...");
    if (image) image->SetEnabled(false);
    const auto pictures = WebSeviceData::intance;
    if (!pictures || !image) {
        if (session) session->SetSmallLoadingView(false, "");
        return;
    }
    // Both callbacks take the loading view down before testing this Ref, so the view goes away
    // even if the popup no longer exists by then.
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
            self->ClosePopup();
        });
}

}  // namespace game
