#pragma once

#include <gameserver/ActiveSessions.h>
#include <gameserver/MatchRoster.h>

#include <relay/Authenticator.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace gameserver::transport {

/// The session a room or chat client names when it says hello to the relay.
struct RelayToken {
    std::string userId;
    std::string deviceId;
};

/// Reads "<UserId>:<DeviceId>": a user id of digits, then the device id as the client sends it
/// with every socket request. Nothing when the text has another shape.
[[nodiscard]] std::optional<RelayToken> ParseRelayToken(std::string_view token);

/// The relay's view of the game server's sessions. A client is who its token says while that
/// user has a socket session bound on that device (after "LOGIN" or any authenticated
/// request); a client whose device was signed out, replaced or disconnected is refused. Called
/// on the relay's strand; reads only the thread-safe registry the logic strand keeps.
class SessionAuthenticator final : public relay::Authenticator {
public:
    explicit SessionAuthenticator(std::shared_ptr<const ActiveSessions> sessions,
                                  std::shared_ptr<const MatchRoster> rosters = nullptr);
    [[nodiscard]] std::optional<relay::Identity> Authenticate(std::string_view token) override;
    /// A room named by a running match's "RoomId" admits its participants and watchers only;
    /// every other room is not a match room.
    [[nodiscard]] Membership CheckMatchMembership(const relay::Identity& who, std::string_view roomName) override;

private:
    std::shared_ptr<const ActiveSessions> sessions_;
    std::shared_ptr<const MatchRoster> rosters_;
};

}  // namespace gameserver::transport
