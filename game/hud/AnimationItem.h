#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Ref.h>
#include <engine/ui/Canvas.h>

#include <glm/vec3.hpp>


namespace game {

/// One element of a `CoustomUiAnimation` sequence: where it comes from and goes to (x and y
/// are anchored positions) and what runs when it has arrived.
struct AnimationItem {
    engine::Ref<ui::Rect> item;
    glm::vec3 FromPos{0.0f};
    glm::vec3 ToPos{0.0f};
    engine::ContentEvent<> OnEnd;

    void Serialize(engine::Archive& archive);
};

}  // namespace game
