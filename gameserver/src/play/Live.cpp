/*
 * Finds live matches by user or by room id, giving null when a lookup misses.
 */
#include "play/Live.h"

namespace gameserver::play {

// random is initialised after matchmaker, so the picker may run only once construction is over. A
// zero bound skips the modulo.
Live::Live()
    : matchmaker([this](std::size_t bound) { return bound == 0 ? 0 : static_cast<std::size_t>(random() % bound); }),
      random(std::random_device{}()) {}

std::shared_ptr<match::Match> Live::MatchOf(const std::string& userId) const {
    auto it = matchOf.find(userId);
    return it == matchOf.end() ? nullptr : Find(it->second);
}

std::shared_ptr<match::Match> Live::Find(const std::string& roomId) const {
    auto it = matches.find(roomId);
    return it == matches.end() ? nullptr : it->second;
}

}  // namespace gameserver::play
