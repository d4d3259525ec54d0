#pragma once

#include <base/Json.h>

#include <cstdint>
#include <string>
#include <utility>

namespace game {

/// Where a lobby member is; a `sceneName` of "NaN" means not set.
struct PlayerListInfo {
    std::string userId;
    std::string sceneName;
    bool inSession = false;
    PlayerListInfo() = default;
    PlayerListInfo(std::string user, bool session, std::string scene)
        : userId(std::move(user)), sceneName(std::move(scene)), inSession(session) {}
};

/// A chat line as the chat client shows it.
struct SentChatMessage {
    std::string playerName;
    std::string message;
    SentChatMessage() = default;
    SentChatMessage(std::string name, std::string text) : playerName(std::move(name)), message(std::move(text)) {}
};

/// A row of a lobby room list.
struct LobbyItem {
    std::string displayName;
    std::string rawRoomName;
    std::string sceneName;
    std::int32_t playerCount = 0;
    bool isVisible = false;
    bool isOpen = false;
    LobbyItem() = default;
    LobbyItem(std::string display, std::string raw, std::string scene, std::int32_t players, bool visible, bool open)
        : displayName(std::move(display)), rawRoomName(std::move(raw)), sceneName(std::move(scene)),
          playerCount(players), isVisible(visible), isOpen(open) {}
};

/// Asks every client to call a method on each player character of its scene; receivers call
/// only methods on their own allow-list.
struct CallPlayerFunction {
    std::string methodName;
    std::string methodArg;
    CallPlayerFunction() = default;
    CallPlayerFunction(std::string method, std::string arg) : methodName(std::move(method)), methodArg(std::move(arg)) {}
};

struct StringIntClass {
    std::string name;
    std::int32_t id = 0;
    std::int32_t v = 0;
    StringIntClass() = default;
    StringIntClass(std::string n, std::int32_t value) : name(std::move(n)), v(value) {}
};

/// The chat service regions.
enum class ChatRegions : std::int32_t { US = 0, EU = 1, Asia = 2 };

// The JSON of a record's public fields, as it travels on the chat data channel. Reading takes
// each field that is present with the right type and leaves the rest at their defaults.
void to_json(base::Json& j, const PlayerListInfo& v);
void from_json(const base::Json& j, PlayerListInfo& v);
void to_json(base::Json& j, const SentChatMessage& v);
void from_json(const base::Json& j, SentChatMessage& v);
void to_json(base::Json& j, const LobbyItem& v);
void from_json(const base::Json& j, LobbyItem& v);
void to_json(base::Json& j, const CallPlayerFunction& v);
void from_json(const base::Json& j, CallPlayerFunction& v);
void to_json(base::Json& j, const StringIntClass& v);
void from_json(const base::Json& j, StringIntClass& v);

}  // namespace game
