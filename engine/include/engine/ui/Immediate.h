#pragma once

#include <engine/ui/UiDump.h>

#include <glm/vec2.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Immediate;

/// A rectangle of the immediate-mode UI: `x`, `y` its top left corner, in screen pixels from the
/// top left of the screen, y pointing down (as such windows are placed).
struct GuiRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    [[nodiscard]] constexpr bool Contains(glm::vec2 p) const noexcept {
        return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height;
    }
    friend constexpr bool operator==(const GuiRect&, const GuiRect&) noexcept = default;
};

/// Mixed into a component that draws immediate-mode windows: `OnImmediateUI` runs on every
/// interface pass (the end of each frame) while the component is active and enabled.
///   class DevPanel : public engine::Component, public ui::ImmediateDrawer {
///       void OnImmediateUI(ui::Immediate& gui) override { rect = gui.Window(1, rect, "Dev", [&] { ... }); }
///   };
class ImmediateDrawer {
public:
    virtual void OnImmediateUI(Immediate& gui) = 0;

protected:
    ImmediateDrawer();
    ImmediateDrawer(const ImmediateDrawer&);
    ImmediateDrawer& operator=(const ImmediateDrawer&) = default;
    virtual ~ImmediateDrawer();
};

/// The immediate-mode UI of this client: windows and their controls are described anew on every
/// interface pass and answer what the pointer did to them since the last one. Windows draw
/// above every canvas, later ones on top; their controls are listed by `DumpUI()` and pressed
/// through `ui::Pointer` like any other UI (a click on a button is answered by `Button` on the
/// next pass). Controls stack down the window, or side by side between `BeginHorizontal` and
/// `EndHorizontal`, which share the row's width equally. Main loop only.
class Immediate final {
public:
    static constexpr float kTitleHeight = 18.0f;
    static constexpr float kPadding = 4.0f;
    static constexpr float kLineHeight = 20.0f;
    static constexpr float kSpacing = 2.0f;

    /// A window dragged by its title (and any empty part of it): draws `content` inside and answers
    /// its rectangle, moved by a drag since the last pass. Windows of one id are one window.
    GuiRect Window(int id, GuiRect rect, std::string_view title, const std::function<void()>& content);
    void Label(std::string_view text);
    /// True on the pass after a click on it (press and release over it).
    bool Button(std::string_view text);
    /// The state after this pass: flipped by a click.
    bool Toggle(bool on, std::string_view text);
    /// The value after this pass: where the pointer pressed or dragged on it, within the range.
    float HorizontalSlider(float value, float min, float max);
    /// The text after this pass: with what was typed into it (`TypeText`) while it had the focus,
    /// which a press on it gives.
    std::string TextField(std::string_view text);
    /// Empty space down the window (or across a row).
    void Space(float pixels);
    void BeginHorizontal();
    void EndHorizontal();

    /// Runs an interface pass now (the frame's end-of-frame phase runs one every frame).
    static void RunPass();
    /// Pointer input, in screen pixels from the bottom left as `ui::Pointer` gives them. `Press`
    /// answers whether a window took the press; the others whether its pointer was a window's.
    static bool Press(glm::vec2 screen, int pointerId);
    static bool Move(glm::vec2 screen, int pointerId);
    static bool Release(glm::vec2 screen, int pointerId);
    static void Cancel(int pointerId);
    /// Types into the focused text field; false when none has the focus.
    static bool TypeText(std::string_view text);
    /// The screen point (from the bottom left) at the centre of the control whose window title
    /// and text are `path` ("Window title/Button text", or the title alone for the window);
    /// none when the last pass drew no such control.
    [[nodiscard]] static std::optional<glm::vec2> Locate(std::string_view path);
    /// What the last pass drew, one node per window.
    [[nodiscard]] static std::vector<DumpNode> Dump();
    /// Windows the last pass drew.
    [[nodiscard]] static std::size_t WindowCount();

    struct Pass;
    explicit Immediate(Pass& pass) : pass_(pass) {}

private:
    Pass& pass_;
};

}  // namespace ui
