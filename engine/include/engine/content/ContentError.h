#pragma once

#include <string>
#include <vector>

namespace engine {

/// One problem found in a content file: the file, the JSON path inside it ("objects[49]
/// .components[0].fields.speed") and what is wrong.
struct ContentError {
    std::string file;
    std::string path;
    std::string message;

    /// "file: path: message", the form check-content prints.
    [[nodiscard]] std::string Text() const;
};

using ContentErrors = std::vector<ContentError>;

/// Content is read strictly: an unknown field or a value of the wrong kind is an error.
/// Plain records from the wire are read leniently: missing fields keep their defaults,
/// unknown ones are ignored and values of the wrong kind keep the default with a warning.
enum class ReadMode : unsigned char { Strict, Lenient };

}  // namespace engine
