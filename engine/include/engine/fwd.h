#pragma once

#include <base/fwd.h>

#include <cstdint>

// Forward declarations of the engine's core types, for headers that only need the names.
namespace engine {

enum class InstanceId : std::uint64_t {};

class RefCounted;
class Object;
template <class T>
class Ref;

class Client;
namespace detail {
class FrameRunner;
class Lifecycle;
class RoutineState;
struct ClientState;
}  // namespace detail
class Clock;
class Dispatcher;
class Scene;
class SceneObject;
class Component;
class ContactHooks;
class Transform;
class Routine;
class RoutineHandle;
class DebugOverlay;
class Tags;
class Layers;
struct LayerMask;
template <class... Args>
class Event;

// Defined by the physics layer; named here so components can declare their hooks.
class Collider;
struct Collision;

enum class FramePhase : std::uint8_t;

// navigation
class NavMesh;
class NavMeshData;
class NavAgent;
struct NavMeshPath;

}  // namespace engine
