#pragma once

#include <string>
#include <vector>

namespace engine {

/// What sort of device this is, for layouts and controls that differ by it.
enum class DeviceKind { Unknown, Handheld, Console, Desktop };

/// The device this client runs as. A client's identity lives in its data folder, so two
/// clients with two data folders are two devices, even in one process.
class Device final {
public:
    /// The device model text (default: the system's name and machine, e.g. "Linux x86_64").
    [[nodiscard]] static const std::string& Model();
    /// A stable identifier of 32 lower-case hexadecimal digits, made once and kept in the
    /// data folder ("device-id"). A damaged id file is moved aside (logged) and a new id made;
    /// when the folder cannot hold it, the id lasts for this run only (logged).
    [[nodiscard]] static const std::string& UniqueId();

    /// Headless, nothing shakes: each call is counted.
    static void Vibrate();
    [[nodiscard]] static int VibrationCount();

    /// The device's memory in megabytes (from the system unless set).
    [[nodiscard]] static int SystemMemorySize();
    static void SetSystemMemorySize(int megabytes);

    /// Whether the device has a gyroscope; headless, none until set.
    [[nodiscard]] static bool HasGyroscope();
    static void SetHasGyroscope(bool has);
    /// Headless, a desktop until set.
    [[nodiscard]] static DeviceKind Kind();
    static void SetKind(DeviceKind kind);

    /// The connected game controllers' names in connection order, "" for a slot whose
    /// controller was unplugged; headless, none until set.
    [[nodiscard]] static const std::vector<std::string>& JoystickNames();
    static void SetJoystickNames(std::vector<std::string> names);

    static constexpr const char* kIdFileName = "device-id";
};

}  // namespace engine
