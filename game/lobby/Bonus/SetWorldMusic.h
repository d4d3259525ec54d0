#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>

#include <vector>

namespace game {

class UICoreLogic;

/// Picks one of `randomMusic` and has the lobby controller fade it in to `volume`, once the
/// controller exists.
class SetWorldMusic final : public engine::Component {
public:
    std::vector<engine::Ref<engine::AudioClipAsset>> randomMusic;
    float volume = 0.5f;
    engine::Ref<UICoreLogic> logic;

    void PlayWorldMusic();
    void Serialize(engine::Archive& a);

private:
    engine::Routine Play();
};

}  // namespace game
