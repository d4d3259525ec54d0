#pragma once

#include <gameserver/ActiveSessions.h>
#include <gameserver/MatchRoster.h>

#include <relay/Authenticator.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace gameserver::transport {

/// The relay's view of the game server's sessions. A client's token is the "RelayTicket" of the
/// "LOGIN" reply: it names the user whose live socket session holds it; a ticket of a session
/// that ended (signed out, replaced, disconnected) or was renewed is refused. Called on the
/// relay's lock (on any of its threads); reads only the thread-safe registry the logic strand keeps.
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
