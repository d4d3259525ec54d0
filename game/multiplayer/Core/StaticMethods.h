#pragma once

#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <cstddef>
#include <string>
#include <vector>

namespace game {

/// Helpers every networked component uses. Main loop only.
class StaticMethods final {
public:
    StaticMethods() = delete;

    /// The child path from `parent` down to `start`: sibling indices, nearest to `start`
    /// first, so the last entry is the child directly under `parent`. Empty when `start` is
    /// `parent`, and (with a logged error) when `parent` is not an ancestor of `start`.
    [[nodiscard]] static std::vector<int> BuildChildTree(const engine::Ref<engine::SceneObject>& parent,
                                                         const engine::Ref<engine::SceneObject>& start,
                                                         bool debugging = false);
    /// The object a child path names below `start` (walked from the last entry to the first);
    /// empty for an empty path, a negative index or one beyond the children of an object.
    [[nodiscard]] static engine::Ref<engine::SceneObject> FindTargetChild(const std::vector<int>& tree,
                                                                          const engine::Ref<engine::SceneObject>& start);
    /// `length` characters drawn uniformly from a-z then 0-9.
    [[nodiscard]] static std::string RandomHash(std::size_t length);
    /// Sets the alpha of each image, then of each text; either list may be absent (null).
    static void SetUIOpacity(float amount, const std::vector<engine::Ref<ui::Image>>* images,
                             const std::vector<engine::Ref<ui::Label>>* texts);
};

}  // namespace game
