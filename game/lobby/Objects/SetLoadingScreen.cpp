/*
 * Copies one set of loading page contents into whichever lobby screen the scene has, then opens
 * that screen's page. The target is looked up again on each call, with UICoreLogic tried before
 * ExampleUI.
 */
#include <game/lobby/Objects/SetLoadingScreen.h>

#include <game/lobby/UI/Core/UICoreLogic.h>
#include <game/lobby/UI/Legacy/ExampleUI.h>

namespace game {

void SetLoadingScreen::Serialize(engine::Archive& a) {
    a.Field("LoadingImages", LoadingImages);
    a.Field("LoadingTitle", LoadingTitle);
    a.Field("LoadingDescriptions", LoadingDescriptions);
    a.Method("SetLoadingScreenItems", &SetLoadingScreen::SetLoadingScreenItems);
    a.Method("EnableLoadingScreen", &SetLoadingScreen::EnableLoadingScreen);
}

void SetLoadingScreen::SetLoadingScreenItems() {
    logic = engine::FindObjectOfType<UICoreLogic>(true);
    if (logic) {
        // An empty list leaves the controller's own pictures in place, and the tips below work the
        // same way. The title is overwritten even when empty.
        if (!LoadingImages.empty()) logic->loadingImages = LoadingImages;
        logic->loadingTitle = LoadingTitle;
        if (!LoadingDescriptions.empty()) logic->loadingDesc = LoadingDescriptions;
        return;
    }
    ui = engine::FindObjectOfType<ExampleUI>(true);
    if (!ui) return;
    if (!LoadingImages.empty()) ui->SetLoadingImages(LoadingImages);
    ui->SetLoadingTitleText(LoadingTitle);
    ui->ResetLoadingBar();
    if (!LoadingDescriptions.empty()) ui->SetLoadingDescriptionText(LoadingDescriptions);
}

// Contents go in before the page opens. The logic reference was refreshed by that call, so testing
// it first picks the screen that was just filled.
void SetLoadingScreen::EnableLoadingScreen() {
    SetLoadingScreenItems();
    if (logic) {
        logic->EnableLoadingPage(true);
    } else if (ui) {
        ui->EnableLoadingPage(true);
    }
}

}  // namespace game
