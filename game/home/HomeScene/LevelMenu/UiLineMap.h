#pragma once

#include <engine/ui/Canvas.h>

#include <engine/core/Ref.h>
#include <engine/ui/MeshGraphic.h>

#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The story map's route: a dashed line through its points whose dashes run along it.
class UiLineMap : public ui::MeshGraphic {
public:
    UiLineMap();
    ~UiLineMap() override;

    std::vector<engine::Ref<ui::Rect>> mappoints;
    float lineThickness = 2;
    float dashLength = 10;
    float gapLength = 5;
    /// Canvas units per second.
    float animationSpeed = 5;
    float dashOffset = 0;

    void Serialize(engine::Archive& archive);

protected:
    void OnFrame() override;
    void OnPopulateMesh(ui::UiMesh& mesh) override;
};

}  // namespace game
