/*
 * Turns a function that sends a reply into a copyable handle that answers at most once. Copies
 * share one state, and the first call on any of them wins; later calls, and calls on a handle
 * without state, do nothing. The reply reaches the function as an array: null becomes [], 5
 * becomes [5], and [1,2] stays as it is.
 */
#include <net/SocketIoAck.h>

namespace net {

/// The by-value form: the callback gets the arguments as an array.
struct SocketIoAck::SendState final : State {
    explicit SendState(std::function<void(sio::Json)> s) : send(std::move(s)) {}
    void Answer(const sio::Json& args) override {
        if (args.is_array()) {
            send(args);
        } else {
            send(args.is_null() ? sio::Json::array() : sio::Json::array({args}));
        }
    }
    void Answer(sio::Json&& args) override {
        if (!args.is_array()) {
            args = args.is_null() ? sio::Json::array() : sio::Json::array({std::move(args)});
        }
        send(std::move(args));
    }
    std::function<void(sio::Json)> send;
};

SocketIoAck::SocketIoAck(std::function<void(sio::Json args)> send)
    : state_(std::make_shared<SendState>(std::move(send))) {}

void SocketIoAck::operator()() const {
    (*this)(sio::Json::array());
}

void SocketIoAck::operator()(const sio::Json& args) const {
    if (!state_ || state_->sent.exchange(true)) {
        return;
    }
    state_->Answer(args);
}

void SocketIoAck::operator()(sio::Json&& args) const {
    if (!state_ || state_->sent.exchange(true)) {
        return;
    }
    state_->Answer(std::move(args));
}

}  // namespace net
