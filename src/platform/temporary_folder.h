// Where the system keeps temporary files, as the environment names it.
#pragma once

#include <filesystem>

namespace dunmarrow::platform {

// The first of TMPDIR, TMP, TEMP and TEMPDIR that is set and not empty, else "/tmp". An
// empty value counts as unset, where the standard library's temp_directory_path takes it as
// the path "" and fails. The folder is not tested: the caller's canonical form or its first
// use reports one that is missing.
std::filesystem::path temporary_folder();

}  // namespace dunmarrow::platform
