#pragma once

#include <chrono>
#include <thread>

namespace sf_test {

/// Polls `done` until it answers true or `limit` passes; false on time-out. The limit is a
/// generous bound for a loaded machine, never a measurement.
template <class Predicate>
bool WaitUntil(Predicate&& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace sf_test
