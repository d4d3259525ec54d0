#pragma once

#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/anim/Tween.h>

#include <glm/vec3.hpp>

namespace game {

enum class AnimMovePosType { Anchored_UI = 0, WorldPos = 1, LocalPos = 2 };

/// The position a move type names on `object`: local, world, or the anchored position (with
/// depth) of its UI rectangle (the world position without one).
[[nodiscard]] glm::vec3 GetMovePosition(const engine::Ref<engine::SceneObject>& object, AnimMovePosType type);
void SetMovePosition(const engine::Ref<engine::SceneObject>& object, AnimMovePosType type, glm::vec3 position);
/// A move of that position to `to` over `seconds`, owned by the object.
[[nodiscard]] engine::TweenSpec MoveTween(const engine::Ref<engine::SceneObject>& object, AnimMovePosType type,
                                          glm::vec3 to, float seconds);

}  // namespace game

#include <engine/content/Archive.h>

template <>
struct engine::EnumNames<game::AnimMovePosType> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry entries[] = {{0, "Anchored_UI"}, {1, "WorldPos"}, {2, "LocalPos"}};
        return entries;
    }
};
