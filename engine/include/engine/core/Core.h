#pragma once

// The engine's runtime core in one include: objects, components, the frame, routines,
// delayed calls, events and messages.
#include <engine/core/Client.h>
#include <engine/core/Clock.h>
#include <engine/core/Component.h>
#include <engine/core/DebugOverlay.h>
#include <engine/core/Dispatcher.h>
#include <engine/core/Event.h>
#include <engine/core/Methods.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/content/Scene.h>
#include <engine/core/SceneObject.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/core/Transform.h>
