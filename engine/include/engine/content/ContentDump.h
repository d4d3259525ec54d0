#pragma once

#include <engine/core/Ref.h>
#include <engine/content/Scene.h>
#include <engine/core/SceneObject.h>

#include <string>

namespace engine {

/// A text picture of a scene or an object tree for tests and debugging: one line per object
/// (depth by indentation; instance id, name, active flag, tag, layer, placement), then one per
/// component (type, enabled) and one per declared field with its value as JSON; references
/// show the target's instance id. The same scene built the same way prints the same text on
/// every machine.
[[nodiscard]] std::string DumpScene(const Ref<Scene>& scene);
[[nodiscard]] std::string DumpObject(const Ref<SceneObject>& object);

}  // namespace engine
