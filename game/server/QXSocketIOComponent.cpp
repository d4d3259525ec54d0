/*
 * Wraps the Socket.IO client for the game: keeps the event handlers by name, turns incoming
 * arguments into maps of text, and shows the connection's delay as a signal indicator.
 * SetupSocketManger builds the client on creation, and Connect must follow to open the link.
 * Events pass from the client through ToSocketEvent to the handlers in handlers_, while outgoing
 * data passes through ToArgument. Without a client, the sending and query methods still work as
 * harmless no-ops or return empty values. The ping display runs on its own schedule while the
 * component is active.
 */
#include <game/server/QXSocketIOComponent.h>

#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/ServerManager/NetworkServices.h>
#include <game/server/ServerManager/ServerManager.h>
#include <game/server/ServerManager/WebSeviceData.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/core/MainLoopExecutor.h>
#include <engine/platform/App.h>
#include <engine/render/Texture.h>
#include <engine/ui/Graphic.h>
#include <net/SocketIoClient.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace game {

namespace {

constexpr std::string_view kLog = "game.socket";

// The client library and the game may use different JSON types; convert only when they do.
template <class To, class From>
To ConvertJson(const From& value) {
    // Decided at compile time, so equal types cost a plain copy, while different types go through
    // text and are parsed again.
    if constexpr (std::is_same_v<To, From>) {
        return value;
    } else {
        return To::parse(value.dump());
    }
}

base::Json TextObject(const base::Json& map, std::string_view what) {
    base::Json object = base::Json::object();
    for (const auto& [key, value] : map.items()) {
        if (!value.is_string()) {
            // Handed on as its JSON text rather than dropped, so the caller still hears back.
            base::Log::Warning(kLog, std::string(what) + ": value of \"" + key + "\" is not text; passed on as text");
        }
        object[key] = MyStr(value);
    }
    return object;
}

// Supplies ids for registrations made while there is no client. Counting starts at 1, which keeps
// 0 for a registration that has not been given an id yet.
std::uint64_t NextClientId() {
    thread_local std::uint64_t next = 0;
    return ++next;
}

}  // namespace

// Keeps the first argument only: ["x", {"k": "v"}] yields an event holding "x" under "Data", and
// the map after it is dropped. Null or an empty array yields an event with an empty map, so
// handlers can rely on data being an object.
SocketEvent MigretionMethodClass::ToSocketEvent(std::string_view eventName, const base::Json& args) {
    SocketEvent event{std::string(eventName), base::Json::object()};
    const base::Json* first = nullptr;
    if (args.is_array()) {
        if (!args.empty()) first = &args[0];
    } else if (!args.is_null()) {
        first = &args;
    }
    if (first == nullptr) return event;
    if (first->is_object()) {
        event.data = TextObject(*first, "socket event " + event.name);
    } else {
        event.data["Data"] = MyStr(*first);
    }
    return event;
}

// Anything but an object becomes an empty map, so a scalar or array passed as data is not sent;
// wrap it under a key first.
base::Json MigretionMethodClass::ToArgument(const base::Json& data) {
    base::Json map = base::Json::object();
    if (!data.is_object()) return map;
    for (const auto& [key, value] : data.items()) map[key] = MyStr(value);
    return map;
}

base::Json MigretionMethodClass::ToAckItems(const base::Json& args) {
    base::Json items = base::Json::array();
    // A lone value is wrapped so that one loop serves both shapes. Null is wrapped too and gives
    // one "Data" item, whereas an empty array gives no items.
    const base::Json list = args.is_array() ? args : base::Json::array({args});
    for (const base::Json& arg : list) {
        if (arg.is_object()) {
            items.push_back(TextObject(arg, "acknowledgement"));
        } else {
            base::Log::Warning(kLog, "acknowledgement argument is not a map; passed on as {\"Data\": text}");
            items.push_back(base::Json{{"Data", MyStr(arg)}});
        }
    }
    return items;
}

QXSocketIOComponent::QXSocketIOComponent() = default;

// Copies the settings and display references but not the client, the handlers or the connection
// state. A copy therefore gets its own client in OnCreate and needs its handlers registered anew.
QXSocketIOComponent::QXSocketIOComponent(const QXSocketIOComponent& other)
    : Component(other),
      reconnectDelaySec(other.reconnectDelaySec),
      pingTimeoutSec(other.pingTimeoutSec),
      signalObject(other.signalObject),
      signalImage(other.signalImage),
      signalLbl(other.signalLbl),
      signalWifiSprite(other.signalWifiSprite),
      signalDataSprite(other.signalDataSprite),
      minPing(other.minPing),
      maxPing(other.maxPing),
      colorRange(other.colorRange),
      _enablePingUI(other._enablePingUI) {}

QXSocketIOComponent::~QXSocketIOComponent() = default;

void QXSocketIOComponent::Serialize(engine::Archive& archive) {
    archive.Field("reconnectDelaySec", reconnectDelaySec);
    archive.Field("pingTimeoutSec", pingTimeoutSec);
    archive.Field("_enablePingUI", _enablePingUI);
    archive.Field("signalObject", signalObject);
    archive.Field("signalImage", signalImage);
    archive.Field("signalLbl", signalLbl);
    archive.Field("signalWifiSprite", signalWifiSprite);
    archive.Field("signalDataSprite", signalDataSprite);
    archive.Field("minPing", minPing);
    archive.Field("maxPing", maxPing);
    archive.Field("colorRange", colorRange);
}

void QXSocketIOComponent::OnCreate() { SetupSocketManger(); }

void QXSocketIOComponent::OnActivate() {
    // The name is the key by which OnDeactivate cancels the schedule, so both must use the same
    // text. The first run has no delay.
    ScheduleRepeating("UpdatePingTimeUI", 0, 5, [this] { UpdatePingTimeUI(); });
}

void QXSocketIOComponent::OnDeactivate() { CancelScheduled("UpdatePingTimeUI"); }

void QXSocketIOComponent::OnAppQuit() { Close(); }

void QXSocketIOComponent::OnDestroyed() {
    // Handlers may hold the session that holds this component: drop them with the client.
    handlers_.clear();
    client_.reset();
    connected = false;
}

void QXSocketIOComponent::SetupSocketManger() {
    // Rebuilding discards every registration along with the old client, so handlers must be added
    // again after this call.
    handlers_.clear();
    client_.reset();
    std::shared_ptr<base::Executor> executor = engine::MainLoopExecutor();
    const std::string url = ServerManager::serverManager().currentServer().socketServerURL;
    if (executor == nullptr || url.empty()) {
        base::Log::Error(kLog, url.empty() ? "no socket address in the current server entry"
                                           : "no main loop to deliver socket events");
        // client_ stays null from here on, which is why the other methods test it before use.
        return;
    }
    net::SocketIoClient::Options options;
    // Zero or negative settings are raised to one second.
    options.reconnectDelay = std::chrono::seconds(std::max(1, reconnectDelaySec));
    options.timeout = std::chrono::seconds(std::max(1, pingTimeoutSec));
    client_ = std::make_unique<net::SocketIoClient>(SharedIoThread(), url, std::move(options), std::move(executor));
}

void QXSocketIOComponent::Connect() {
    // Records that a connection was asked for, even without a client or before the link is up;
    // IsConnected tells the real state. The ping display goes by this flag.
    connected = true;
    if (client_) client_->Connect();
}

void QXSocketIOComponent::SetAuth(const base::Json& auth) {
    if (client_) client_->SetAuth(auth);
}

// The client and its handlers stay, so Connect can be called again without registering anew.
void QXSocketIOComponent::Close() {
    if (client_) client_->Close();
    connected = false;
}

bool QXSocketIOComponent::IsConnected() const { return client_ && client_->IsConnected(); }

bool QXSocketIOComponent::IsReconnecting() const { return client_ && client_->IsReconnecting(); }

std::string QXSocketIOComponent::sid() const { return client_ ? client_->Sid() : std::string(); }

// Returns -1 when there is no client or no measurement yet. UpdatePingTimeUI hides the indicator
// for values that are not above zero.
double QXSocketIOComponent::LastRoundTripMs() const {
    if (!client_) return -1;
    const auto rtt = client_->LastRtt();
    return rtt ? static_cast<double>(rtt->count()) : -1;
}

void QXSocketIOComponent::RegisterOnClient(const std::string& name, Registration& registration) {
    registration.clientId = NextClientId();
    if (!client_) return;
    // The client gets only a weak reference; the registration in handlers_ owns the handler. An
    // event that arrives after the registration and all other owners are gone is dropped, and the
    // client does not keep the handler's captures alive.
    std::weak_ptr<const std::function<void(SocketEvent&)>> weak = registration.handler;
    const auto id = client_->On(name, [weak, name](const auto& args, const auto& /*ack*/) {
        // The locked copy keeps the function alive during the call, even if the handler removes
        // itself with Off.
        const auto handler = weak.lock();
        if (!handler) return;
        SocketEvent event = MigretionMethodClass::ToSocketEvent(name, ConvertJson<base::Json>(args));
        (*handler)(event);
    });
    // Replaces the provisional id with the client's own, which Off needs to remove exactly this
    // handler.
    registration.clientId = static_cast<std::uint64_t>(id);
}

// Adding the same handler twice makes two registrations, and each needs its own Off. An empty
// handler is ignored.
void QXSocketIOComponent::On(const std::string& name, const SocketHandler& handler) {
    if (!handler) return;
    std::vector<Registration>& list = handlers_[name];
    list.push_back(Registration{handler, 0});
    RegisterOnClient(name, list.back());
}

// Removes every handler of the name, not just one. Passing an empty handler leaves the name with
// none, since On ignores it.
void QXSocketIOComponent::OnReplace(const std::string& name, const SocketHandler& handler) {
    if (client_) client_->Off(name);
    handlers_.erase(name);
    On(name, handler);
}

// Handlers are matched by identity, so the caller must keep the object it gave to On; a second one
// wrapping the same function does not match. Of duplicates the latest goes first: with A, B, A
// registered, Off(A) leaves A, B.
void QXSocketIOComponent::Off(const std::string& name, const SocketHandler& handler) {
    auto list = handlers_.find(name);
    if (list == handlers_.end()) return;
    auto& registrations = list->second;
    auto found = std::find_if(registrations.rbegin(), registrations.rend(),
                              [&](const Registration& r) { return r.handler == handler; });
    if (found == registrations.rend()) return;
    if (client_) client_->Off(name, static_cast<net::SocketIoClient::HandlerId>(found->clientId));
    // base() of a reverse iterator points one past its element, so it is advanced first. For the
    // last of three entries, found.base() is the end and next(found).base() is index 2.
    registrations.erase(std::next(found).base());
    // Dropping the empty list ends the life of registrations, so nothing may use that reference
    // afterwards.
    if (registrations.empty()) handlers_.erase(list);
}

void QXSocketIOComponent::AllOff() {
    if (client_) client_->AllOff();
    handlers_.clear();
}

std::size_t QXSocketIOComponent::HandlerCount(const std::string& name) const {
    // Uses find because operator[] would add an empty list for the name asked about.
    const auto list = handlers_.find(name);
    return list == handlers_.end() ? 0 : list->second.size();
}

void QXSocketIOComponent::Emit(const std::string& name) {
    if (client_) client_->Emit(name);
}

void QXSocketIOComponent::Emit(const std::string& name, SocketAck ack) {
    if (!ack) {
        Emit(name);
        return;
    }
    if (!client_) {
        // Without a client the callback runs at once, before Emit returns, so the caller must be
        // ready for it by then. An empty list also stands for a failed reply.
        ack(base::Json::array());
        return;
    }
    client_->Emit(name, {}, [ack = std::move(ack)](const net::SocketIoAckReply& reply) {
        ack(reply.ok ? MigretionMethodClass::ToAckItems(ConvertJson<base::Json>(reply.args)) : base::Json::array());
    });
}

void QXSocketIOComponent::Emit(const std::string& name, const base::Json& data) {
    if (client_) client_->Emit(name, ConvertJson<decltype(net::SocketIoAckReply::args)>(MigretionMethodClass::ToArgument(data)));
}

void QXSocketIOComponent::Emit(const std::string& name, const base::Json& data, SocketAck ack) {
    if (!client_) {
        if (ack) ack(base::Json::array());
        return;
    }
    using WireJson = decltype(net::SocketIoAckReply::args);
    // The map is wrapped in a one-element array so that it forms the event's single argument:
    // {"room": "7"} goes out as [{"room": "7"}].
    client_->Emit(name, WireJson::array({ConvertJson<WireJson>(MigretionMethodClass::ToArgument(data))}),
                  [ack = std::move(ack)](const net::SocketIoAckReply& reply) {
                      if (!ack) return;
                      if (!reply.ok) base::Log::Warning(kLog, "no acknowledgement: " + reply.error);
                      ack(reply.ok ? MigretionMethodClass::ToAckItems(ConvertJson<base::Json>(reply.args))
                                   : base::Json::array());
                  });
}

void QXSocketIOComponent::enablePingUI(bool value) {
    _enablePingUI = value;
    // Refreshes at once instead of leaving the old display until the next scheduled run.
    UpdatePingTimeUI();
}

void QXSocketIOComponent::UpdatePingTimeUI() {
    if (!_enablePingUI || !connected) {
        if (signalObject) signalObject->SetActive(false);
        return;
    }
    double rtt = LastRoundTripMs();
    if (MyRealtimeManager::IsConnected()) {
        if (MyRealtimeManager::IsOfflineMode()) {
            // An offline session still shows a signal: an unmeasured -1 becomes 1, and anything
            // above 100 is cut to 100.
            rtt = std::clamp(rtt, 1.0, 100.0);
        } else {
            // While the realtime session is online its own delay replaces the socket's, as both
            // share one indicator.
            rtt = MyRealtimeManager::RoundTripTime();
        }
    }
    lastPingTime = static_cast<float>(rtt);
    if (signalObject) signalObject->SetActive(lastPingTime > 0);
    const float range = maxPing - minPing;
    // Places the ping between the limits as 0 to 1: with limits 50 and 250, a ping of 150 gives
    // 0.5 and 400 gives 1. Equal or reversed limits give 0, which avoids dividing by zero.
    pingNormalTime = range > 0 ? std::clamp((lastPingTime - minPing) / range, 0.0f, 1.0f) : 0.0f;
    const engine::Color tint = colorRange.Evaluate(pingNormalTime);
    if (signalLbl) {
        signalLbl->SetColor(tint);
        const long whole = std::lround(std::max(0.0f, lastPingTime));
        std::string text = std::to_string(whole);
        // Pads to two digits, so 7 shows as "07ms" while 120 stays "120ms".
        if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
        signalLbl->SetText(text + "ms");
    }
    // Only mobile data selects the data sprites; every other state, including no network, uses the
    // Wi-Fi ones.
    const auto& sprites = engine::App::InternetReachability() == engine::Reachability::ViaCarrierDataNetwork
                              ? signalDataSprite
                              : signalWifiSprite;
    if (signalImage) {
        signalImage->SetColor(tint);
        if (!sprites.empty()) {
            // Rounding up means only a normalised ping of 0 gets the first sprite. With four
            // sprites, 0.5 gives 1.5 and so index 2, and 1 gives index 3. The subtraction is sound
            // because the list was found non-empty.
            const auto index = static_cast<std::size_t>(
                std::ceil(pingNormalTime * static_cast<float>(sprites.size() - 1)));
            const engine::Ref<engine::SpriteAsset>& asset = sprites[std::min(index, sprites.size() - 1)];
            // An unset entry leaves the previous sprite in place, though the tint has already
            // changed.
            if (asset) {
                engine::Sprite sprite;
                sprite.name = asset->Name();
                sprite.rect = {0.0f, 0.0f, static_cast<float>(asset->Width()), static_cast<float>(asset->Height())};
                signalImage->SetSprite(std::make_shared<const engine::Sprite>(std::move(sprite)));
            }
        }
    }
}

}  // namespace game
