// The program's entry logic, kept apart from main so tests can drive it with any streams.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace dunmarrow::app {

// Runs the program for the given arguments (program name first) and returns its exit status.
int run_main(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err);

}  // namespace dunmarrow::app
