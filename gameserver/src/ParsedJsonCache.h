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
    /// About 4 KB an entry: a few megabytes, reached early in a server's life and then held.
    static constexpr std::size_t MaxEntries = 2048;

    /// The value `text` parses to when it is of `kind`, parsed only when this user's last text
    /// differs; null for a text that does not parse to that kind (nothing is kept for it). Valid
    /// until the next call.
    [[nodiscard]] const Json* Parsed(const std::string& userId, std::string_view text, Json::value_t kind) {
        if (const auto it = entries_.find(userId); it != entries_.end() && it->second.text == text) {
            return &it->second.value;
        }
        Json value = Json::parse(text.begin(), text.end(), nullptr, false);
        if (value.type() != kind) return nullptr;
        // One entry makes room at the bound, so the cache's memory stays level instead of
        // emptying and filling again.
        if (entries_.size() >= MaxEntries && !entries_.contains(userId)) entries_.erase(entries_.begin());
        Entry& entry = entries_[userId];
        entry.text.assign(text);
        entry.value = std::move(value);
        return &entry.value;
    }

private:
    struct Entry {
        std::string text;
        Json value;
    };
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace gameserver
