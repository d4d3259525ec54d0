#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <string>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The name above a player character: at start, the local player's own character loses its
/// bar; a remote copy shows its owner's nickname from the room's player list (the label keeps
/// its text when the owner is not in the list). Main loop only.
class PlayerNameBar : public engine::Component {
public:
    engine::Ref<ui::Label> playerName;
    engine::Ref<engine::SceneObject> playerBar;

    /// Puts `text` into `playerName` (nothing without a label).
    virtual void SetPlayerName(const std::string& text);

    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;
};

}  // namespace game
