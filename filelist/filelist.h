#pragma once

// The editable file list: a folder's FITS files become list text (one name
// per line, each ended by CR LF), and list text, edited or not, becomes the
// name table that a restamp run goes through.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "filelist/names.h"
#include "platform/file_system.h"

namespace quorbel {

// The facts of the codes of the list: the name that reached a file first,
// and whether that name was refused too (kSameFile); a line (counted from 1)
// and the character it cannot hold (kBadListLine).
struct ListFacts {
  std::string other_name{};
  bool other_refused = false;
  std::size_t line = 0;
  char32_t character = 0;
};

// The list text of the folder held, which `files` opened: the names of its
// regular files (links to regular files included) that HasListedEnding accepts,
// hidden names and names holding a line break left out (filelist/names.h), in
// list order (SortAsListed), each followed by CR LF. A folder that cannot be
// listed gives the system's reason and leaves `text` empty. A run over the list
// through the same held folder reads the folder listed.
Status RefreshFileList(platform::FileSystem& files,
                       const platform::Folder& folder, std::string& text);
// The same, and in `left_out` what LeftOutNames gives, from the one listing
// of the folder.
Status RefreshFileList(platform::FileSystem& files,
                       const platform::Folder& folder, std::string& text,
                       std::vector<std::string>& left_out);
// The same for the folder `path`, opened for it.
Status RefreshFileList(platform::FileSystem& files, const std::string& path,
                       std::string& text);

// The names of the folder's regular files that the list leaves out by their
// ending but a run restamps when they are named (light_001.fits, m51.Fit:
// IsProcessableName, not HasListedEnding), hidden names and names holding a
// line break left out, in list order.
Status LeftOutNames(platform::FileSystem& files, const platform::Folder& folder,
                    std::vector<std::string>& names);

// The names of a list text, one per line as it stands (no trimming), in the
// order of the text, however many. A line ends at CR LF, a lone LF, a lone
// CR, or the line or paragraph separator (U+2028, U+2029, in UTF-8) that the
// list box puts in for Shift+Enter; empty lines give no name; a last line
// without a line break is a name.
std::vector<std::string> CollectFileNames(std::string_view text);

// File names are bytes, the list box holds UTF-16 text; these two map one
// onto the other without loss. UTF-8 is decoded; each byte that is not part
// of well-formed UTF-8 (a Shift_JIS name, say) becomes the lone code unit
// U+DC80 to U+DCFF, as Python's "surrogateescape" does, and maps back to
// that byte.
std::u16string ToListText(std::string_view bytes);
// Fails, naming the line (counted from 1), when the text holds a lone
// surrogate that stands for no byte; `bytes` is then empty.
Status ListTextToBytes(std::u16string_view text, std::string& bytes);

}  // namespace quorbel
