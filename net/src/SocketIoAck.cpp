#include <net/SocketIoAck.h>

#include <atomic>

namespace net {

struct SocketIoAck::State {
    std::function<void(sio::Json)> send;  // takes the list by value
    Writer write;                         // or writes it from a reference
    std::atomic<bool> sent{false};
};

SocketIoAck::SocketIoAck(std::function<void(sio::Json args)> send) : state_(std::make_shared<State>()) {
    state_->send = std::move(send);
}

SocketIoAck SocketIoAck::Writing(Writer write) {
    SocketIoAck ack;
    ack.state_ = std::make_shared<State>();
    ack.state_->write = std::move(write);
    return ack;
}

void SocketIoAck::operator()() const {
    (*this)(sio::Json::array());
}

void SocketIoAck::operator()(const sio::Json& args) const {
    if (!state_ || state_->sent.exchange(true)) {
        return;
    }
    if (state_->write) {
        state_->write(args);
        return;
    }
    if (args.is_array()) {
        state_->send(args);
    } else {
        state_->send(args.is_null() ? sio::Json::array() : sio::Json::array({args}));
    }
}

void SocketIoAck::operator()(sio::Json&& args) const {
    if (!state_ || state_->sent.exchange(true)) {
        return;
    }
    if (state_->write) {
        state_->write(args);
        return;
    }
    if (!args.is_array()) {
        args = args.is_null() ? sio::Json::array() : sio::Json::array({std::move(args)});
    }
    state_->send(std::move(args));
}

}  // namespace net
