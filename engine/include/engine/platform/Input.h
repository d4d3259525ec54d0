#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

/// Keys the game reads. `Escape` is also what the platform's back button produces.
enum class Key {
    None,
    Escape, Return, Space, Tab, Backspace, Delete,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count,
};

/// The back key: Escape, which the back button of a phone produces.
inline constexpr Key kBackKey = Key::Escape;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

/// One finger on the screen as the frame sees it. Positions are in pixels, origin bottom left.
struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};
    glm::vec2 deltaPosition{0.0f};
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
};

/// What can be switched off as a whole; a switched-off source reads as idle.
enum class InputSource { Keyboard, Mouse, Touch, Gyroscope, Buttons, Axes, Count };

/// The input state of one client: keys, named buttons and axes, touches, mouse, gyroscope and
/// the virtual axes and buttons of on-screen controls. Everything is injected (by the platform
/// layer, by tests, by the scripted player) and takes effect at the next `BeginFrame`, which
/// the frame's input phase calls once: edges ("down this frame", "up this frame") hold for
/// exactly one frame. Not thread-safe: one per client thread.
class InputState final {
public:
    static constexpr int kMouseButtons = 3;

    // ---- queries (this frame) -------------------------------------------------------------
    [[nodiscard]] bool GetKey(Key key) const noexcept;
    [[nodiscard]] bool GetKeyDown(Key key) const noexcept;
    [[nodiscard]] bool GetKeyUp(Key key) const noexcept;
    [[nodiscard]] bool AnyKey() const noexcept;

    /// Named buttons ("Fire1", "Jump"): the virtual button of that name when one is
    /// registered, else the injected button.
    [[nodiscard]] bool GetButton(std::string_view name) const;
    [[nodiscard]] bool GetButtonDown(std::string_view name) const;
    [[nodiscard]] bool GetButtonUp(std::string_view name) const;
    /// Named axes ("Horizontal", "Mouse X") in [-1, 1] for sticks; the virtual axis of that
    /// name when one is registered and non-zero, else the injected axis; 0 when unknown.
    [[nodiscard]] float GetAxis(std::string_view name) const;

    [[nodiscard]] std::size_t TouchCount() const noexcept { return touches_.size(); }
    /// The touches of this frame, in the order the fingers went down.
    [[nodiscard]] std::span<const Touch> Touches() const noexcept { return touches_; }
    [[nodiscard]] std::optional<Touch> GetTouch(std::size_t index) const;

    [[nodiscard]] glm::vec2 MousePosition() const noexcept { return mouse_.position; }
    [[nodiscard]] glm::vec2 MouseScrollDelta() const noexcept { return mouse_.scroll; }
    [[nodiscard]] bool GetMouseButton(int button) const noexcept;
    [[nodiscard]] bool GetMouseButtonDown(int button) const noexcept;
    [[nodiscard]] bool GetMouseButtonUp(int button) const noexcept;

    [[nodiscard]] bool GyroEnabled() const noexcept { return gyroEnabled_ && IsEnabled(InputSource::Gyroscope); }
    void SetGyroEnabled(bool on) noexcept { gyroEnabled_ = on; }
    /// Device attitude; identity while the gyroscope is off.
    [[nodiscard]] glm::quat GyroAttitude() const noexcept;
    /// Rotation rate in radians per second; zero while the gyroscope is off.
    [[nodiscard]] glm::vec3 GyroRotationRate() const noexcept;

    // ---- switches -------------------------------------------------------------------------
    void SetEnabled(InputSource source, bool on) noexcept;
    [[nodiscard]] bool IsEnabled(InputSource source) const noexcept;

    // ---- injection (applies at the next BeginFrame) ---------------------------------------
    void PressKey(Key key) noexcept;
    void ReleaseKey(Key key) noexcept;
    void SetButton(std::string_view name, bool down);
    void SetAxis(std::string_view name, float value);
    /// A finger goes down, moves or lifts. Moving or lifting an unknown finger is ignored.
    void TouchDown(int fingerId, glm::vec2 position);
    void TouchMove(int fingerId, glm::vec2 position);
    void TouchUp(int fingerId);
    /// The system cancelled a touch (a call came in): it ends as Canceled.
    void TouchCancel(int fingerId);
    void SetMousePosition(glm::vec2 position) noexcept { pendingMouse_.position = position; }
    void SetMouseButton(int button, bool down) noexcept;
    void AddMouseScroll(glm::vec2 delta) noexcept { pendingMouse_.scroll += delta; }
    void SetGyro(glm::quat attitude, glm::vec3 rotationRate) noexcept;

    /// Virtual controls of touch screens (a stick, a fire button): they take over the named
    /// axis or button while registered. Registering twice keeps one control.
    void RegisterVirtualAxis(std::string_view name);
    void UnregisterVirtualAxis(std::string_view name);
    void SetVirtualAxis(std::string_view name, float value);
    void RegisterVirtualButton(std::string_view name);
    void UnregisterVirtualButton(std::string_view name);
    void SetVirtualButton(std::string_view name, bool down);

    /// Applies everything injected since the last call and computes this frame's edges.
    void BeginFrame();
    /// Forgets every held key, button and touch (focus lost, scene reset).
    void Reset();

private:
    struct Edge {
        bool held = false;
        bool down = false;
        bool up = false;
        bool pending = false;  // the injected state for the next frame
        bool pressedSince = false;  // went down and up again between two frames
        void Press() noexcept { pending = true; pressedSince = true; }
        void Release() noexcept { pending = false; }
        void Step() noexcept;
    };
    struct PendingTouch {
        int fingerId = 0;
        glm::vec2 position{0.0f};
        bool lifted = false;
        bool canceled = false;
        bool fresh = true;  // not yet seen by a frame
        bool done = false;  // shown as ended; gone at the next frame
    };
    struct Mouse {
        glm::vec2 position{0.0f};
        glm::vec2 scroll{0.0f};
    };
    struct TransparentHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    template <typename T>
    using NameMap = std::unordered_map<std::string, T, TransparentHash, std::equal_to<>>;

    [[nodiscard]] const Edge* FindButton(std::string_view name) const;

    std::array<Edge, static_cast<std::size_t>(Key::Count)> keys_{};
    std::array<Edge, kMouseButtons> mouseButtons_{};
    NameMap<Edge> buttons_;
    NameMap<Edge> virtualButtons_;
    NameMap<float> axes_;
    NameMap<float> pendingAxes_;
    NameMap<float> virtualAxes_;
    std::vector<PendingTouch> pendingTouches_;
    std::vector<Touch> touches_;
    Mouse mouse_;
    Mouse pendingMouse_;
    glm::quat attitude_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 rotationRate_{0.0f};
    glm::quat pendingAttitude_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 pendingRotationRate_{0.0f};
    std::array<bool, static_cast<std::size_t>(InputSource::Count)> enabled_{true, true, true, true, true, true};
    bool gyroEnabled_ = false;
};

}  // namespace engine
