#pragma once

namespace kit {

/// Registers the kit's component types with the engine's registry under their own names
/// ("CharacterController", "ItemManager", ...), so templates can name them. Idempotent;
/// any thread, before content naming them is loaded.
void RegisterCharacterTypes();

}  // namespace kit
