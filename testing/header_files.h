#pragma once

// A header's records as tests make and read them: filler cards, and the
// records of a file read as a run reads them.

#include <memory>
#include <string>

#include "base/status.h"
#include "header/header_cards.h"
#include "platform/file_system.h"
#include "testing/fits.h"
#include "testing/temp_folder.h"

namespace quorbel::testing {

// `count` numbered filler cards.
inline std::string Cards(int count, const std::string& prefix = "COMMENT ") {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += Card(prefix + std::to_string(i));
  return bytes;
}

// The header records of the file `name` of `folder`.
inline Status ReadHeader(platform::FileSystem& files,
                         const platform::Folder& folder,
                         const std::string& name, HeaderCards& header) {
  std::unique_ptr<platform::File> file;
  if (Status opened = files.OpenForReading(folder, name, file); !opened.ok()) {
    return opened;
  }
  return ReadHeaderCards(*file, header);
}

// The same of the file at `path`, on this machine's file system.
inline Status ReadHeader(const std::string& path, HeaderCards& header) {
  return ReadHeader(MachineFiles(), RootFolder(), path, header);
}

}  // namespace quorbel::testing
