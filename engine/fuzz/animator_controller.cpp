// Animator controller documents, read whole by their own reader.
#include <engine/anim/Animator.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    (void)engine::AnimatorController::FromJson(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    return 0;
}
