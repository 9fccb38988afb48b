#pragma once

// How a fuzz target says an invariant broke: libFuzzer keeps the input that
// made the process abort.

#include <cstdio>
#include <cstdlib>

namespace quorbel::fuzz {

// Aborts, saying `what` broke and, where given, the case at hand.
inline void Require(bool holds, const char* what, const char* at = nullptr) {
  if (!holds) {
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what,
                 at != nullptr ? at : "");
    std::abort();
  }
}

}  // namespace quorbel::fuzz
