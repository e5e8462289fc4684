/*
 * Reads a configuration file whole into a string stream, leaving the stream failed when the file
 * is missing or unreadable.
 */
#include "graph/config_values.h"

#include <vector>

#include "io/input_file.h"

bool open_config_file(const std::string& path, std::istringstream& in) {
  constexpr std::uint64_t most = 1 << 20;  // a few numbers: anything larger is no config
  std::vector<unsigned char> bytes;
  std::string why;
  in.str("");
  in.clear();
  if (!read_whole_file(path, "a configuration file", most, bytes, why)) {
    if (why != no_such_file) std::cerr << path << ": " << why << std::endl;
    // Failbit makes every later extraction fail, so each value keeps its default.
    in.setstate(std::ios::failbit);
    return false;
  }
  in.str(std::string(bytes.begin(), bytes.end()));
  return true;
}
