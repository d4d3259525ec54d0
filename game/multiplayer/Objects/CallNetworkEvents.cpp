/*
 * Turns a scene event into a remote call and back into a local event on each receiving client. The
 * Call entry points raise nothing themselves: they pass a fixed number through an Invoke method to
 * Send, and the remote receiver raises the event with that number. Before raising, the receiver on
 * the master client may write the call as texts to the scene database, with the name of a
 * SceneUpdate method. A replay calls that method with the same texts, which parses them, checks
 * the range and joins the live path at the Raise helpers, past both sending and recording.
 */
#include <game/multiplayer/Objects/CallNetworkEvents.h>

#include <game/multiplayer/Objects/SceneRecordWriter.h>

#include <base/Log.h>
#include <netplay/Network.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

namespace game {

namespace {

constexpr const char* kContext = "CallNetworkEvents";

std::string IntText(std::int32_t v) {
    return std::to_string(v);
}

// Writes the shortest text that reads back as the same float, so 0.1f becomes "0.1" and ParseFloat
// returns 0.1f again. The text does not depend on the locale. Should the conversion fail, "0"
// keeps the record parseable.
std::string FloatText(float v) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Accepts a text only when the whole of it is a number in range: "12" gives 12, while "", "12a", "
// 12" and "3000000000" give nothing. The end check is what rejects "12a", since from_chars stops
// at the letter and still reports success.
std::optional<std::int32_t> ParseInt(const std::string& text) {
    std::int32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<float> ParseFloat(const std::string& text) {
    float v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars also reads "inf" and "nan", so the finite check is needed besides the error and
    // end checks.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

void CallNetworkEvents::Serialize(engine::Archive& a) {
    a.Field("syncCrossScenes", syncCrossScenes);
    a.Field("holder", holder);
    a.Field("NetworkInvoke1", NetworkInvoke1);
    a.Field("NetworkInvoke2", NetworkInvoke2);
    a.Field("NetworkInvoke3", NetworkInvoke3);
    a.Field("NetworkInvoke4", NetworkInvoke4);
    a.Field("NetworkInvoke5", NetworkInvoke5);
    a.Field("NetworkGameObjectInvoke1", NetworkGameObjectInvoke1);
    a.Field("NetworkGameObjectInvoke2", NetworkGameObjectInvoke2);
    a.Field("NetworkGameObjectInvoke3", NetworkGameObjectInvoke3);
    a.Field("NetworkGameObjectInvoke4", NetworkGameObjectInvoke4);
    a.Field("NetworkSingleInvoke1", NetworkSingleInvoke1);
    // Methods are bound by name. The three SceneUpdate names below must stay equal to the texts
    // handed to SceneRecordWriter::Write, and renaming one would also cut off records written
    // under the old name.
    a.Method("CallNetworkInvoke1", &CallNetworkEvents::CallNetworkInvoke1);
    a.Method("CallNetworkInvoke2", &CallNetworkEvents::CallNetworkInvoke2);
    a.Method("CallNetworkInvoke3", &CallNetworkEvents::CallNetworkInvoke3);
    a.Method("CallNetworkInvoke4", &CallNetworkEvents::CallNetworkInvoke4);
    a.Method("CallNetworkInvoke5", &CallNetworkEvents::CallNetworkInvoke5);
    a.Method("CallGameObjectInvoke1", &CallNetworkEvents::CallGameObjectInvoke1);
    a.Method("CallGameObjectInvoke2", &CallNetworkEvents::CallGameObjectInvoke2);
    a.Method("CallGameObjectInvoke3", &CallNetworkEvents::CallGameObjectInvoke3);
    a.Method("CallGameObjectInvoke4", &CallNetworkEvents::CallGameObjectInvoke4);
    a.Method("CallFloatInvoke1", &CallNetworkEvents::CallFloatInvoke1);
    a.Method("SceneUpdateNoInputInvokeEvent", &CallNetworkEvents::SceneUpdateNoInputInvokeEvent);
    a.Method("SceneUpdateGameObjectInvokeEvent", &CallNetworkEvents::SceneUpdateGameObjectInvokeEvent);
    a.Method("SceneUpdateFloatInvokeEvent", &CallNetworkEvents::SceneUpdateFloatInvokeEvent);
}

void CallNetworkEvents::RegisterRemoteMethods() {
    using netplay::RemoteMethods;
    // These names are the ones passed to Send; a name changed in one place alone no longer reaches
    // its receiver.
    RemoteMethods::Register<CallNetworkEvents>("InvokeNoInputEvent", &CallNetworkEvents::InvokeNoInputEvent);
    RemoteMethods::Register<CallNetworkEvents>("GameObjectInvoke", &CallNetworkEvents::GameObjectInvoke);
    RemoteMethods::Register<CallNetworkEvents>("FloatInvoke", &CallNetworkEvents::FloatInvoke);
}

// ---- sending ----

void CallNetworkEvents::Send(const std::string& method, netplay::ObjectArray args) const {
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    if (!view) {
        base::Log::Error(kContext, std::string(Owner()->Name()) + " has no network view; " + method + " is not sent");
        return;
    }
    // Buffered calls are kept by the room for players who join later; without `syncCrossScenes`
    // only the players present get the call.
    const net::room::Target target = syncCrossScenes ? net::room::Target::AllBuffered : net::room::Target::All;
    if (!view->SendCall(method, target, std::move(args))) {
        base::Log::Warning(kContext, method + " of " + std::string(Owner()->Name()) + " could not be sent");
    }
}

void CallNetworkEvents::InvokeEvent(std::int32_t number) {
    // Zero means no event and is dropped before it costs a call. Other numbers are sent unchecked,
    // and the receiver's switch decides: 6 raises nothing and logs a warning.
    if (number == 0) return;
    Send("InvokeNoInputEvent", netplay::Arguments(number));
}

void CallNetworkEvents::InvokeGameObjectEvent(const engine::Ref<engine::SceneObject>& target, std::int32_t number) {
    if (number == 0 || !target) return;
    // An object reference means nothing on another client, so the target travels as its view id. A
    // target without a view cannot be named that way and is skipped silently.
    const engine::Ref<netplay::NetView> view = target->Get<netplay::NetView>();
    if (!view) return;
    Send("GameObjectInvoke", netplay::Arguments(Number(view->ViewId()), number));
}

void CallNetworkEvents::InvokeSingleEvent(float value, std::int32_t number) {
    if (number == 0) return;
    Send("FloatInvoke", netplay::Arguments(value, number));
}

// ---- receiving (any player may raise a scene event, so the sender is not checked) ----

bool CallNetworkEvents::Records() const {
    const net::room::RoomClient* room = netplay::Network::Room();
    // Each client receives the call, so limiting the writing to the master gives one record per
    // call instead of one per client. Outside a room the pointer is null and nothing is recorded.
    return syncCrossScenes && room != nullptr && room->IsMasterClient() && SceneRecordWriter::ChatBoxConnected();
}

// Shared by the live receiver and the replay, so it must neither send nor record; otherwise
// replaying a record would produce new calls or new records.
void CallNetworkEvents::RaiseNoInput(std::int32_t number) {
    switch (number) {
        case 1: NetworkInvoke1.Raise(); break;
        case 2: NetworkInvoke2.Raise(); break;
        case 3: NetworkInvoke3.Raise(); break;
        case 4: NetworkInvoke4.Raise(); break;
        case 5: NetworkInvoke5.Raise(); break;
        default: base::Log::Warning(kContext, "no scene event " + IntText(number)); break;
    }
}

void CallNetworkEvents::RaiseGameObject(std::int32_t number, const engine::Ref<engine::SceneObject>& object) {
    switch (number) {
        case 1: NetworkGameObjectInvoke1.Raise(object); break;
        case 2: NetworkGameObjectInvoke2.Raise(object); break;
        case 3: NetworkGameObjectInvoke3.Raise(object); break;
        case 4: NetworkGameObjectInvoke4.Raise(object); break;
        default: base::Log::Warning(kContext, "no object event " + IntText(number)); break;
    }
}

void CallNetworkEvents::InvokeNoInputEvent(std::int32_t number, const netplay::CallInfo& /*info*/) {
    // The record is written before the event is raised, so records keep the order of the calls
    // even if a listener starts another one. A failed write does not stop the event.
    if (Records()) (void)SceneRecordWriter::Write(holder ? holder : Owner(), "SceneUpdateNoInputInvokeEvent", {IntText(number)});
    RaiseNoInput(number);
}

void CallNetworkEvents::GameObjectInvoke(std::int32_t viewId, std::int32_t number, const netplay::CallInfo& /*info*/) {
    // The id is resolved on this client. The record below needs just the number of the id, so it
    // is written even when the view is not found here; only the raise needs the object.
    const engine::Ref<netplay::NetView> view = netplay::Network::Find(netplay::ViewId{viewId});
    if (Records()) {
        (void)SceneRecordWriter::Write(holder ? holder : Owner(), "SceneUpdateGameObjectInvokeEvent",
                                       {IntText(viewId), IntText(number)});
    }
    if (!view) {
        base::Log::Warning(kContext, "no view " + IntText(viewId) + " for an object event");
        return;
    }
    RaiseGameObject(number, view->Owner());
}

void CallNetworkEvents::FloatInvoke(float value, std::int32_t number, const netplay::CallInfo& /*info*/) {
    // Checked ahead of the recording, because ParseFloat would refuse such a value on replay.
    if (!std::isfinite(value)) {
        base::Log::Error(kContext, "a number event with a value that is not finite; ignored");
        return;
    }
    if (Records()) {
        (void)SceneRecordWriter::Write(holder ? holder : Owner(), "SceneUpdateFloatInvokeEvent",
                                       {FloatText(value), IntText(number)});
    }
    // There is a single float event, so other numbers raise nothing here and, unlike in the
    // switches above, log nothing.
    if (number == 1) NetworkSingleInvoke1.Raise(value);
}

// ---- scene replay: raises only ----

void CallNetworkEvents::SceneUpdateNoInputInvokeEvent(std::vector<std::string> args) {
    // The empty test must come before args[0] is read. Both a missing and an unreadable text end
    // up as no number, so one check covers them together with the range.
    const std::optional<std::int32_t> number = args.empty() ? std::nullopt : ParseInt(args[0]);
    if (!number || *number < 1 || *number > 5) {
        base::Log::Error(kContext, "a recorded scene event without a number 1..5; ignored");
        return;
    }
    RaiseNoInput(*number);
}

void CallNetworkEvents::SceneUpdateGameObjectInvokeEvent(std::vector<std::string> args) {
    // Texts come in the order they were recorded, view id first: {"1003", "2"} raises object event
    // 2 for view 1003. With fewer than two texts neither is read.
    const std::optional<std::int32_t> viewId = args.size() < 2 ? std::nullopt : ParseInt(args[0]);
    const std::optional<std::int32_t> number = args.size() < 2 ? std::nullopt : ParseInt(args[1]);
    if (!viewId || !number || *number < 1 || *number > 4) {
        base::Log::Error(kContext, "a recorded object event without a view id and a number 1..4; ignored");
        return;
    }
    const engine::Ref<netplay::NetView> view = netplay::Network::Find(netplay::ViewId{*viewId});
    // The object may not exist when the record is replayed; the event is then dropped without a
    // log line.
    if (view) RaiseGameObject(*number, view->Owner());
}

void CallNetworkEvents::SceneUpdateFloatInvokeEvent(std::vector<std::string> args) {
    // Compared as text, which suffices because IntText writes 1 as "1". The value comes first and
    // the number second, as in FloatInvoke.
    if (args.size() < 2 || args[1] != "1") return;
    const std::optional<float> value = ParseFloat(args[0]);
    if (!value) {
        base::Log::Error(kContext, "a recorded number event with no number; ignored");
        return;
    }
    NetworkSingleInvoke1.Raise(*value);
}

}  // namespace game
