/*
 * Looks up a code's name in its family's table.
 */
#include "base/status.h"

namespace quorbel {

std::string_view Code::name() const {
  // Past the table's end, indexing would be undefined.
  return number_ < family_->names.size() ? family_->names[number_] : "unknown";
}

std::string_view CodeName(Code code) { return code.name(); }

}  // namespace quorbel
