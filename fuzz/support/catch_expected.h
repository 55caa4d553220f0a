// Runs a reader on fuzz input, letting through only the failures its callers expect.
#pragma once

#include <stdexcept>

namespace dunmarrow::fuzz {

// A refusal is the documented outcome for bad input; anything else (a logic error, a
// length error, bad_alloc) escapes and ends the run as a finding.
template <typename Action>
void expect_refusal_only(Action&& action) {
  try {
    action();
  } catch (const std::runtime_error&) {
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
}

}  // namespace dunmarrow::fuzz
