#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/render/RenderComponents.h>

namespace game {

/// Dresses its mesh in the local team's material when it starts.
class DeathMatchMatrialSwap final : public engine::Component {
public:
    engine::Ref<engine::MaterialAsset> MyTeamMat;
    engine::Ref<engine::MaterialAsset> OpponentTeamMat;
    engine::Ref<engine::Renderer> m_Mesh;
    bool isMyTeam = false;

    void Serialize(engine::Archive& a) {
        a.Field("MyTeamMat", MyTeamMat);
        a.Field("OpponentTeamMat", OpponentTeamMat);
        a.Field("isMyTeam", isMyTeam);
    }

protected:
    void OnStart() override;
};

}  // namespace game
