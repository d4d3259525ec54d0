#pragma once

#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <glm/vec2.hpp>

#include <string>
#include <string_view>

namespace ui {

/// The pointer of this client: presses, moves and releases at screen points (pixels from the
/// bottom left), routed to the topmost hit target under the point across every canvas that
/// has a hit tester (sorting layer, then order, then hierarchy), through groups (a group that
/// lets hits through is skipped; one that is not interactable leaves its controls inert) and
/// masks. Tests and the scripted player press things only through it.
class Pointer final {
public:
    /// The whole UI's input switch: while off, presses, moves and releases reach nothing (a
    /// screen that is leaving takes no second press); switching it off lets go of fingers down.
    static void SetInputEnabled(bool on);
    [[nodiscard]] static bool InputEnabled();

    /// The system pointer (the mouse cursor) as state: shown or hidden, and free, locked to the
    /// middle of the window or kept inside it.
    enum class CursorLock { None, Locked, Confined };
    [[nodiscard]] static bool CursorVisible();
    static void SetCursorVisible(bool visible);
    [[nodiscard]] static CursorLock GetCursorLock();
    static void SetCursorLock(CursorLock lock);

    /// The object whose graphic takes a hit at `screen`; empty over nothing.
    [[nodiscard]] static engine::Ref<engine::SceneObject> HitAt(glm::vec2 screen);
    /// A finger goes down; returns what it hit (nothing when an immediate-mode window took it).
    static engine::Ref<engine::SceneObject> Press(glm::vec2 screen, int pointerId = 0);
    static void Move(glm::vec2 screen, int pointerId = 0);
    static void Release(glm::vec2 screen, int pointerId = 0);
    /// A touch cancelled by the system: no click.
    static void Cancel(int pointerId = 0);
    /// Press and release at one point; returns what was hit.
    static engine::Ref<engine::SceneObject> Click(glm::vec2 screen, int pointerId = 0);
    /// Clicks the centre of the object at `path` ("Canvas/Popup/OkButton", names from a root;
    /// see `FindByPath`) as a finger would. False, with a warning naming the path, when the
    /// object is missing or inactive, or when the press lands on something else (covered).
    /// Without such an object, "Window title/Control text" clicks a control of an
    /// immediate-mode window (`ui::Immediate`).
    static bool Click(std::string_view path);
    /// Presses at `from`, moves to `to` in `steps` moves, releases.
    static void Drag(glm::vec2 from, glm::vec2 to, int steps = 5, int pointerId = 0);
    /// Fingers down now.
    [[nodiscard]] static int TouchCount();
    [[nodiscard]] static engine::Ref<engine::SceneObject> Selected();
    static void Select(const engine::Ref<engine::SceneObject>& object);

    /// The active object at a path of names from a root of the loaded scenes; empty when none.
    [[nodiscard]] static engine::Ref<engine::SceneObject> FindByPath(std::string_view path);
};

/// The visible UI as a person would describe it, one element a line, canvases in drawing order
/// from the bottom: labels with their texts, buttons, toggles, sliders, fields with their state;
/// then the immediate-mode windows, which draw above them.
/// Hidden elements (inactive, or under a fully transparent group) are left out.
[[nodiscard]] std::string DumpUI();

}  // namespace ui
