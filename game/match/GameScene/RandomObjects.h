#pragma once

#include <engine/core/Component.h>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// A marker that scenes carry; it has no behaviour.
class RandomObjects final : public engine::Component {
public:
    void Serialize(engine::Archive& /*a*/) {}
};

}  // namespace game
