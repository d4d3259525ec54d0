#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace relay {

/// Who a connection is, as the game server's session says.
struct Identity {
    std::string userId;
    std::string displayName;
};

/// The game server's view of sessions and matches, as the relay asks it. Called on the relay's
/// own thread or strand; implementations must be quick (no network waits).
class Authenticator {
public:
    virtual ~Authenticator() = default;
    /// The session's identity for a token, or nothing when the token is unknown or expired.
    [[nodiscard]] virtual std::optional<Identity> Authenticate(std::string_view token) = 0;

    enum class Membership { NotAMatch, Member, NotMember };
    /// Whether `roomName` is a match room and, if it is, whether the user belongs to it.
    [[nodiscard]] virtual Membership CheckMatchMembership(const Identity& who, std::string_view roomName) = 0;
};

}  // namespace relay
