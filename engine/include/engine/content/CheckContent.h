#pragma once

#include <engine/content/ContentError.h>

#include <cstddef>
#include <string>

namespace engine {

struct ContentCheckReport {
    ContentErrors errors;  ///< each once, in the order found
    std::size_t files = 0;  ///< files checked
    [[nodiscard]] bool Ok() const noexcept { return errors.empty(); }
};

/// Reads and checks every scene, template, data asset and bundle source under the content
/// folder `root` without running anything: no object of a scene is made and no hook runs
/// (templates are built, as loading them does, in a scene that never loads). Uses this
/// thread's client, or a client of its own when the thread has none.
[[nodiscard]] ContentCheckReport CheckContent(const std::string& root);

}  // namespace engine
