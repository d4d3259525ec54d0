#pragma once

// Forward declarations of the game server's public types.
namespace gameserver {

class GameServer;
class ServerHost;
class ActiveSessions;
class PushSink;
struct Reply;
struct ServerSettings;
struct SettingsResult;
struct NewsItem;

}  // namespace gameserver
