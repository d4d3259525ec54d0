#pragma once

#include <game/core/GameManager.h>

#include <base/Json.h>

#include <memory>
#include <string>

namespace game {

/// One chat line as it travels inside a relayed message: its fields are the JSON keys, in this
/// order. The sender fields are what the server stamped, never what a client claimed.
struct ChatMessageData {
    std::string playerId;
    std::string playerName;
    ProfileImageType playerProfileImageType = ProfileImageType::DefaultProfile;
    std::string playerProfileImageId;
    std::string playerProfileFrameId;
    std::string playerSocialId;
    std::string messageText;
    float cellSize = 50.0f;

    virtual ~ChatMessageData() = default;
    [[nodiscard]] virtual base::Json ToJson() const;
    /// The room code of an invitation; empty for a text line.
    [[nodiscard]] virtual std::string RoomCode() const { return {}; }
    /// The local player's profile with `text`.
    [[nodiscard]] static ChatMessageData FromLocalProfile(std::string text);
    /// Reads a record leniently (missing keys keep their defaults) from an object or its JSON text.
    void Read(const base::Json& data);
};

/// A custom room invitation: a chat line with the room's code and a join button.
struct ChatMessageDataCustomRoom final : ChatMessageData {
    std::string roomCode;

    [[nodiscard]] base::Json ToJson() const override;
    [[nodiscard]] std::string RoomCode() const override { return roomCode; }
    void Read(const base::Json& data);
};

}  // namespace game
