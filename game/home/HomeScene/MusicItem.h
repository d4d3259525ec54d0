#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Graphic.h>

namespace engine {
class Archive;
}

namespace game {

/// One entry of the music list: the track's name and icon; its toggle sits on the same object.
class MusicItem final : public engine::Component {
public:
    engine::Ref<ui::Label> musicName;
    engine::Ref<ui::Image> musicIcon;

    void Serialize(engine::Archive& archive);
};

}  // namespace game
