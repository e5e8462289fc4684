/*
 * Holds the process-wide output root and current sketch name, and checks image stems against the
 * output file system's name limit. read_input_sketch_conf fills both from the config. The sketch
 * name and its pointer are always set together, because the pointer refers into the string's
 * buffer. image_stem_of, image_stem_refusal and quoted_stem take an image path to its stem, decide
 * whether the stem can name results, and format it for messages.
 */
#include "io/output_names.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <unistd.h>

#include "graph/config_values.h"
#include "io/replacing_file.h"

std::string output_root;
std::string current_sketch_name;
const char* current_sketch_cstr = nullptr;

std::size_t longest_output_file_name() {
  // The root is tried first. While it is unset it is skipped; when pathconf fails there, for
  // example because the folder does not exist yet, the working folder answers instead.
  for (const std::string& at : {output_root, std::string(".")}) {
    const long most = at.empty() ? -1 : ::pathconf(at.c_str(), _PC_NAME_MAX);
    if (most > 0) return static_cast<std::size_t>(most);
  }
  return NAME_MAX;
}

std::string image_stem_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.substr(0, name.find_last_of('.'));
}

std::string image_stem_refusal(const std::string& stem) {
  if (stem.empty()) return " is empty";
  if (stem == "." || stem == "..") return " is not a file name";
  if (stem.find_first_of("/\\") != std::string::npos) return " holds a path separator";
  if (stem.find('\0') != std::string::npos) return " holds a NUL byte";
  // Each picture is written through a temporary file whose name is longer still.
  const std::size_t most = longest_output_file_name();
  const std::size_t ending = std::strlen(network_picture_ending) + temporary_name_room;
  // Clamped at zero: when the endings alone exceed the limit, every stem is refused, since the
  // empty one was already refused above.
  const std::size_t room = most > ending ? most - ending : 0;
  if (stem.size() > room)
    return " is " + std::to_string(stem.size()) + " bytes long, more than the " + std::to_string(room) +
           " that leave room for the endings of its pictures' names and their temporary files' in the " +
           std::to_string(most) + " bytes a file name may have";
  return "";
}

std::string quoted_stem(const std::string& stem) {
  constexpr std::size_t shown = 60;
  std::string s = "\"";
  for (std::size_t i = 0; i < stem.size() && i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(stem[i]);
    // Bytes of 0x80 and above pass unchanged, so UTF-8 names stay readable; control bytes are
    // escaped, for example 0x0a gives hex[0] and hex[10], that is \x0a.
    if (c >= 0x20 && c != 0x7f) {
      s += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789abcdef";
      s += "\\x";
      s += hex[c >> 4];
      s += hex[c & 15];
    }
  }
  return s + (stem.size() > shown ? "...\"" : "\"");
}

void set_current_sketch(const std::string& name) {
  current_sketch_name = name;
  // The pointer refers into current_sketch_name's buffer, which may move when the string is
  // assigned, so it is taken again after every assignment.
  current_sketch_cstr = current_sketch_name.c_str();
}

void clear_current_sketch() {
  current_sketch_name.clear();
  current_sketch_cstr = nullptr;
}

void read_input_sketch_conf(const char* path) {
  std::istringstream in;
  open_config_file(path, in);
  std::string root;
  in >> root;
  std::string word;
  if (in >> word) {
    current_sketch_name = word;
    // atoi gives 0 for a count of "0" or a non-number, and then no sketch is set. The name keeps
    // the count's text, but a null pointer marks it as unset.
    if (std::atoi(word.c_str()) != 0 && in >> word) {
      set_current_sketch(word);
    } else {
      current_sketch_cstr = nullptr;
    }
  } else {
    clear_current_sketch();
  }
  if (root.empty()) {
    // Results would otherwise land at the file system's root.
    std::cerr << path << ": no output folder given, writing below the working folder" << std::endl;
    root = ".";
  }
  const char last = root.back();
  if (last != '/' && last != '\\') root += '/';
  output_root = root;
}
