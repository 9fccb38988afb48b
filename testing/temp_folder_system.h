#pragma once

// What the temporary folder asks of the system it runs on
// (temp_folder_posix.cpp, temp_folder_win32.cpp).

#include <filesystem>
#include <string>

namespace quorbel::testing {

// Makes a new folder of a name no other has in `parent`; its path, or empty
// where it cannot.
std::string MakeTemporaryFolder(const std::filesystem::path& parent);

}  // namespace quorbel::testing
