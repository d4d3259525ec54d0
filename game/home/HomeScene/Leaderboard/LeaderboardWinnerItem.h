/*
 * Declares the tile that the tournament board clones for the previous winner and for each earlier
 * period's winner.
 */
#pragma once

#include <game/server/UI/ProfileImagePanel.h>

#include <base/Json.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <string>
#include <vector>

namespace engine {
class Archive;
}

namespace game {

/// A winner tile of the tournament board's strip.
class LeaderboardWinnerItem final : public engine::Component {
public:
    engine::Ref<ui::Label> nameLbl;
    engine::Ref<ui::Label> scoreLbl;
    /// May be absent.
    engine::Ref<ui::Label> titleLbl;
    engine::Ref<ProfileImagePanel> profileImagePanel;
    // Empty until the first SetData.
    std::string lastUserId;
    std::vector<engine::Ref<engine::SceneObject>> sparksParticles;

    // Call after cloning; every field it shows is overwritten, so it may be called again with
    // another row.
    void SetData(const base::Json& row);
    void Serialize(engine::Archive& archive);
};

}  // namespace game
