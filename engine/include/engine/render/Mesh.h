#pragma once

#include <engine/content/Asset.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// One triangle mesh: positions, optional normals, three indices per triangle.
struct MeshData {
    std::string name;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;  ///< empty or one per position
    std::vector<std::uint32_t> indices;
    [[nodiscard]] std::size_t TriangleCount() const noexcept { return indices.size() / 3; }
};

/// One node of a mesh file's hierarchy: a local pose, an optional mesh, children in file order.
struct MeshNode {
    std::string name;
    int parent = -1;
    std::vector<int> children;
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    int mesh = -1;  ///< index into `Meshes()`, -1 for none
    int skin = -1;  ///< index into `Skins()` of the skin its mesh is bound with, -1 for none
};

/// A skin of a mesh file: the bones (joints) its mesh is bound to, in the order its vertices
/// name them, each with the matrix that takes the mesh from its bind pose into the bone's space.
struct MeshSkin {
    std::string name;
    std::vector<int> joints;                     ///< node indices
    std::vector<std::string> jointNames;         ///< the joints' node names, in order
    std::vector<glm::mat4> inverseBindMatrices;  ///< one per joint (identity when the file has none)
    int skeleton = -1;                           ///< the node of the skeleton's root, -1 when unnamed
};

/// A glTF 2.0 file from content (`<path>.gltf` with embedded buffers, or `<path>.glb`): its
/// triangle meshes (triangle primitives only; other modes are skipped with a warning) and its
/// node hierarchy. Immutable once loaded; one shared instance per path and client
/// (`Builtin::Load<MeshAsset>("Meshes/Crate")`, or a "res:" field of a component).
class MeshAsset final : public Asset {
public:
    /// Reads a file's bytes (JSON text or a binary container). Buffers must be inside the
    /// file (data URIs or the binary chunk): external files are refused. Nothing, with the
    /// reason in `error`, when the file is not valid glTF 2.0.
    [[nodiscard]] static Ref<MeshAsset> Parse(std::string_view bytes, std::string_view label, std::string* error);

    [[nodiscard]] const std::vector<MeshData>& Meshes() const noexcept { return meshes_; }
    [[nodiscard]] const std::vector<MeshNode>& Nodes() const noexcept { return nodes_; }
    [[nodiscard]] const std::vector<MeshSkin>& Skins() const noexcept { return skins_; }
    /// The root nodes of the file's default scene, in order.
    [[nodiscard]] const std::vector<int>& Roots() const noexcept { return roots_; }
    /// The node of that name (the first in file order), or -1.
    [[nodiscard]] int FindNode(std::string_view name) const;
    /// Every mesh of the default scene placed by its node's pose relative to the file's root,
    /// merged into one: what renderers and mesh colliders use.
    [[nodiscard]] const MeshData& Combined() const noexcept { return combined_; }

    /// Makes the default scene's node hierarchy as child objects under `parent`: one object per
    /// node, named after it, with its local pose, children in file order, so every client that
    /// loads the same file gets the same child order and paths. Answers the objects made, in
    /// node order (index = node index; empty for nodes outside the default scene).
    std::vector<Ref<SceneObject>> Instantiate(const Ref<SceneObject>& parent) const;

    MeshAsset() = default;

private:
    std::vector<MeshData> meshes_;
    std::vector<MeshNode> nodes_;
    std::vector<MeshSkin> skins_;
    std::vector<int> roots_;
    MeshData combined_;
};

}  // namespace engine
