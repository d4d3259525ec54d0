/*
 * Turns a popup into a menu that sorts above the rest of the interface and closes on a tap
 * elsewhere. OnStart subscribes to the popup's events, so OpenMenu and CloseMenu only ask the
 * popup to move, and the lifting and lowering follow from onOpen and onClose. A tap on the blocker
 * takes the same path: CloseMenu, the popup's closing, then CloseMenuOnly, which removes the
 * blocker.
 */
#include <game/core/AnimPopup/AnimMenu.h>

#include <base/Log.h>
#include <engine/core/Transform.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <vector>

namespace game {

void AnimMenu::OpenMenu() {
    if (popup) popup->Open();
}

void AnimMenu::CloseMenu() {
    if (popup) popup->Close();
}

void AnimMenu::OpenMenuOnly() {
    if (!popup) {
        base::Log::Info("game.popup", "Popup null");
        return;
    }
    const engine::Ref<engine::SceneObject> menuObject = popup->Owner();
    if (!menuObject) return;
    // The canvases from the menu up, nearest first; the reference is the first root among them.
    std::vector<engine::Ref<ui::Canvas>> canvases;
    // Starts at the menu itself, so its own canvas counts. For a menu below a nested canvas inside
    // a root canvas the list is nested, root, and the root becomes the reference.
    for (engine::Ref<engine::SceneObject> at = menuObject; at; at = at->GetTransform().Parent()) {
        if (const engine::Ref<ui::Canvas> canvas = at->Get<ui::Canvas>()) canvases.push_back(canvas);
    }
    // With no canvas at or above the menu there is nothing to sort against, so it stays open
    // without lift or blocker.
    if (canvases.empty()) return;
    // Outermost canvas, kept when none in the list is a root.
    engine::Ref<ui::Canvas> reference = canvases.back();
    for (const engine::Ref<ui::Canvas>& canvas : canvases) {
        if (canvas->IsRootCanvas()) {
            reference = canvas;
            break;
        }
    }
    // Read before the lift, since the menu's own canvas may be the reference.
    const std::string layer = reference->SortingLayerName();
    const engine::Ref<engine::SceneObject> referenceObject = reference->Owner();

    const engine::Ref<ui::Canvas> lifted = GetOrAddComponent<ui::Canvas>(menuObject);
    lifted->SetOverrideSorting(true);
    lifted->SetSortingLayerName(layer);
    lifted->SetSortingOrder(kMenuSortingOrder);
    (void)GetOrAddComponent<ui::HitTester>(menuObject);

    if (!blocker) blocker = engine::SceneObject::Create("Blocker");
    const engine::Ref<ui::Rect> rect = GetOrAddComponent<ui::Rect>(blocker);
    blocker->GetTransform().SetParent(referenceObject, false);
    // Anchors at opposite corners and no extra size stretch the blocker over the whole reference
    // canvas.
    rect->SetAnchorMin({0.0F, 0.0F});
    rect->SetAnchorMax({1.0F, 1.0F});
    rect->SetSizeDelta({0.0F, 0.0F});
    const engine::Ref<ui::Canvas> under = GetOrAddComponent<ui::Canvas>(blocker);
    under->SetOverrideSorting(true);
    // Sorting orders compare only within one layer, so the blocker takes the menu's layer; 29999
    // then falls just below 30000.
    under->SetSortingLayerName(lifted->SortingLayerName());
    under->SetSortingOrder(kBlockerSortingOrder);
    (void)GetOrAddComponent<ui::HitTester>(blocker);
    GetOrAddComponent<ui::Image>(blocker)->SetColor(engine::Color::Clear());
    const engine::Ref<ui::Button> button = blocker->AddComponent<ui::Button>();
    button->onClick.AddListener(engine::Ref<AnimMenu>(this), &AnimMenu::CloseMenu);
}

void AnimMenu::CloseMenuOnly() {
    if (!popup) {
        base::Log::Info("game.popup", "Popup null");
        return;
    }
    if (const engine::Ref<engine::SceneObject> menuObject = popup->Owner()) {
        // The canvas stays on the menu, and the next opening finds it again through
        // GetOrAddComponent.
        if (const engine::Ref<ui::Canvas> canvas = menuObject->Get<ui::Canvas>()) canvas->SetOverrideSorting(false);
    }
    if (blocker) engine::DestroyNow(blocker);
    // Cleared so that the next opening creates a new blocker.
    blocker = {};
}

void AnimMenu::OnStart() {
    // A popup set in content wins over the search.
    if (!popup) popup = FindInChildren<AnimPopup>(true);
    if (!popup) {
        base::Log::Error("game.popup", "a menu without a popup: " + std::string(Name()));
        return;
    }
    popup->onOpen.AddListener(engine::Ref<AnimMenu>(this), &AnimMenu::OpenMenuOnly);
    popup->onClose.AddListener(engine::Ref<AnimMenu>(this), &AnimMenu::CloseMenuOnly);
}

void AnimMenu::OnDestroyed() {
    if (!popup.IsNull()) {  // also when the popup's object is gone: its events still hold us
        // Must name the same object and method pairs that OnStart added.
        popup->onOpen.RemoveListener(engine::Ref<AnimMenu>(this), &AnimMenu::OpenMenuOnly);
        popup->onClose.RemoveListener(engine::Ref<AnimMenu>(this), &AnimMenu::CloseMenuOnly);
    }
    if (blocker) engine::DestroyNow(blocker);
    blocker = {};
    popup = {};
}

void AnimMenu::Serialize(engine::Archive& archive) {
    archive.Field("popup", popup);
    archive.Field("blocker", blocker);
    archive.Method("OpenMenu", &AnimMenu::OpenMenu);
    archive.Method("CloseMenu", &AnimMenu::CloseMenu);
    archive.Method("OpenMenuOnly", &AnimMenu::OpenMenuOnly);
    archive.Method("CloseMenuOnly", &AnimMenu::CloseMenuOnly);
}

}  // namespace game
