#pragma once

#include <engine/fwd.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// A client's tag table: names to numbers, "Untagged" is 0. Content defines the rest.
class Tags final {
public:
    static constexpr std::string_view Untagged = "Untagged";
    Tags();
    /// The tag's number, defining it when new; -1 for an empty name.
    int Define(std::string_view name);
    /// The tag's number, or -1 when it is not defined.
    [[nodiscard]] int Find(std::string_view name) const;
    /// The tag's name, or "" for an unknown number.
    [[nodiscard]] std::string_view Name(int tag) const;
    [[nodiscard]] bool IsDefined(std::string_view name) const { return Find(name) >= 0; }
    /// This thread's client table (a default one when the thread runs no client).
    [[nodiscard]] static Tags& Current() noexcept;

private:
    std::vector<std::string> names_;
};

/// A client's layer table: 32 layers, numbered 0..31, layer 0 is "Default".
class Layers final {
public:
    static constexpr int Count = 32;
    Layers();
    /// Names a layer; refused with a logged error outside 0..31 or when the name is taken.
    bool Define(int layer, std::string_view name);
    /// The layer's number, or -1.
    [[nodiscard]] int NameToLayer(std::string_view name) const;
    /// The layer's name, or "" when it is unnamed or out of range.
    [[nodiscard]] std::string_view LayerToName(int layer) const;
    [[nodiscard]] static Layers& Current() noexcept;

private:
    std::vector<std::string> names_;
};

/// A set of layers as bits.
struct LayerMask {
    std::uint32_t bits = 0;

    [[nodiscard]] constexpr bool Contains(int layer) const noexcept {
        return layer >= 0 && layer < Layers::Count && (bits & (1u << layer)) != 0;
    }
    [[nodiscard]] static constexpr LayerMask Everything() noexcept { return {0xffffffffu}; }
    [[nodiscard]] static constexpr LayerMask Of(int layer) noexcept {
        return {layer >= 0 && layer < Layers::Count ? (1u << layer) : 0u};
    }
    /// The mask of the named layers of this thread's client; unknown names are skipped.
    [[nodiscard]] static LayerMask Named(std::initializer_list<std::string_view> names);
    friend constexpr bool operator==(LayerMask, LayerMask) noexcept = default;
};

}  // namespace engine
