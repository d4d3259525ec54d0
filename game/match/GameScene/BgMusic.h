#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/sound/SoundComponents.h>

#include <vector>

namespace game {

/// Plays random tracks of its list one after another, for ever.
class BgMusic final : public engine::Component {
public:
    void Serialize(engine::Archive& a) { a.Field("bgMusic", bgMusic); }

    engine::Ref<engine::SoundSource> mySource;
    std::vector<engine::Ref<engine::AudioClipAsset>> bgMusic;

protected:
    void OnStart() override;

private:
    engine::Routine Playlist();
};

}  // namespace game
