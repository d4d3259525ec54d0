#include <net/SocketIoAck.h>

#include <atomic>

namespace net {

struct SocketIoAck::State {
    std::function<void(sio::Json)> send;
    std::atomic<bool> sent{false};
};

SocketIoAck::SocketIoAck(std::function<void(sio::Json args)> send) : state_(std::make_shared<State>()) {
    state_->send = std::move(send);
}

void SocketIoAck::operator()(sio::Json args) const {
    if (!state_ || state_->sent.exchange(true)) {
        return;
    }
    if (!args.is_array()) {
        args = args.is_null() ? sio::Json::array() : sio::Json::array({std::move(args)});
    }
    state_->send(std::move(args));
}

}  // namespace net
