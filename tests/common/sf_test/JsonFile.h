#pragma once

#include <base/Files.h>
#include <base/Json.h>

#include <gtest/gtest.h>

#include <string>

namespace sf_test {

/// A JSON object read from a file; an empty object, with a test failure, when the file is
/// missing or not an object.
inline base::Json ReadJsonObject(const std::string& path) {
    const auto text = base::ReadWholeFile(path);
    const auto parsed = text ? base::json::TryParse(*text) : std::nullopt;
    EXPECT_TRUE(parsed && parsed->is_object()) << path << " does not read as a JSON object";
    return parsed && parsed->is_object() ? *parsed : base::Json::object();
}

}  // namespace sf_test
