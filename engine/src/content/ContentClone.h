#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

namespace engine::detail {

/// Cloning of content types, the seam `Clone` goes through. Between Begin and Finish, every
/// copied object and component is noted so that references inside the copy can be pointed at
/// the copy instead of the original.
void BeginContentClone();
/// A copy of a registered component made through its Archive: a fresh instance with every
/// declared field copied (undeclared fields keep their defaults). Empty for types that are not
/// registered, which are copied by their copy constructor instead.
Ref<Component> CopyContentComponent(const Component& original);
void NoteClonedObject(const SceneObject& original, SceneObject& copy);
/// Remaps references and event bindings of the copies made since Begin.
void FinishContentClone();

/// Called when a component is destroyed: a content component's references and bindings are
/// emptied at the next scene change or when the client ends (not at once: a late reply may
/// still read them), so cycles between destroyed components are freed.
void NoteDestroyedComponent(Component& component);

/// Empties the references and bindings a content component holds, so cycles between
/// destroyed components are freed.
void ReleaseContentReferences(Component& component);

}  // namespace engine::detail
