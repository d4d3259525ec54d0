#pragma once

#include <relay/Relay.h>

#include <net/room/Transport.h>

#include <functional>
#include <memory>
#include <mutex>

namespace relay {

/// A relay in this process that room and chat clients reach through in-memory transports, for
/// tests and benchmarks. One lock serialises the relay; frames reach the clients' inboxes at
/// once and are handled in each client's own service step.
class LoopbackHub final {
public:
    LoopbackHub(RelaySettings settings, std::shared_ptr<Authenticator> authenticator,
                std::shared_ptr<const base::MonotonicClock> clock);
    ~LoopbackHub();

    /// A new unopened connection to the relay.
    [[nodiscard]] std::shared_ptr<net::room::Transport> MakeTransport();
    /// Makes a transport for any region (the hub has one relay).
    [[nodiscard]] net::room::TransportFactory Factory();
    /// Runs the relay's timers under the lock.
    void Step();
    /// Runs `f` with the relay under the lock (for checks in tests).
    void WithRelay(const std::function<void(Relay&)>& f);

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace relay
