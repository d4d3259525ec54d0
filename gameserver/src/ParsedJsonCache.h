#pragma once

#include "Core.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace gameserver {

/// The last parsed form of a stored JSON text per user, so a text read again unchanged is not
/// parsed again. An entry answers only for the very text it was parsed from, so a changed text
/// is parsed anew and nothing stale is served. One per thread (thread_local): not shared.
class ParsedJsonCache final {
public:
    static constexpr std::size_t MaxEntries = 4096;

    [[nodiscard]] const Json* Find(const std::string& userId, std::string_view text) const {
        const auto it = entries_.find(userId);
        return it != entries_.end() && it->second.text == text ? &it->second.value : nullptr;
    }
    void Keep(const std::string& userId, std::string_view text, const Json& value) {
        if (entries_.size() >= MaxEntries && !entries_.contains(userId)) entries_.clear();
        Entry& entry = entries_[userId];
        entry.text.assign(text);
        entry.value = value;
    }

private:
    struct Entry {
        std::string text;
        Json value;
    };
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace gameserver
