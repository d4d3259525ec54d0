#pragma once

// The engine's runtime core in one include: objects, components, the frame, routines,
// delayed calls, events and messages.
#include <engine/Client.h>
#include <engine/Clock.h>
#include <engine/Component.h>
#include <engine/DebugOverlay.h>
#include <engine/Dispatcher.h>
#include <engine/Event.h>
#include <engine/Methods.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/Scene.h>
#include <engine/SceneObject.h>
#include <engine/TagsAndLayers.h>
#include <engine/Transform.h>
