#pragma once

#include <engine/content/Archive.h>
#include <engine/content/ContentError.h>

#include <base/Json.h>

#include <string_view>

namespace engine {

namespace detail {
ContentErrors ReadRecordSlot(const base::Json& json, const Slot& slot, ReadMode mode, std::string_view context);
base::Json WriteRecordSlot(const Slot& slot);
}  // namespace detail

/// Reads a plain record (any type with `Serialize(Archive&)`, or a list of them) from JSON.
/// Lenient for wire records, strict for content; answers the problems found (empty: none).
/// References to objects cannot be read this way (they need a scene file) and are errors.
/// Asset references ("res:path") load through `Builtin`.
template <class T>
ContentErrors ReadRecord(const base::Json& json, T& record, ReadMode mode = ReadMode::Lenient,
                         std::string_view context = "record") {
    return detail::ReadRecordSlot(json, MakeSlot(record), mode, context);
}

/// The record as JSON: fields in declaration order, enums as numbers, references as null
/// and assets as their path.
template <class T>
[[nodiscard]] base::Json WriteRecord(T& record) {
    return detail::WriteRecordSlot(MakeSlot(record));
}

}  // namespace engine
