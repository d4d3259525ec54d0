#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Routine.h>

#include <string>

namespace game {

/// Joins the lobby, then joins or creates a fixed test room, so that a test scene connects by
/// itself.
class AutoConnect final : public engine::Component {
public:
    std::string roomToAutoConnectTo = "MyTestingRoom";

    void Serialize(engine::Archive& a) { a.Field("roomToAutoConnectTo", roomToAutoConnectTo); }

protected:
    void OnStart() override;

private:
    engine::Routine Connect();
};

}  // namespace game
