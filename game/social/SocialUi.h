#pragma once

// Small helpers the social screens share: show or hide a widget's object, set a label, the
// toast and click of the session overlays, a row made from its template.
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <base/Json.h>

#include <functional>
#include <string>
#include <type_traits>
#include <string_view>

namespace ui {
class Label;
}  // namespace ui

namespace game {
class ProfileImagePanel;
class ServiceResponse;
}  // namespace game

namespace game::social {

/// Shows or hides the object a component sits on; nothing for an empty reference.
template <typename T>
void Show(const engine::Ref<T>& widget, bool visible) {
    if (!widget) return;
    if constexpr (std::is_same_v<T, engine::SceneObject>) {
        widget->SetActive(visible);
    } else if (const auto owner = widget->Owner()) {
        owner->SetActive(visible);
    }
}

/// Whether the object a component sits on is active in the hierarchy.
template <typename T>
[[nodiscard]] bool Shown(const engine::Ref<T>& widget) {
    if (!widget) return false;
    if constexpr (std::is_same_v<T, engine::SceneObject>) {
        return widget->IsActiveInHierarchy();
    } else {
        const auto owner = widget->Owner();
        return owner && owner->IsActiveInHierarchy();
    }
}

void SetText(const engine::Ref<ui::Label>& label, std::string text);
/// Fills a row that shows a player: its object takes the player's "UserId" as its name, the
/// label the "Name" (as typed, never as markup), the avatar the look's fields. The user id.
std::string ShowPlayer(engine::Component& row, const engine::Ref<ui::Label>& name, const engine::Ref<ProfileImagePanel>& avatar,
                       const base::Json& player, const base::Json& look);
/// The session's toast of 2.5 s with its sound; logged when there is no session.
void Toast(std::string_view text);
/// The session's button click.
void Click();
/// A request through the session; a failure reply ("StatusCode" 0) when there is none.
void Emit(std::string_view eventName, const base::Json& payload, std::function<void(const ServiceResponse&)> reply = nullptr);

/// A row: a copy of `prefab` under `parent`, or (without a template) a bare object with the row
/// component, so the lists work from data alone.
template <typename T>
engine::Ref<T> MakeRow(const engine::Ref<engine::SceneObject>& prefab, const engine::Ref<engine::SceneObject>& parent) {
    engine::Ref<engine::SceneObject> object;
    if (prefab) object = parent ? engine::Clone(prefab, parent) : engine::Clone(prefab);
    if (!object) object = parent ? engine::SceneObject::Create("Row", parent) : engine::SceneObject::Create("Row");
    object->SetActive(true);
    engine::Ref<T> row = object->Get<T>();
    if (!row) row = object->AddComponent<T>();
    return row;
}

}  // namespace game::social
