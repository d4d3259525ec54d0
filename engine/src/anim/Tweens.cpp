/*
 * Builds tween specs for scene objects, UI components, plain values and timers, and supplies the
 * scheduler that advances tweens. The builders hand back a spec and schedule nothing here; most
 * pair a getter for the start with a target, a duration and a setter. Bound then stamps the spec
 * with an owner id and a liveness check. Cancel and IsTweening search by that same id, so builders
 * and queries must both derive it through OwnerOf. The scheduler belongs to the current client, or
 * to the calling thread when there is none.
 */
#include <engine/anim/Tweens.h>

#include <engine/core/Client.h>
#include <engine/core/Clock.h>
#include <engine/core/Transform.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Graphic.h>

namespace engine {
namespace {

struct TweenService {
    TweenScheduler scheduler;
    bool installed = false;
};

// Tests IsNull, not the bool conversion that Bound uses for liveness. Null references share owner
// id 0.
TweenOwner OwnerOf(const Ref<SceneObject>& o) { return o.IsNull() ? 0 : static_cast<TweenOwner>(o->Id()); }

// Binds a spec to an object: owned by it, and over once it is destroyed.
TweenSpec Bound(TweenSpec spec, const Ref<SceneObject>& object) {
    spec.owner = OwnerOf(object);
    // The lambda captures the reference by value, so the spec carries its own reference instead of
    // depending on the caller's variable.
    spec.alive = [object] { return static_cast<bool>(object); };
    return spec;
}

// UI tweens are filed under the object that owns the component, so cancelling on that object also
// reaches them. A component that tests false yields an empty reference, hence owner 0.
Ref<SceneObject> OwnerObject(const Ref<Component>& c) { return c ? c->Owner() : Ref<SceneObject>(); }

}  // namespace

TweenScheduler& Tweens::Scheduler() {
    Client* client = Client::Current();
    if (!client) {
        // No system is added on this path, so whoever uses the fallback has to call Advance on it.
        thread_local TweenScheduler fallback;
        return fallback;
    }
    TweenService& service = client->Extension<TweenService>();
    // The system must be added once per client. A second one would advance the same scheduler
    // twice per frame and run its tweens at double speed.
    if (!service.installed) {
        service.installed = true;
        // After the animators of the same phase (order 0).
        client->AddSystem(FramePhase::Animation, "tweens", [client] {
            const Clock& clock = client->GetClock();
            client->Extension<TweenService>().scheduler.Advance(static_cast<float>(clock.Delta()),
                                                                 static_cast<float>(clock.UnscaledDelta()));
        }, 100);
    }
    return service.scheduler;
}

std::size_t Tweens::Cancel(const Ref<SceneObject>& object) { return Scheduler().CancelAll(OwnerOf(object)); }

bool Tweens::IsTweening(const Ref<SceneObject>& object) { return Scheduler().IsTweening(OwnerOf(object)); }

// The start is passed as a getter, so it is read when the getter runs, not when this spec is
// built. Getter and setter share one captured space flag; mixing spaces would make a parented
// object jump.
TweenSpec Tweens::Move(const Ref<SceneObject>& object, glm::vec3 to, float seconds, TweenSpace space) {
    const bool world = space == TweenSpace::World;
    return Bound(TweenSpec::To<glm::vec3>(
                     [object, world] {
                         // The zero vector merely gives the getter something to return for a lost
                         // object; the setter makes its own check and writes nothing.
                         if (!object) return glm::vec3{0.0f};
                         return world ? object->GetTransform().Position() : object->GetTransform().LocalPosition();
                     },
                     to, seconds,
                     [object, world](const glm::vec3& p) {
                         if (!object) return;
                         world ? object->GetTransform().SetPosition(p) : object->GetTransform().SetLocalPosition(p);
                     }),
                 object);
}

// Fills in apply directly because there is no start value to read: the position depends on k
// alone. The object therefore jumps onto the path at the first step, wherever it stood before.
TweenSpec Tweens::MoveAlong(const Ref<SceneObject>& object, SplinePath path, float seconds, PathOrientation orientation,
                            TweenSpace space) {
    TweenSpec spec;
    spec.duration = seconds;
    const bool world = space == TweenSpace::World;
    const bool turn = orientation == PathOrientation::ToPath;
    spec.apply = [object, path = std::move(path), world, turn](float k) {
        if (!object) return;
        Transform& t = object->GetTransform();
        const glm::vec3 p = path.PointAt(k);
        world ? t.SetPosition(p) : t.SetLocalPosition(p);
        if (!turn) return;
        // The tangent is taken at the same k as the position and written in the same space, so the
        // facing matches the point just set.
        const glm::quat facing = LookRotation(path.TangentAt(k));
        world ? t.SetRotation(facing) : t.SetLocalRotation(facing);
    };
    return Bound(std::move(spec), object);
}

TweenSpec Tweens::MoveAnchored(const Ref<ui::Rect>& rect, glm::vec3 to, float seconds) {
    return Bound(TweenSpec::To<glm::vec3>([rect] { return rect ? rect->AnchoredPosition3D() : glm::vec3{0.0f}; }, to,
                                          seconds,
                                          [rect](const glm::vec3& p) {
                                              if (rect) rect->SetAnchoredPosition3D(p);
                                          }),
                 OwnerObject(rect));
}

TweenSpec Tweens::Scale(const Ref<SceneObject>& object, glm::vec3 to, float seconds) {
    // The fallback is 1, the neutral scale, where the position getters fall back to 0.
    return Bound(TweenSpec::To<glm::vec3>([object] { return object ? object->GetTransform().LocalScale() : glm::vec3{1.0f}; },
                                          to, seconds,
                                          [object](const glm::vec3& s) {
                                              if (object) object->GetTransform().SetLocalScale(s);
                                          }),
                 object);
}

// The tween works on three plain numbers, not a quaternion, so it knows no wrap-around: from 350
// to 10 is a change of -340, not +20.
TweenSpec Tweens::Rotate(const Ref<SceneObject>& object, glm::vec3 to, float seconds) {
    return Bound(TweenSpec::To<glm::vec3>(
                     [object] { return object ? object->GetTransform().LocalEulerAngles() : glm::vec3{0.0f}; }, to,
                     seconds,
                     [object](const glm::vec3& e) {
                         if (object) object->GetTransform().SetLocalEulerAngles(e);
                     }),
                 object);
}

TweenSpec Tweens::Alpha(const Ref<ui::Group>& group, float to, float seconds) {
    return Bound(TweenSpec::To<float>([group] { return group ? group->Alpha() : 0.0f; }, to, seconds,
                                      [group](const float& a) {
                                          if (group) group->SetAlpha(a);
                                      }),
                 OwnerObject(group));
}

TweenSpec Tweens::Alpha(const Ref<ui::Graphic>& graphic, float to, float seconds) {
    return Bound(TweenSpec::To<float>([graphic] { return graphic ? graphic->GetColor().a : 0.0f; }, to, seconds,
                                      [graphic](const float& a) {
                                          // Reads the colour again at each step and replaces its
                                          // alpha alone, so a change made to the other channels
                                          // meanwhile survives. ColorTo, in contrast, writes the
                                          // whole colour.
                                          if (graphic) graphic->SetColor(graphic->GetColor().WithAlpha(a));
                                      }),
                 OwnerObject(graphic));
}

TweenSpec Tweens::ColorTo(const Ref<ui::Graphic>& graphic, Color to, float seconds) {
    return Bound(TweenSpec::To<Color>([graphic] { return graphic ? graphic->GetColor() : Color::White(); }, to, seconds,
                                      [graphic](const Color& c) {
                                          if (graphic) graphic->SetColor(c);
                                      }),
                 OwnerObject(graphic));
}

// The owner serves here for cancelling and lifetime; the values go to onStep and not to the
// object.
TweenSpec Tweens::Value(const Ref<SceneObject>& owner, float from, float to, float seconds,
                        std::function<void(float)> onStep) {
    return Bound(TweenSpec::Value(from, to, seconds, std::move(onStep)), owner);
}

TweenSpec Tweens::Timer(const Ref<SceneObject>& owner, float seconds) { return Bound(TweenSpec::Timer(seconds), owner); }

}  // namespace engine
