#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// Values for recording trailers, kept across scenes; the back key returns to the trailer menu.
/// A recording tool: it belongs in trailer scenes only, never in release content.
class TrailerData final : public engine::Component {
public:
    static inline thread_local engine::Ref<TrailerData> instance;

    int HumanCount = 0;
    int ManukaCount = 0;
    float fogValue = 0;
    float smoothDamp = 0;
    float movement = 0;

    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;
    void OnFrame() override;
    void OnDestroyed() override;
};

}  // namespace game
