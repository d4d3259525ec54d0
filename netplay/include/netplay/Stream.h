#pragma once

#include <netplay/Values.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace netplay {

/// One state-stream message of a view: the owner's observed components append values in a
/// fixed order, every other client's same components read them back in that order. A read of
/// the wrong type or past the end fails the stream: the rest of the message is skipped and the
/// values read before stay applied.
class Stream final {
public:
    /// A stream to write.
    Stream() = default;
    /// A stream to read: values as sent, with the sender and the room clock at sending.
    Stream(ObjectArray values, ActorNumber sender, double sentServerTime)
        : values_(std::move(values)), sender_(sender), sentServerTime_(sentServerTime), writing_(false) {}

    [[nodiscard]] bool IsWriting() const noexcept { return writing_; }
    [[nodiscard]] bool IsReading() const noexcept { return !writing_; }
    [[nodiscard]] ActorNumber Sender() const noexcept { return sender_; }
    [[nodiscard]] double SentServerTime() const noexcept { return sentServerTime_; }
    [[nodiscard]] bool Failed() const noexcept { return failed_; }
    [[nodiscard]] std::size_t Count() const noexcept { return values_.size(); }
    [[nodiscard]] const ObjectArray& Values() const noexcept { return values_; }
    [[nodiscard]] ObjectArray TakeValues() { return std::move(values_); }

    template <class T>
    void Write(T&& value) {
        if (writing_) values_.push_back(ToValue(std::forward<T>(value)));
    }
    /// The next value into `out`; false (and the stream failed) when it is missing or of another type.
    template <Carried T>
    bool Read(T& out) {
        if (writing_ || failed_ || next_ >= values_.size() || !ValueTraits<T>::Matches(values_[next_])) {
            failed_ = true;
            return false;
        }
        out = ValueTraits<T>::Get(values_[next_++]);
        return true;
    }
    /// Writes `value` when writing, reads into it when reading.
    template <Carried T>
    bool Serialize(T& value) {
        if (writing_) {
            Write(value);
            return true;
        }
        return Read(value);
    }

private:
    ObjectArray values_;
    std::size_t next_ = 0;
    ActorNumber sender_{};
    double sentServerTime_ = 0;
    bool writing_ = true;
    bool failed_ = false;
};

/// A component a view observes: called at the serialisation rate on the controlling client to
/// write, and for each message received elsewhere to read.
class StreamObserver {
public:
    virtual ~StreamObserver() = default;
    virtual void OnSerializeView(Stream& stream, bool writing) = 0;
};

}  // namespace netplay
