#pragma once

#include <engine/render/Color.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/anim/SplinePath.h>
#include <engine/anim/Tween.h>

#include <glm/vec3.hpp>

#include <functional>

namespace ui {
class Group;
class Graphic;
class Rect;
}  // namespace ui

namespace engine {

/// Which position a move tween changes.
enum class TweenSpace { Local, World };

/// Whether a path tween turns the object along its direction of travel.
enum class PathOrientation { Keep, ToPath };

/// The tweens of this client, advanced in the frame's animation phase (after the animators)
/// on the scaled or unscaled delta. The factories give a `TweenSpec` bound to an object: set
/// its ease, delay, loops, clock and completion, then `Start` it. A tween whose object is
/// destroyed ends silently. Owners are the objects' instance ids, so `Cancel` and
/// `IsTweening` take the object.
class Tweens final {
public:
    /// This client's scheduler (a thread's own when no client runs).
    [[nodiscard]] static TweenScheduler& Scheduler();
    static TweenId Start(TweenSpec spec) { return Scheduler().Start(std::move(spec)); }
    /// Cancels every tween of `object`; their completions do not run.
    static std::size_t Cancel(const Ref<SceneObject>& object);
    [[nodiscard]] static bool IsTweening(const Ref<SceneObject>& object);

    /// Moves the object's position (read when the tween begins) to `to`.
    [[nodiscard]] static TweenSpec Move(const Ref<SceneObject>& object, glm::vec3 to, float seconds,
                                        TweenSpace space = TweenSpace::Local);
    /// Moves a UI rectangle's anchored position (with depth) to `to`.
    [[nodiscard]] static TweenSpec MoveAnchored(const Ref<ui::Rect>& rect, glm::vec3 to, float seconds);
    /// Moves the object's position along `path` (start to end by length, so the eased
    /// progress is the fraction of the distance travelled); with `ToPath` it also faces the
    /// direction of travel. Overshooting eases stop at the ends; a looped path goes round.
    [[nodiscard]] static TweenSpec MoveAlong(const Ref<SceneObject>& object, SplinePath path, float seconds,
                                             PathOrientation orientation = PathOrientation::Keep,
                                             TweenSpace space = TweenSpace::World);
    [[nodiscard]] static TweenSpec Scale(const Ref<SceneObject>& object, glm::vec3 to, float seconds);
    /// Turns the local Euler angles (degrees) to `to`; 720 about z is two full turns.
    [[nodiscard]] static TweenSpec Rotate(const Ref<SceneObject>& object, glm::vec3 to, float seconds);
    [[nodiscard]] static TweenSpec Alpha(const Ref<ui::Group>& group, float to, float seconds);
    /// The alpha of an image's or label's colour.
    [[nodiscard]] static TweenSpec Alpha(const Ref<ui::Graphic>& graphic, float to, float seconds);
    [[nodiscard]] static TweenSpec ColorTo(const Ref<ui::Graphic>& graphic, Color to, float seconds);
    /// A value from `from` to `to`, each step passed to `onStep`, owned by `owner`.
    [[nodiscard]] static TweenSpec Value(const Ref<SceneObject>& owner, float from, float to, float seconds,
                                         std::function<void(float)> onStep);
    /// Nothing animated: only the time passes (the completion runs at the end).
    [[nodiscard]] static TweenSpec Timer(const Ref<SceneObject>& owner, float seconds);
};

}  // namespace engine
