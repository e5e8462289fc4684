/*
 * Implements the untemplated helpers of the .graph stream layer: how many bytes the stream still
 * holds, exact reads, length-prefixed strings and the messages thrown on a refusal. Each reader
 * checks a count against the drawing's limit and then against the bytes left before it allocates,
 * so a bogus count is refused without a huge resize.
 */
#include "io/graph_stream.h"

#include <cmath>
#include <limits>

std::uint64_t bytes_left(std::istream& in) {
  const std::istream::pos_type here = in.tellg();
  // A stream that cannot tell its position gives the largest value, so check_count passes and only
  // the drawing's limit bounds the count.
  if (here == std::istream::pos_type(-1)) return std::numeric_limits<std::uint64_t>::max();
  in.seekg(0, std::ios::end);
  const std::istream::pos_type end = in.tellg();
  // Seeks back, leaving the caller's read position where it was.
  in.seekg(here);
  if (end == std::istream::pos_type(-1) || end < here) return 0;
  return static_cast<std::uint64_t>(end - here);
}

void read_bytes(std::istream& in, void* dst, std::uint64_t n) {
  if (n == 0) return;
  in.read(static_cast<char*>(dst), static_cast<std::streamsize>(n));
  if (!in || static_cast<std::uint64_t>(in.gcount()) != n)
    throw graph_format_error("unexpected end of file");
}

void check_count(std::istream& in, std::uint64_t count, std::uint64_t elem_size) {
  if (count == 0) return;
  const std::uint64_t left = bytes_left(in);
  // Dividing avoids the product: count 2^62 of 8-byte elements would wrap count * 8 to 0 and pass.
  if (elem_size != 0 && count > left / elem_size)
    throw graph_format_error("count " + std::to_string(count) + " runs past the end of the file");
}

void write_string(std::ostream& out, const std::string& s) {
  write_count(out, s.size());
  if (!s.empty()) out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

void read_string(std::istream& in, std::string& target, const count_limit& limit, const char* what) {
  const std::uint64_t n = read_count(in);
  check_limit(n, limit, [&] { return std::string(what) + " length"; });
  // Both checks run before assign allocates n bytes.
  check_count(in, n, 1);
  target.assign(n, '\0');
  if (n != 0) read_bytes(in, &target[0], n);
}

void refuse_count(const std::string& what, std::uint64_t count, const count_limit& limit) {
  throw graph_format_error(what + " is " + std::to_string(count) + ", more than " + std::to_string(limit.most) + ", " +
                           limit.reason);
}

void refuse_link(const link_owner& owner, const std::string& role, std::int32_t index, std::size_t count,
                 const char* targets) {
  // A bad link throws std::out_of_range, apart from graph_format_error for a short or impossible
  // file.
  throw std::out_of_range("invalid vector<T> subscript: link " + std::to_string(index) + " of " + owner.kind + " " +
                          std::to_string(owner.index) + " to " + role + " lies outside the " + std::to_string(count) +
                          " " + targets);
}

int index_of(const index_map& map, const void* p) {
  const auto it = map.find(p);
  if (it == map.end()) throw std::out_of_range("invalid map<K, T> key");
  return it->second;
}

void check_finite(double v, const std::string& what) {
  if (!std::isfinite(v)) throw graph_format_error("non-finite " + what);
}

std::string at_pixel(int x, int y) { return " at window pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")"; }
