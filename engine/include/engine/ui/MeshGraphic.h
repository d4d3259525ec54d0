#pragma once

#include <engine/render/Color.h>
#include <engine/ui/Graphic.h>

#include <glm/vec2.hpp>

#include <cstdint>
#include <vector>

namespace ui {

/// One corner of a UI mesh: a point in the graphic's local space (from its pivot), a colour
/// and texture coordinates.
struct UiVertex {
    glm::vec2 position{0.0f};
    engine::Color color = engine::Color::White();
    glm::vec2 uv{0.0f};
};

/// The triangles a UI graphic draws.
class UiMesh final {
public:
    void Clear() noexcept {
        vertices_.clear();
        indices_.clear();
    }
    /// Answers the new vertex's index.
    std::uint32_t AddVertex(const UiVertex& v) {
        vertices_.push_back(v);
        return static_cast<std::uint32_t>(vertices_.size() - 1);
    }
    /// Indices past the vertices added so far are refused (false).
    bool AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    [[nodiscard]] const std::vector<UiVertex>& Vertices() const noexcept { return vertices_; }
    [[nodiscard]] const std::vector<std::uint32_t>& Indices() const noexcept { return indices_; }
    [[nodiscard]] std::size_t TriangleCount() const noexcept { return indices_.size() / 3; }

private:
    std::vector<UiVertex> vertices_;
    std::vector<std::uint32_t> indices_;
};

/// A UI graphic that builds its own mesh (route lines, charts): derive and fill
/// `OnPopulateMesh`. The mesh is built when the graphic first shows and again in the late step
/// after `SetVerticesDirty`; a subclass overriding `OnLateFrame` calls this one's. Without an
/// override the mesh is the graphic's rectangle in its colour.
class MeshGraphic : public Graphic {
public:
    void SetVerticesDirty() noexcept { dirty_ = true; }
    [[nodiscard]] bool IsDirty() const noexcept { return dirty_; }
    /// The mesh of the last build.
    [[nodiscard]] const UiMesh& Mesh() const noexcept { return mesh_; }
    /// Builds the mesh now.
    void Rebuild();
    /// Times the mesh was built, for tests of what triggers a build.
    [[nodiscard]] int BuildCount() const noexcept { return builds_; }

protected:
    MeshGraphic() = default;
    MeshGraphic(const MeshGraphic& other) : Graphic(other) {}
    virtual void OnPopulateMesh(UiMesh& mesh);
    void OnActivate() override { dirty_ = true; }
    void OnLateFrame() override;

private:
    UiMesh mesh_;
    int builds_ = 0;
    bool dirty_ = true;
};

}  // namespace ui
