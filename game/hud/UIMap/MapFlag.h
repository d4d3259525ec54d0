#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>

#include <glm/vec2.hpp>

namespace game {

/// A flag on a map picture bound to a world object: placed by its map, with an optional arrow
/// turned with the object's heading.
class MapFlag final : public engine::Component {
public:
    engine::Ref<engine::SceneObject> target;
    /// Turned with the target's heading; optional.
    engine::Ref<ui::Rect> direcationUI;
    /// Shown only while the target's object is active.
    bool activeWithGameobject = false;
    /// Sized to the target's extent on the map.
    bool updateSize = false;
    /// Raised after every placement.
    engine::ContentEvent<> onUpdatePos;

    [[nodiscard]] engine::Ref<ui::Rect> rectTransform();
    void UpdateFlagPosition(glm::vec2 position);
    /// The arrow turns clockwise as the target turns from north to east.
    void UpdateFlagRotation();
    void UpdateFlagSize(glm::vec2 size);

    void Serialize(engine::Archive& archive);

private:
    engine::Ref<ui::Rect> _rectTransform;
};

}  // namespace game
