#pragma once

#include <optional>
#include <string>

namespace engine::detail {

/// Called as a scene activates: loads its baked mesh (`bytes`, read from `label`), or clears
/// the client's mesh when the scene has none. A damaged mesh is logged and leaves no mesh.
void UseSceneNavMesh(const std::string& label, const std::optional<std::string>& bytes);

}  // namespace engine::detail
