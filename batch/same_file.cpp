/*
 * Keys files by identity rather than name, and refuses a repeat with the first name attached.
 */
#include "batch/same_file.h"

#include "filelist/filelist.h"
#include "filelist/names.h"

namespace quorbel {

Status SameFileNames::Reach(const platform::File& file, const std::string& name,
                            std::size_t place) {
  // An existing entry stays untouched, so a third name is paired with the first, not the second.
  const auto [first, added] =
      first_names_.try_emplace(file.identity(), First{name, place});
  if (added) return Status::Ok();
  later_names_.emplace_back(place, first->second.place);
  return Status::Failure(Subject(name), ListCode::kSameFile,
                         ListFacts{.other_name = first->second.name});
}

Status NotRestampedEither(const Status& same) {
  // `same` must already carry ListFacts, as Reach's refusals do.
  return same.With(ListFacts{.other_name = same.facts<ListFacts>().other_name,
                             .other_refused = true});
}

}  // namespace quorbel
