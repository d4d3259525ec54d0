/*
 * Builds the geometry of a graphic on demand: a late frame rebuilds the mesh only when it is
 * marked dirty. OnPopulateMesh supplies the vertices, by default one coloured quad over the Rect.
 */
#include <engine/ui/MeshGraphic.h>

#include <base/Log.h>

#include <engine/ui/Canvas.h>

#include <exception>

namespace ui {

bool UiMesh::AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const auto n = static_cast<std::uint32_t>(vertices_.size());
    // Indices must name vertices already added, so vertices come first; a refused triangle leaves
    // the mesh unchanged.
    if (a >= n || b >= n || c >= n) return false;
    indices_.insert(indices_.end(), {a, b, c});
    return true;
}

void MeshGraphic::Rebuild() {
    mesh_.Clear();
    // Cleared before building, so a build that throws is not repeated every frame.
    dirty_ = false;
    ++builds_;
    try {
        OnPopulateMesh(mesh_);
    } catch (const std::exception& e) {
        base::Log::Exception("ui.mesh", "'" + std::string(Name()) + "' failed to build its mesh: " + e.what());
        // Drops whatever was added before the failure, so no half-built mesh remains.
        mesh_.Clear();
    }
}

void MeshGraphic::OnPopulateMesh(UiMesh& mesh) {
    const engine::Ref<Rect> rect = Get<Rect>();
    const Box box = rect ? rect->LocalBox() : Box{};
    const engine::Color color = GetColor();
    const std::uint32_t a = mesh.AddVertex({{box.x, box.y}, color, {0, 0}});
    const std::uint32_t b = mesh.AddVertex({{box.x, box.y + box.height}, color, {0, 1}});
    const std::uint32_t c = mesh.AddVertex({{box.x + box.width, box.y + box.height}, color, {1, 1}});
    const std::uint32_t d = mesh.AddVertex({{box.x + box.width, box.y}, color, {1, 0}});
    // Two triangles share the diagonal from lower left to upper right.
    mesh.AddTriangle(a, b, c);
    mesh.AddTriangle(a, c, d);
}

void MeshGraphic::OnLateFrame() {
    if (dirty_) Rebuild();
}

}  // namespace ui
