// The early arguments of the command line.
#include "app/command_line.h"

#include "app/version.h"

namespace dunmarrow::app {

int run_main(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err) {
  if (arguments.size() == 2 && arguments[1] == "--version") {
    out << "Dunmarrow " << version::display << '\n'
        << "project 0.1.0\n"
        << "revision " << version::revision << " clean\n"
        << "build " << version::build_type << ' ' << version::target << '\n';
    return 0;
  }
  // Every mode but the version record is still to come, so anything else is unrecognised.
  const std::string_view first = arguments.size() > 1 ? arguments[1] : std::string_view{};
  err << "Command line option not recognised: " << (first.empty() ? "(none)" : first) << '\n';
  return 2;
}

}  // namespace dunmarrow::app
