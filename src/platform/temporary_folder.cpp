#include "platform/temporary_folder.h"

#include <cstdlib>

namespace dunmarrow::platform {

std::filesystem::path temporary_folder() {
  // The names and their order are those the standard library reads on POSIX systems.
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/tmp";
}

}  // namespace dunmarrow::platform
