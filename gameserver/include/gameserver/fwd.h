#pragma once

// Forward declarations of the game server's public types.
namespace gameserver {

class GameServer;
class ServerHost;
class ActiveSessions;
class Clock;
class SystemClock;
class ManualClock;
class PushSink;
struct Reply;
struct ServerSettings;
struct SettingsResult;
struct NewsItem;

}  // namespace gameserver
