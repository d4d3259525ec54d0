#pragma once

#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <string>
#include <vector>

namespace game {

struct ObjectAction;

/// Writes an Update record for a networked scene object to the session's scene database, so
/// later visitors of the scene replay it. Main loop only.
struct SceneRecordWriter {
    /// The session core has a chat box (the condition breakable objects check).
    [[nodiscard]] static bool HasChatBox();
    /// ...and it is connected to the data channel (the condition scene events check).
    [[nodiscard]] static bool ChatBoxConnected();
    /// Sends the record named after `holder` (without "(Clone)"), in the active scene, at the
    /// holder's position rounded to 5 places; false when no chat box is there to send it.
    static bool Write(const engine::Ref<engine::SceneObject>& holder, const std::string& method,
                      std::vector<std::string> args);
    /// Sends `record` as it is; false when no chat box is there to send it.
    static bool Publish(const ObjectAction& record);
};

}  // namespace game
