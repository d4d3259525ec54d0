#pragma once

// For test targets that link the relay (sf::relay) and the engine.

#include <relay/Authenticator.h>
#include <relay/LoopbackHub.h>

#include <engine/core/Client.h>
#include <engine/core/LockstepClients.h>
#include <net/room/RoomClient.h>

#include <base/Log.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace sf_test {

/// Accepts any token "token-<user>" as the player <user>; no room is a server-made match.
class TokenAuthenticator final : public relay::Authenticator {
public:
    std::optional<relay::Identity> Authenticate(std::string_view token) override {
        if (!token.starts_with("token-")) return std::nullopt;
        return relay::Identity{std::string(token.substr(6)), std::string(token.substr(6))};
    }
    Membership CheckMatchMembership(const relay::Identity&, std::string_view) override { return Membership::NotAMatch; }
};

/// Engine clients in lockstep on one manual clock (started one second in) with one loopback
/// relay on that clock, turned once after every frame. Each client may keep a capture of what
/// it logs, made and dropped on its own thread (`CaptureLog`, `ReleaseLog`). Not thread-safe:
/// one test thread drives it.
class LockstepRelayWorld {
public:
    static constexpr double kFrame = 0.05;

    explicit LockstepRelayWorld(std::size_t count)
        : clients(count), clock(clients.Time()),
          hub(relay::RelaySettings{}, std::make_shared<TokenAuthenticator>(), clock), logs_(count) {
        clients.Time()->AdvanceSeconds(1.0);
    }
    virtual ~LockstepRelayWorld() = default;
    LockstepRelayWorld(const LockstepRelayWorld&) = delete;
    LockstepRelayWorld& operator=(const LockstepRelayWorld&) = delete;

    /// Whether client `index` logged a line containing `fragment` since its capture began.
    bool Logged(std::size_t index, std::string_view fragment) {
        bool found = false;
        clients.RunOn(index, [&](engine::Client&) { found = logs_[index] && logs_[index]->Contains(fragment); });
        return found;
    }

    /// Every line client `index` logged since its capture began.
    std::vector<base::LogLine> LogLines(std::size_t index) {
        std::vector<base::LogLine> lines;
        clients.RunOn(index, [&](engine::Client&) {
            if (logs_[index]) lines = logs_[index]->Lines();
        });
        return lines;
    }

    /// How many lines client `index` logged that hold `fragment`.
    int LogCount(std::size_t index, std::string_view fragment) {
        int n = 0;
        clients.RunOn(index, [&](engine::Client&) {
            if (!logs_[index]) return;
            for (const base::LogLine& line : logs_[index]->Lines()) n += line.text.find(fragment) != std::string::npos;
        });
        return n;
    }

    void ClearLog(std::size_t index) {
        clients.RunOn(index, [&](engine::Client&) {
            if (logs_[index]) logs_[index]->Clear();
        });
    }

    /// Runs `frames` frames: every client steps, then the relay, then `AfterFrame`.
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            clients.Step(kFrame);
            hub.Step();
            AfterFrame();
        }
    }

    /// Steps until `done` (checked between frames) holds; false after `maxFrames`.
    bool Until(const std::function<bool()>& done, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }

    /// Runs `f` on client `index`'s thread and hands back what it returns.
    template <class F>
    auto On(std::size_t index, F&& f) {
        using R = decltype(f());
        if constexpr (std::is_void_v<R>) {
            clients.RunOn(index, [&f](engine::Client&) { f(); });
        } else {
            R result{};
            clients.RunOn(index, [&f, &result](engine::Client&) { result = f(); });
            return result;
        }
    }

    /// The room transports for a client: `given` when set, else the loopback relay's.
    [[nodiscard]] net::room::TransportFactory Transports(const net::room::TransportFactory& given) {
        return given ? given : hub.Factory();
    }

    engine::LockstepClients clients;
    std::shared_ptr<base::ManualMonotonicClock> clock;  // the clients' own time source
    relay::LoopbackHub hub;

protected:
    /// What a frame does after the relay's turn (real-time pacing, other relays' timers).
    virtual void AfterFrame() {}

    /// Starts client `index`'s log capture; on that client's thread.
    void CaptureLog(std::size_t index) { logs_[index] = std::make_unique<base::LogCapture>(); }
    /// Ends client `index`'s capture; on that client's thread, as the capture records it.
    void ReleaseLog(std::size_t index) { logs_[index].reset(); }
    [[nodiscard]] const base::LogCapture* CapturedLog(std::size_t index) const { return logs_[index].get(); }

private:
    std::vector<std::unique_ptr<base::LogCapture>> logs_;
};

}  // namespace sf_test
