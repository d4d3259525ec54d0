#pragma once

#include <game/multiplayer/Core/SerializableDictionary.h>

#include <string>

namespace game {

/// Text to text, as content stores team spawn-point names.
class DictionaryOfStringAndString final : public SerializableDictionary<std::string, std::string> {};

}  // namespace game
