#pragma once

namespace engine {

/// Registers every component and data-asset type the engine itself provides (the UI set, sound,
/// animator, renderer, camera, materials, animator controllers) with `ComponentRegistry`, and
/// the methods every component offers to bindings ("SetActive" on its object, "SetEnabled").
/// Runs once per process; later calls return at once. `Client` calls it when it is made, so
/// content never loads before it.
void RegisterEngineTypes();

}  // namespace engine
