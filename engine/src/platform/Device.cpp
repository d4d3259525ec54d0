/*
 * Answers questions about the device from the thread's PlatformState. Simple values are returned
 * as stored, while two are worked out at first use: UniqueId loads an id from a file in the data
 * folder or makes one, and SystemMemorySize asks the system. Both are then kept in the state and
 * not looked up again until it is reset. PublishId sees to it that clients sharing the data folder
 * settle on a single id.
 */
#include <engine/platform/Device.h>

#include <base/Log.h>
#include <engine/platform/App.h>
#include <engine/platform/Files.h>
#include <engine/core/Random.h>

#include "platform/PlatformState.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace engine {
namespace {

constexpr std::string_view kContext = "engine.device";

// Accepts just the form NewDeviceId writes: 32 lowercase hex digits. An uppercase digit or a
// trailing carriage return counts as damage.
bool IsDeviceId(std::string_view text) {
    if (text.size() != 32) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string NewDeviceId() {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    try {
        std::random_device entropy;
        // Each draw supplies 32 bits, so four make the 128 bits of the id.
        high = (std::uint64_t{entropy()} << 32) | entropy();
        low = (std::uint64_t{entropy()} << 32) | entropy();
    } catch (...) {
        // No entropy source: the shared generator still differs per run and per thread.
        high = Random::Shared().NextUInt64();
        low = Random::Shared().NextUInt64();
    }
    // Two zero-padded groups of 16 digits and the terminating null make 33. The padding keeps the
    // id at 32 digits when a half is small.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(high),
                  static_cast<unsigned long long>(low));
    return text;
}

// The id in the first line of the file, without its line break.
std::optional<std::string> ReadId(const fs::path& file) {
    FileResult<std::string> text = Files::ReadAllText(file);
    if (!text) return std::nullopt;
    // Without a line break find gives npos and the whole text is taken.
    std::string id = text.value.substr(0, text.value.find('\n'));
    return id;
}

// Publishes a new id without a window in which another client could see half a file or
// write a second id: written whole beside it, then linked in only if no id exists yet.
std::optional<std::string> PublishId(const fs::path& file, const std::string& id) {
    fs::path temporary = file;
    temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(Random::Shared().NextUInt32());
    if (!Files::WriteAllText(temporary, id + "\n")) return std::nullopt;
    std::error_code error;
    // Unlike a rename, linking fails when the name exists, so an id already published is not
    // overwritten. Removing the temporary name afterwards leaves the linked file in place. Where
    // hard links are not supported this ends in nullopt and the id is not stored.
    fs::create_hard_link(temporary, file, error);
    std::error_code ignored;
    fs::remove(temporary, ignored);
    if (!error) return id;
    if (error == std::errc::file_exists) return ReadId(file);  // another client won; use its id
    return std::nullopt;
}

std::string LoadOrCreateId() {
    const fs::path file = App::DataFolder() / Device::kIdFileName;
    if (Files::Exists(file)) {
        std::optional<std::string> stored = ReadId(file);
        if (stored && IsDeviceId(*stored)) return *stored;
        const std::time_t now = std::time(nullptr);
        fs::path aside = file;
        aside += ".damaged-" + std::to_string(static_cast<long long>(now));
        const FileStatus moved = Files::Move(file, aside);
        base::Log::Error(kContext, "the device id file '" + file.string() + "' is damaged; " +
                                       (moved ? "moved aside to '" + aside.string() + "'"
                                              : "it cannot be moved aside (" + moved.error + ")") +
                                       "; this device gets a new id");
        // The damaged file must free the name, or the link in PublishId would fail and give back
        // the damaged text.
        if (!moved) Files::Delete(file);
    }
    const std::string id = NewDeviceId();
    // The id that comes back may be another client's, so its form is checked again.
    if (std::optional<std::string> published = PublishId(file, id); published && IsDeviceId(*published)) {
        return *published;
    }
    base::Log::Error(kContext, "cannot store the device id in '" + file.string() + "'; it lasts for this run only");
    return id;
}

int ReadSystemMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string name;
    long long kilobytes = 0;
    std::string unit;
    while (meminfo >> name >> kilobytes >> unit) {
        // MemTotal is the first line of /proc/meminfo; 16384000 kB gives 16000.
        if (name == "MemTotal:") return static_cast<int>(kilobytes / 1024);
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // Widened before multiplying, so the product does not overflow a 32-bit long: 4194304 pages of
    // 4096 bytes give 16384.
    if (pages > 0 && pageSize > 0) return static_cast<int>(static_cast<long long>(pages) * pageSize / (1024 * 1024));
    return 0;
}

}  // namespace

const std::string& Device::Model() { return detail::ThreadPlatform().deviceModel; }

const std::string& Device::UniqueId() {
    detail::PlatformState& state = detail::ThreadPlatform();
    if (state.deviceId.empty()) state.deviceId = LoadOrCreateId();
    return state.deviceId;
}

// Counts the request and drives no hardware.
void Device::Vibrate() { ++detail::ThreadPlatform().vibrations; }

int Device::VibrationCount() { return detail::ThreadPlatform().vibrations; }

int Device::SystemMemorySize() {
    detail::PlatformState& state = detail::ThreadPlatform();
    // Negative stands for not read yet. A failed reading gives 0, which is kept and not tried
    // again.
    if (state.systemMemoryMegabytes < 0) state.systemMemoryMegabytes = ReadSystemMemory();
    return state.systemMemoryMegabytes;
}

void Device::SetSystemMemorySize(int megabytes) {
    // A negative value would be taken for not read yet and be replaced by the system's figure.
    if (megabytes < 0) {
        base::Log::Warning(kContext, "a negative memory size is refused");
        return;
    }
    detail::ThreadPlatform().systemMemoryMegabytes = megabytes;
}

bool Device::HasGyroscope() { return detail::ThreadPlatform().hasGyroscope; }
void Device::SetHasGyroscope(bool has) { detail::ThreadPlatform().hasGyroscope = has; }
const std::vector<std::string>& Device::JoystickNames() { return detail::ThreadPlatform().joystickNames; }
void Device::SetJoystickNames(std::vector<std::string> names) { detail::ThreadPlatform().joystickNames = std::move(names); }
DeviceKind Device::Kind() { return detail::ThreadPlatform().deviceKind; }
void Device::SetKind(DeviceKind kind) { detail::ThreadPlatform().deviceKind = kind; }

}  // namespace engine
