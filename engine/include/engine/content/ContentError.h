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

/// A field value that reads well but that its type refuses (a negative time, a binding to a
/// track the timeline lacks): the field's path under the type's fields ("body.position") and
/// why. Types with `FieldProblems CheckFields() const` are asked after content is read.
struct FieldProblem {
    std::string field;
    std::string message;
};

using FieldProblems = std::vector<FieldProblem>;

/// Content is read strictly: an unknown field or a value of the wrong kind is an error.
/// Plain records from the wire are read leniently: missing fields keep their defaults,
/// unknown ones are ignored and values of the wrong kind keep the default with a warning.
enum class ReadMode : unsigned char { Strict, Lenient };

}  // namespace engine
