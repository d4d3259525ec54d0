/*
 * Keeps two name tables in which a name's position is its number: one grows as tags are defined,
 * the other has a fixed set of layer slots. Tag numbers follow the order of definition, while
 * layer numbers are picked by the caller and double as bit positions in a LayerMask.
 */
#include <engine/core/TagsAndLayers.h>

#include <base/Log.h>

#include <algorithm>
#include <string>

namespace engine {

// Untagged takes index 0, so the first new tag gets 1.
Tags::Tags() { names_.emplace_back(Untagged); }

int Tags::Define(std::string_view name) {
    if (name.empty()) return -1;
    if (const int existing = Find(name); existing >= 0) return existing;
    names_.emplace_back(name);
    return static_cast<int>(names_.size()) - 1;
}

int Tags::Find(std::string_view name) const {
    auto it = std::find(names_.begin(), names_.end(), name);
    return it == names_.end() ? -1 : static_cast<int>(it - names_.begin());
}

std::string_view Tags::Name(int tag) const {
    return tag >= 0 && static_cast<std::size_t>(tag) < names_.size() ? std::string_view(names_[static_cast<std::size_t>(tag)])
                                                                     : std::string_view();
}

Layers::Layers() : names_(Count) { names_[0] = "Default"; }

bool Layers::Define(int layer, std::string_view name) {
    if (layer < 0 || layer >= Count) {
        base::Log::Error("engine.layers", "layer " + std::to_string(layer) + " is out of range 0..31; not named");
        return false;
    }
    const int taken = NameToLayer(name);
    // A layer may be given its own name again, but not another layer's, because NameToLayer stops
    // at the first match.
    if (name.empty() || (taken >= 0 && taken != layer)) {
        base::Log::Error("engine.layers", "layer name \"" + std::string(name) + "\" is empty or taken; not named");
        return false;
    }
    names_[static_cast<std::size_t>(layer)] = std::string(name);
    return true;
}

int Layers::NameToLayer(std::string_view name) const {
    // Unnamed layers hold empty strings, so an empty name would otherwise match the first of them.
    if (name.empty()) return -1;
    auto it = std::find(names_.begin(), names_.end(), name);
    return it == names_.end() ? -1 : static_cast<int>(it - names_.begin());
}

std::string_view Layers::LayerToName(int layer) const {
    return layer >= 0 && layer < Count ? std::string_view(names_[static_cast<std::size_t>(layer)]) : std::string_view();
}

LayerMask LayerMask::Named(std::initializer_list<std::string_view> names) {
    LayerMask mask;
    const Layers& layers = Layers::Current();
    for (std::string_view name : names) {
        const int layer = layers.NameToLayer(name);
        // Unknown names add nothing to the mask. Layer 5 sets 1u << 5, which is 32.
        if (layer >= 0) mask.bits |= 1u << layer;
    }
    return mask;
}

}  // namespace engine
