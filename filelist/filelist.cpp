#include "filelist/filelist.h"

#include <algorithm>

namespace quorbel {
namespace {

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Ascending, ASCII letters without regard to case, as a Windows folder
// gives them (letters folded to upper case, so "_" comes after "Z"); names
// equal that way keep a fixed order by their bytes.
bool ListsBefore(const std::string& a, const std::string& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto ua = static_cast<unsigned char>(UpperAscii(a[i]));
    const auto ub = static_cast<unsigned char>(UpperAscii(b[i]));
    if (ua != ub) return ua < ub;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool IsShownInList(std::string_view name) {
  // A line break in a name would split it into two lines, and so into two
  // names, one of which may be another file.
  return !name.empty() && name.front() != '.' && IsListedName(name) &&
         name.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

bool IsListedName(std::string_view name) {
  if (name.size() < 3) return false;
  const std::string_view ending = name.substr(name.size() - 3);
  return ending == "fit" || ending == "FIT" || ending == "fts" ||
         ending == "FTS";
}

void SortAsListed(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), ListsBefore);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

Status RefreshFileList(const std::string& folder, std::string& text) {
  text.clear();
  std::vector<std::string> names;
  if (Status listed = platform::ListRegularFiles(folder, IsShownInList, names);
      !listed.ok()) {
    return listed;
  }
  SortAsListed(names);
  std::size_t length = 0;
  for (const std::string& name : names) length += name.size() + 2;
  text.reserve(length);
  for (const std::string& name : names) {
    text += name;
    text += "\r\n";
  }
  return Status::Ok();
}

FileNameTable CollectFileNames(std::string_view text) {
  FileNameTable table;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) {
      ++table.lines;
      if (table.names.size() < kMaxFileNames) {
        table.names.emplace_back(text.substr(start, end - start));
      }
    }
    start = end;
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return table;
}

std::string TooManyNamesMessage(std::size_t lines) {
  return "The list holds " + std::to_string(lines) +
         " names, but one run can restamp at most " +
         std::to_string(kMaxFileNames) +
         ". Shorten the list and press OK again; no file was changed.";
}

}  // namespace quorbel
