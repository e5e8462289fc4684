#pragma once
// Reading the whitespace-separated values of the files in config/: each value keeps its
// default unless it is read whole.

#include <iostream>
#include <istream>
#include <sstream>
#include <string>

// Opens the configuration file at `path`: its whole text in `in`, read as input_file
// reads (a FIFO or a device put in its place is refused, not waited on: the programs read
// these files at start and at every step). False without a word when nothing is there
// (each reader says what it does without the file); false after one line on standard
// error naming the file and why when it is there but cannot be read, or holds more than
// 1 MB.
bool open_config_file(const std::string& path, std::istringstream& in);

// Extracts one value into `value` only when the extraction succeeds; a failed float
// extraction would otherwise overwrite the default with 0.
template <class T>
bool read_config_value(std::istream& in, T& value) {
  T read{};
  if (!(in >> read)) return false;
  value = read;
  return true;
}

// The one line for a value that is missing or not a number, on standard error.
inline void report_missing_config_value(const std::string& path, const char* name) {
  std::cerr << path << ": " << name
            << " missing or not a number; it and the values after it keep their defaults" << std::endl;
}

// Reads the next value into `value` when it is a number that `refusal` (its range rule:
// empty, or why the value is refused) takes. False when it is missing or not a number
// (the caller reports that and stops); a number out of range keeps the default, with one
// line on standard error naming the file and the value, which `refusals`, when given,
// gets too (after a line break when it holds one already).
template <class T>
bool read_in_range(std::istream& in, const std::string& path, const char* name, T& value,
                   std::string (*refusal)(double), std::string* refusals = nullptr) {
  T read = value;
  if (!read_config_value(in, read)) return false;
  const std::string why = refusal(static_cast<double>(read));
  if (why.empty()) {
    value = read;
    return true;
  }
  std::ostringstream line;
  line << path << ": " << name << " " << read << why << "; it keeps its default " << value;
  std::cerr << line.str() << std::endl;
  if (refusals != nullptr) *refusals += (refusals->empty() ? "" : "\n") + line.str();
  return true;
}
