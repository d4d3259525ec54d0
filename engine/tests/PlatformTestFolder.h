#pragma once

#include <sf_test/TempFolder.h>

namespace engine::test {

/// A fresh folder under the system's temporary folder, removed with everything in it.
using PlatformTestFolder = sf_test::TempFolder;

}  // namespace engine::test
