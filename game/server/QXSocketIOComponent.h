#pragma once

#include <engine/anim/Curve.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <base/Json.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Archive;
}
namespace ui {
class Image;
class Label;
}  // namespace ui
namespace net {
class SocketIoClient;
}

namespace game {

/// What every socket handler receives: the event's name and its data as a JSON object.
struct SocketEvent {
    std::string name;
    base::Json data = base::Json::object();
};

/// A socket handler. Its identity (the pointer) is what `Off` removes.
using SocketHandler = std::shared_ptr<const std::function<void(SocketEvent&)>>;
[[nodiscard]] inline SocketHandler MakeSocketHandler(std::function<void(SocketEvent&)> fn) {
    return std::make_shared<const std::function<void(SocketEvent&)>>(std::move(fn));
}

/// The acknowledgement of an emit: one JSON object per argument the server sent, each value
/// as text; an empty array when no answer came (time-out, lost connection).
using SocketAck = std::function<void(const base::Json& items)>;

/// The conversions between the game's JSON objects and the Socket.IO client's messages.
struct MigretionMethodClass final {
    /// The incoming adapter: a first argument that is a map gives its entries (values as text),
    /// any other first argument gives {"Data": its text}, none gives {}.
    [[nodiscard]] static SocketEvent ToSocketEvent(std::string_view eventName, const base::Json& args);
    /// The outgoing argument: each top-level key's value as text (MyStr), in key order.
    [[nodiscard]] static base::Json ToArgument(const base::Json& data);
    /// An acknowledgement's arguments as JSON objects of text values.
    [[nodiscard]] static base::Json ToAckItems(const base::Json& args);
};

/// Owns the one Socket.IO connection to the current server: opens and closes it, keeps the
/// handlers by event name, sends events with one JSON argument and an acknowledgement, and
/// shows the round-trip time on a small signal indicator. Lives on the persistent session
/// object; every callback runs on the main loop.
class QXSocketIOComponent final : public engine::Component {
public:
    QXSocketIOComponent();
    QXSocketIOComponent(const QXSocketIOComponent& other);
    ~QXSocketIOComponent() override;

    int reconnectDelaySec = 5;
    int pingTimeoutSec = 10;
    engine::Ref<engine::SceneObject> signalObject;
    engine::Ref<ui::Image> signalImage;
    engine::Ref<ui::Label> signalLbl;
    std::vector<engine::Ref<engine::SpriteAsset>> signalWifiSprite;
    std::vector<engine::Ref<engine::SpriteAsset>> signalDataSprite;
    float minPing = 100;
    float maxPing = 400;
    engine::Gradient colorRange;
    bool connected = false;
    float pingNormalTime = 0;
    float lastPingTime = 1;

    /// Creates the client for the current server's socket address (no automatic connect,
    /// reconnection every `reconnectDelaySec` s, `pingTimeoutSec` s time-out). Runs at creation.
    void SetupSocketManger();
    void Connect();
    /// The proof of account the next connects carry as their CONNECT payload.
    void SetAuth(const base::Json& auth);
    void Close();
    [[nodiscard]] bool IsConnected() const;
    [[nodiscard]] bool IsReconnecting() const;
    [[nodiscard]] std::string sid() const;
    /// The last measured round trip in ms, or a negative number when none.
    [[nodiscard]] double LastRoundTripMs() const;

    /// Adds a handler for `name`; the same handler added twice is called twice.
    void On(const std::string& name, const SocketHandler& handler);
    /// Leaves `handler` as the only handler of `name`.
    void OnReplace(const std::string& name, const SocketHandler& handler);
    /// Removes one registration of `handler` (the latest); nothing when it is not listed.
    void Off(const std::string& name, const SocketHandler& handler);
    void AllOff();
    /// The number of registrations of `name`.
    [[nodiscard]] std::size_t HandlerCount(const std::string& name) const;

    void Emit(const std::string& name);
    void Emit(const std::string& name, SocketAck ack);
    void Emit(const std::string& name, const base::Json& data);
    void Emit(const std::string& name, const base::Json& data, SocketAck ack);

    [[nodiscard]] bool enablePingUI() const noexcept { return _enablePingUI; }
    void enablePingUI(bool value);
    /// Refreshes the indicator; runs on enable and then every 5 s.
    void UpdatePingTimeUI();

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnAppQuit() override;
    void OnDestroyed() override;

private:
    struct Registration {
        SocketHandler handler;
        std::uint64_t clientId = 0;
    };
    void RegisterOnClient(const std::string& name, Registration& registration);

    bool _enablePingUI = false;
    std::unique_ptr<net::SocketIoClient> client_;
    std::map<std::string, std::vector<Registration>> handlers_;
};

}  // namespace game
