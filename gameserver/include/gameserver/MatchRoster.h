#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace gameserver {

/// Who may enter each running match's realtime room: its participants that have not left and
/// its watchers. The logic strand writes it at every change; the relay's thread reads it.
class MatchRoster final {
public:
    enum class Answer { NotAMatch, Member, NotMember };

    void Set(const std::string& roomId, std::set<std::string> users) {
        std::lock_guard lock(mutex_);
        rooms_[roomId] = std::move(users);
    }
    void Erase(const std::string& roomId) {
        std::lock_guard lock(mutex_);
        rooms_.erase(roomId);
    }
    [[nodiscard]] Answer Check(std::string_view userId, std::string_view roomId) const {
        std::lock_guard lock(mutex_);
        auto it = rooms_.find(roomId);
        if (it == rooms_.end()) return Answer::NotAMatch;
        return it->second.contains(std::string(userId)) ? Answer::Member : Answer::NotMember;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::set<std::string>, std::less<>> rooms_;
};

}  // namespace gameserver
