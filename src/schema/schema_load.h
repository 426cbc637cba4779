// Reading an Avram schema (JSON) into a Schema. What the reader cannot use is
// left out; a file that is no Avram schema at all is an error with a reason.
// Nothing is thrown out of here.
#pragma once

#include <string>
#include <string_view>

#include "schema/schema.h"

namespace vellumin {

enum class SchemaError {
    None,
    Missing,     // no file at the path
    Unreadable,  // it cannot be opened or read
    NotJson,     // its text is no JSON document
    NotAvram,    // it is JSON without an object of fields
};

struct SchemaLoad {
    SchemaError error = SchemaError::None;
    std::string detail;  // what went wrong, for an error: the parser's message or the missing part
    Schema schema;       // empty on an error
    bool ok() const { return error == SchemaError::None; }
};

SchemaLoad parse_avram_schema(std::string_view json_text);
SchemaLoad load_avram_schema(const std::string& path);

}  // namespace vellumin
