/*
 * Checks a message payload and builds the record its receivers get. ParseMessage turns the raw
 * payload into a MessageRequest or sets an error text; BuildDelivery takes such a request and
 * writes the server's own sender values over whatever the body claims. Both go through BodyObject,
 * so a body sent as an object and one sent as JSON text follow the same rules. BuildDelivery does
 * not repeat the checks, so a request has to come from ParseMessage first. Nothing is kept between
 * calls.
 */
#include "messaging/MessageRules.h"

#include "Wire.h"

namespace gameserver::messaging {
namespace {

constexpr std::size_t MaxText = 200;
constexpr std::size_t MaxRecipients = 50;

void OverwriteSender(Json& body, const Sender& sender) {
    body["playerId"] = sender.userId;
    body["playerName"] = sender.name;
    body["playerProfileImageType"] = sender.profileImageType;
    body["playerProfileImageId"] = sender.profileImage;
    body["playerProfileFrameId"] = sender.profileFrame;
    body["playerSocialId"] = sender.socialId;
}

/// The message body as an object, whether it came as one or as JSON text.
std::optional<Json> BodyObject(const Json& data) {
    if (data.is_object()) return data;
    if (data.is_string()) {
        // With exceptions turned off, malformed text parses to a discarded value, which is not an
        // object and so ends as nullopt.
        Json parsed = Json::parse(data.get<std::string>(), nullptr, false);
        if (parsed.is_object()) return parsed;
    }
    return std::nullopt;
}

}  // namespace

std::optional<MessageRequest> ParseMessage(const Json& payload, std::string& error) {
    MessageRequest request;
    const auto sendTo = wire::Integer(payload, "SendTo");
    // The range has to be checked before the cast below, so that the value is one of the three
    // SendTo enumerators.
    if (!sendTo || *sendTo < 0 || *sendTo > 2) {
        error = "Invalid message";
        return std::nullopt;
    }
    request.sendTo = static_cast<SendTo>(*sendTo);
    if (payload.contains("SendToUsers")) {
        const Json& users = payload["SendToUsers"];
        if (!users.is_array() || users.size() > MaxRecipients) {
            error = "Invalid message";
            return std::nullopt;
        }
        for (const auto& user : users) request.sendToUsers.push_back(wire::TextOf(user));
    }
    if (!payload.contains("SendData") || !payload["SendData"].is_object()) {
        error = "Invalid message";
        return std::nullopt;
    }
    request.sendData = payload["SendData"];
    const auto type = wire::Integer(request.sendData, "MessageType");
    if (!type || *type < 1 || *type > 4) {
        error = "Invalid message type";
        return std::nullopt;
    }
    if (*type == 1 && request.sendTo != SendTo::ToAllPartyPlayer) {
        error = "Emotes go to the party only";
        return std::nullopt;
    }
    if (*type != 1) {
        const Json data = request.sendData.value("MessageData", Json());
        const auto body = BodyObject(data);
        if (!body) {
            error = "Invalid message";
            return std::nullopt;
        }
        // A body without messageText counts as empty text and passes. The limit is on code points,
        // not bytes: 200 two-byte letters fit although they take 400 bytes.
        if (wire::CodePoints(wire::Text(*body, "messageText").value_or("")) > MaxText) {
            error = "Message too long";
            return std::nullopt;
        }
    }
    return request;
}

Json BuildDelivery(const MessageRequest& request, const Sender& sender) {
    Json message = Json::object();
    message["SendTo"] = static_cast<int>(request.sendTo);
    message["SendToUsers"] = request.sendToUsers;
    Json sendData = request.sendData;
    const auto type = wire::Integer(sendData, "MessageType").value_or(0);
    if (type != 1 && sendData.contains("MessageData")) {
        // A reference into the local copy, so both branches below change sendData in place and
        // leave the request as it was.
        Json& data = sendData["MessageData"];
        if (data.is_object()) {
            OverwriteSender(data, sender);
        } else if (auto body = BodyObject(data)) {
            OverwriteSender(*body, sender);
            data = body->dump();  // keep the form the sender used
        }
    }
    message["SendData"] = std::move(sendData);
    message["SenderUserId"] = sender.userId;
    return message;
}

}  // namespace gameserver::messaging
