#pragma once

#include <gameserver/Reply.h>

#include <optional>
#include <string>
#include <vector>

namespace gameserver::messaging {

enum class SendTo : int { ToUserIds = 0, ToAllPartyPlayer = 1, ToAllPlayers = 2 };

/// A checked "SEND_MESSAGE" payload.
struct MessageRequest {
    SendTo sendTo = SendTo::ToAllPlayers;
    std::vector<std::string> sendToUsers;
    Json sendData;
};

/// The sender as the server knows it; these values replace what the body claims.
struct Sender {
    std::string userId;
    std::string name;
    int profileImageType = 0;
    std::string profileImage;
    std::string profileFrame;
    std::string socialId;
};

/// Validates a payload: send option, message type 1..4, emotes only to the party, text at
/// most 200 characters. On failure `error` holds the player-facing message.
[[nodiscard]] std::optional<MessageRequest> ParseMessage(const Json& payload, std::string& error);
/// The "ON_RECEIVE_MESSAGE" record: the message with every sender field overwritten from
/// `sender` (in an object body, or in a body sent as JSON text) and "SenderUserId" set.
[[nodiscard]] Json BuildDelivery(const MessageRequest& request, const Sender& sender);

}  // namespace gameserver::messaging
