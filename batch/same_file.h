#pragma once

// A file that a run's list names twice (a link, "..", the same name twice):
// the names of each file reached, and the refusal of every later name, so
// that no file is stamped from the time the same run just set.

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/status.h"
#include "platform/file_system.h"

namespace quorbel {

// The files a run has reached, by the name that first same_files each and its
// place in the list: a second name for a file already same_files (a link,
// "..", the same name twice) would stamp it from the time this run just set.
class SameFileNames {
 public:
  // Notes that `name`, at `place` in the list, reached `file`: ok for the
  // first name of a file, the refusal of a later one.
  Status Reach(const platform::File& file, const std::string& name,
               std::size_t place);

  // Calls `tell(later, first)` with the place of each later name of a file
  // and that of the name that first same_files it.
  template <typename Tell>
  void ForEachLaterName(Tell tell) const {
    for (const auto& [later, first] : later_names_) tell(later, first);
  }

 private:
  struct First {
    std::string name;
    std::size_t place;
  };
  std::map<platform::FileIdentity, First> first_names_;
  // A later name's place and its first name's place, for each later name.
  std::vector<std::pair<std::size_t, std::size_t>> later_names_;
};

// The refusal of a later name of a file, `same`, once the name that first
// same_files the file is known not to be restamped: neither name was.
Status NotRestampedEither(const Status& same);

}  // namespace quorbel
