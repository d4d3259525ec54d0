#pragma once

// Forward declarations of the room relay's public types.
namespace relay {

class Relay;
class RelayEndpoint;
class LoopbackHub;
class Authenticator;
class PeerLink;
struct Identity;
struct RelaySettings;
struct RelayStats;

}  // namespace relay
