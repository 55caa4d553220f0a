// Writing sandbox save files: schema 4, or schema 5 for the industry rules.
#pragma once

#include <string>

#include "persistence/save_document.h"

namespace dunmarrow::persistence {

// The save JSON of a document: sorted keys, two-space indent, UTF-8 as it is, no final
// newline. A string that is not valid UTF-8 raises nlohmann::json::type_error.
std::string save_text(const SaveDocument& document);

}  // namespace dunmarrow::persistence
