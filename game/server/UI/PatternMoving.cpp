/*
 * Scrolls a texture by shifting the image's UV rectangle every frame, with `offset` as the running
 * total.
 */
#include <game/server/UI/PatternMoving.h>

#include <engine/content/Archive.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

namespace game {

void PatternMoving::Serialize(engine::Archive& a) {
    a.Field("_image", _image);
    a.Field("repeatCount", repeatCount);
    a.Field("scroll", scroll);
    a.Field("offset", offset);
}

void PatternMoving::OnCreate() {
    if (!_image) {
        if (const auto owner = Owner()) _image = owner->Get<ui::RawImage>();
    }
    if (_image) _image->SetUvRect({offset.x, offset.y, repeatCount.x, repeatCount.y});
}

void PatternMoving::OnFrame() {
    // Scaled by the frame time, so the pace does not depend on the frame rate: a scroll of 0.5
    // over 0.02 s adds 0.01.
    offset += scroll * static_cast<float>(engine::Clock::Current().Delta());
    if (_image) _image->SetUvRect({offset.x, offset.y, repeatCount.x, repeatCount.y});
}

}  // namespace game
