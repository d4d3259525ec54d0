/*
 * Turns chat lines into JSON for the relay and back again. An outgoing line starts from the local
 * profile and leaves through ToJson; an incoming record is unpacked by AsObject and then read key
 * by key, so text that does not parse ends as an empty record instead of an error. The room
 * invitation runs the plain line's code first and adds its room code.
 */
#include <game/social/ChatUI/ChatMessageData.h>

#include <game/social/SocialTypes.h>

namespace game {

namespace {

/// A record arrives as an object or as the JSON text of one; anything else reads as empty.
base::Json AsObject(const base::Json& data) {
    if (data.is_object()) return data;
    if (data.is_string()) {
        // With exceptions turned off, text that does not parse gives a value that is not an
        // object, so it falls through to the empty record.
        base::Json parsed = base::Json::parse(data.get<std::string>(), nullptr, false);
        if (parsed.is_object()) return parsed;
    }
    return base::Json::object();
}

}  // namespace

base::Json ChatMessageData::ToJson() const {
    return base::Json{{"playerId", playerId},
                      {"playerName", playerName},
                      {"playerProfileImageType", static_cast<int>(playerProfileImageType)},
                      {"playerProfileImageId", playerProfileImageId},
                      {"playerProfileFrameId", playerProfileFrameId},
                      {"playerSocialId", playerSocialId},
                      {"messageText", messageText},
                      {"cellSize", cellSize}};
}

ChatMessageData ChatMessageData::FromLocalProfile(std::string text) {
    ChatMessageData data;
    data.playerId = GameManager::UserId();
    data.playerName = GameManager::PlayerName();
    data.playerProfileImageType = GameManager::profileImageType();
    data.playerProfileImageId = GameManager::profileImageId();
    data.playerProfileFrameId = GameManager::profileFrameId();
    data.playerSocialId = GameManager::UserSocialId();
    data.messageText = std::move(text);
    return data;
}

void ChatMessageData::Read(const base::Json& data) {
    const base::Json object = AsObject(data);
    playerId = base::json::GetValueText(object, "playerId");
    playerName = base::json::GetValueText(object, "playerName");
    playerProfileImageType = EnumOf(object, "playerProfileImageType", ProfileImageType::DefaultProfile);
    playerProfileImageId = base::json::GetValueText(object, "playerProfileImageId");
    playerProfileFrameId = base::json::GetValueText(object, "playerProfileFrameId");
    playerSocialId = base::json::GetValueText(object, "playerSocialId");
    messageText = base::json::GetValueText(object, "messageText");
    // The size in the record is only a starting value: the chat view measures the line again and
    // overwrites it before listing it.
    cellSize = static_cast<float>(base::json::GetDouble(object, "cellSize", 50));
}

base::Json ChatMessageDataCustomRoom::ToJson() const {
    base::Json json = ChatMessageData::ToJson();
    json["roomCode"] = roomCode;
    return json;
}

void ChatMessageDataCustomRoom::Read(const base::Json& data) {
    ChatMessageData::Read(data);
    // Read is not virtual, so this version runs only when called on the invitation type itself. A
    // record that came as text is parsed a second time here.
    roomCode = base::json::GetValueText(AsObject(data), "roomCode");
}

}  // namespace game
