#pragma once

// Forward declarations of net's public types.
namespace net {

class HttpClient;
struct HttpClientOptions;
struct HttpRequest;
struct HttpResult;
class HttpListener;
struct HttpServerRequest;
struct HttpResponse;
class IoThread;
class WebSocket;
class WebSocketUpgrade;
struct WebSocketOptions;
class SocketIoAck;
class SocketIoClient;
class SocketIoServer;
class SocketIoSocket;

namespace eio {
struct Packet;
struct Handshake;
}  // namespace eio

namespace sio {
struct Packet;
}  // namespace sio

namespace room {
struct Frame;
class Value;
class Transport;
class TransportListener;
class RoomClient;
class RoomCallbacks;
struct RoomClientOptions;
struct RoomOptions;
struct RoomInfo;
struct Player;
}  // namespace room

namespace chat {
class ChatClient;
class ChatListener;
struct ChatClientOptions;
struct ChatMessage;
}  // namespace chat

}  // namespace net
