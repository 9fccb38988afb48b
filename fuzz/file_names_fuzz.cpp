// Parses arbitrary list text: no name empty or holding a line break (CR, LF,
// U+2028, U+2029), and names joined by CR LF come back the same when parsed
// again. Any bytes shown in the list box come back from it as the same
// bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "filelist/filelist.h"
#include "fuzz/require.h"

using quorbel::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> names = quorbel::CollectFileNames(text);
  std::string joined;
  for (const std::string& name : names) {
    Require(!name.empty(), "no empty name");
    Require(name.find_first_of("\r\n") == std::string::npos &&
                name.find("\xE2\x80\xA8") == std::string::npos &&
                name.find("\xE2\x80\xA9") == std::string::npos,
            "one line each");
    joined += name + "\r\n";
  }
  Require(quorbel::CollectFileNames(joined) == names,
          "names come back unchanged");
  std::string back;
  Require(quorbel::ListTextToBytes(quorbel::ToListText(text), back).ok() &&
              back == text,
          "bytes come back from the list box unchanged");
  return 0;
}
