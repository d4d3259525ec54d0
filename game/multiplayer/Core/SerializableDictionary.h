#pragma once

#include <base/Log.h>

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace game {

/// A dictionary that content files can hold: saved as two parallel lists, `keys` and `values`,
/// and rebuilt from them after a load. Enumerates in key order.
template <class K, class V>
class SerializableDictionary : public std::map<K, V> {
public:
    std::vector<K> keys;
    std::vector<V> values;

    virtual ~SerializableDictionary() = default;

    /// Copies the pairs into the two lists, in enumeration order.
    virtual void OnBeforeSerialize() {
        keys.clear();
        values.clear();
        for (const auto& [key, value] : *this) {
            keys.push_back(key);
            values.push_back(value);
        }
    }

    /// Rebuilds the dictionary from the lists. Lists of different lengths leave it empty; a
    /// repeated key stops the rebuild at that pair (the pairs before it stay). Both are logged
    /// as errors; the error text is returned as well (empty when all went in).
    virtual std::string OnAfterDeserialize() {
        this->clear();
        std::string error;
        if (keys.size() != values.size()) {
            error = "there are " + std::to_string(keys.size()) + " keys and " + std::to_string(values.size()) +
                    " values after deserialization. Make sure that both key and value types are serializable.";
        } else {
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (!this->emplace(keys[i], values[i]).second) {
                    error = "An item with the same key has already been added (pair " + std::to_string(i) + ").";
                    break;
                }
            }
        }
        if (!error.empty()) base::Log::Error("game.multiplayer", error);
        return error;
    }
};

}  // namespace game
