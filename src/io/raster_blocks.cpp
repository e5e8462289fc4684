/*
 * Writes and reads the raster layers' binary blocks using graph_stream's pod, count and byte
 * helpers. Each writer puts a count or matrix header first, then the entries in container order.
 * Each reader checks the count against its limit and against the bytes left in the stream before
 * the loop. It then requires every key to be strictly greater than the one before, so entries can
 * be appended with an end hint. Nested sets are read with the same limit as their map.
 */
#include "io/raster_blocks.h"

#include <opencv2/core.hpp>

#include "io/graph_stream.h"

namespace {

void write_mat(std::ostream& out, const cv::Mat& m, int type) {
  write_pod<int32_t>(out, m.rows);
  write_pod<int32_t>(out, m.cols);
  // An empty matrix is written as its header alone, and read_mat reads no elements for it.
  if (m.rows == 0 || m.cols == 0) return;
  // The block holds raw elements of one type, row after row.
  cv::Mat raw = m;
  // A matrix of another type, such as CV_8UC1 written as CV_32SC1, is converted first. A
  // non-continuous view, such as a region of a larger matrix, is cloned so that data holds all
  // rows back to back. For example, 3 x 4 CV_32SC1 writes 12 * 4 = 48 bytes.
  if (m.type() != type) m.convertTo(raw, type);
  if (!raw.isContinuous()) raw = raw.clone();
  out.write(reinterpret_cast<const char*>(raw.data), static_cast<std::streamsize>(raw.total() * raw.elemSize()));
}

void read_mat(std::istream& in, cv::Mat& m, int type, const matrix_limit& limit, const char* what) {
  const int32_t rows = read_pod<int32_t>(in);
  const int32_t cols = read_pod<int32_t>(in);
  if (rows < 0 || cols < 0) throw graph_format_error("negative matrix size");
  // Each side is held to its limit separately. The message names the size as cols x rows, that is
  // width then height.
  if (rows > limit.rows || cols > limit.cols)
    throw graph_format_error(std::string(what) + " of " + std::to_string(cols) + " x " + std::to_string(rows) +
                             " pixels is larger than " + limit.reason);
  const std::uint64_t elem = CV_ELEM_SIZE(type);
  if (rows == 0 || cols == 0) {
    m = cv::Mat(rows, cols, type);
    return;
  }
  // Both sides are non-negative int32 values, so their product in 64 bits cannot overflow before
  // it is checked against the bytes left.
  check_count(in, static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(cols), elem);
  m = cv::Mat(rows, cols, type);
  read_bytes(in, m.data, m.total() * elem);
}

glm::ivec2 read_pixel(std::istream& in) {
  // x is read in its own statement because the order in which function arguments are evaluated is
  // unspecified; x must come before y.
  const int32_t x = read_pod<int32_t>(in);
  return glm::ivec2(x, read_pod<int32_t>(in));
}

void write_pixel(std::ostream& out, const glm::ivec2& p) {
  write_pod<int32_t>(out, p.x);
  write_pod<int32_t>(out, p.y);
}

template <class V>
void write_value_map(std::ostream& out, const std::map<glm::ivec2, V>& m) {
  write_count(out, m.size());
  for (const auto& [p, v] : m) {
    write_pixel(out, p);
    write_pod<V>(out, v);
  }
}

// A block's count, held to its limit and to the bytes left, `entry_bytes` an entry.
std::uint64_t read_block_count(std::istream& in, const count_limit& limit, const char* what,
                               std::uint64_t entry_bytes) {
  // check_limit gets a lambda, so the message is built only when the count is refused.
  const std::uint64_t n = read_count(in);
  check_limit(n, limit, [what] { return std::string("count of ") + what; });
  check_count(in, n, entry_bytes);
  return n;
}

std::string key_text(const glm::ivec2& p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }
std::string key_text(int32_t v) { return std::to_string(v); }
std::string key_text(const ipair& k) { return "(" + std::to_string(k.first) + ", " + std::to_string(k.second) + ")"; }

// Keys come in the order of their set or map, each after the one before.
template <class K>
void check_follows(const K* before, const K& key, const char* what) {
  // Strict less also refuses repeats: set entries 3 then 3 fail with "out of order: 3 after 3".
  // Rising keys keep each end-hinted insert at amortized constant cost.
  if (before != nullptr && !std::less<K>()(*before, key))
    throw graph_format_error(std::string(what) + " out of order: " + key_text(key) + " after " + key_text(*before));
}

template <class V>
void read_value_map(std::istream& in, std::map<glm::ivec2, V>& m, const count_limit& limit, const char* what) {
  // 12 bytes per entry: an 8-byte pixel plus a 4-byte int32 or float value.
  const std::uint64_t n = read_block_count(in, limit, what, 12);
  for (std::uint64_t i = 0; i < n; ++i) {
    const glm::ivec2 p = read_pixel(in);
    check_follows(m.empty() ? nullptr : &m.rbegin()->first, p, what);
    // read_pod<V> runs inside the call, after p has already been read, so the stream order stays
    // pixel then value.
    m.emplace_hint(m.end(), p, read_pod<V>(in));
  }
}

// Label-pair keys as stored, then as held: smaller label first.
ipair read_stored_pair(std::istream& in) {
  const int32_t a = read_pod<int32_t>(in);
  return ipair(a, read_pod<int32_t>(in));
}

// A map keyed by label pairs, each entry's set read by `read_set` into its key's entry.
template <class Set, class ReadSet>
void read_pair_map(std::istream& in, std::map<ipair, Set>& m, const count_limit& limit, const char* what,
                   ReadSet read_set) {
  // Each entry takes at least the two int32 labels of its key and its set's count.
  const std::uint64_t n = read_block_count(in, limit, what, 8 + 8);
  ipair before;
  for (std::uint64_t i = 0; i < n; ++i) {
    const ipair stored = read_stored_pair(in);
    // Order is checked on the pairs as stored, because make_ipair may reorder them into the key
    // they are held under. before is compared only from the second entry on.
    check_follows(i == 0 ? nullptr : &before, stored, what);
    before = stored;
    // m[] creates the entry if it is missing, and read_set fills that set in place.
    read_set(m[make_ipair(stored.first, stored.second)]);
  }
}

}  // namespace

void write_int_mat(std::ostream& out, const cv::Mat& m) { write_mat(out, m, CV_32SC1); }
void read_int_mat(std::istream& in, cv::Mat& m, const matrix_limit& limit, const char* what) {
  read_mat(in, m, CV_32SC1, limit, what);
}
void write_schar_mat(std::ostream& out, const cv::Mat& m) { write_mat(out, m, CV_8SC1); }
void read_schar_mat(std::istream& in, cv::Mat& m, const matrix_limit& limit, const char* what) {
  read_mat(in, m, CV_8SC1, limit, what);
}

void write_ivec2_set(std::ostream& out, const std::set<glm::ivec2>& s) {
  write_count(out, s.size());
  for (const glm::ivec2& p : s) write_pixel(out, p);
}

void read_ivec2_set(std::istream& in, std::set<glm::ivec2>& s, const count_limit& limit, const char* what) {
  const std::uint64_t n = read_block_count(in, limit, what, 8);
  for (std::uint64_t i = 0; i < n; ++i) {
    const glm::ivec2 p = read_pixel(in);
    check_follows(s.empty() ? nullptr : &*s.rbegin(), p, what);
    s.insert(s.end(), p);
  }
}

void write_int_set(std::ostream& out, const std::set<int32_t>& s) {
  write_count(out, s.size());
  for (int32_t v : s) write_pod<int32_t>(out, v);
}

void read_int_set(std::istream& in, std::set<int32_t>& s, const count_limit& limit, const char* what) {
  const std::uint64_t n = read_block_count(in, limit, what, 4);
  for (std::uint64_t i = 0; i < n; ++i) {
    const int32_t v = read_pod<int32_t>(in);
    check_follows(s.empty() ? nullptr : &*s.rbegin(), v, what);
    s.insert(s.end(), v);
  }
}

void write_ivec2_value_map(std::ostream& out, const std::map<glm::ivec2, int32_t>& m) { write_value_map(out, m); }
void write_ivec2_value_map(std::ostream& out, const std::map<glm::ivec2, float>& m) { write_value_map(out, m); }
void read_ivec2_int_map(std::istream& in, std::map<glm::ivec2, int32_t>& m, const count_limit& limit,
                        const char* what) {
  read_value_map(in, m, limit, what);
}
void read_ivec2_float_map(std::istream& in, std::map<glm::ivec2, float>& m, const count_limit& limit,
                          const char* what) {
  read_value_map(in, m, limit, what);
}

void write_int_set_map(std::ostream& out, const std::map<int32_t, std::set<int32_t>>& m) {
  write_count(out, m.size());
  for (const auto& [k, s] : m) {
    write_pod<int32_t>(out, k);
    write_int_set(out, s);
  }
}

void read_int_set_map(std::istream& in, std::map<int32_t, std::set<int32_t>>& m, const count_limit& limit,
                      const char* what) {
  // The least an entry takes: an int32 key plus its set's count.
  const std::uint64_t n = read_block_count(in, limit, what, 4 + 8);
  for (std::uint64_t i = 0; i < n; ++i) {
    const int32_t k = read_pod<int32_t>(in);
    check_follows(m.empty() ? nullptr : &m.rbegin()->first, k, what);
    // emplace_hint returns the new entry, and its empty set is filled directly, with no copy
    // afterwards.
    read_int_set(in, m.emplace_hint(m.end(), k, std::set<int32_t>())->second, limit, what);
  }
}

void write_ipair_int_set_map(std::ostream& out, const std::map<ipair, std::set<int32_t>>& m) {
  write_count(out, m.size());
  for (const auto& [k, s] : m) {
    // Keys are written as held, so read_stored_pair reads back the same order that check_follows
    // compares.
    write_pod<int32_t>(out, k.first);
    write_pod<int32_t>(out, k.second);
    write_int_set(out, s);
  }
}

void read_ipair_int_set_map(std::istream& in, std::map<ipair, std::set<int32_t>>& m, const count_limit& limit,
                            const char* what) {
  read_pair_map(in, m, limit, what, [&](std::set<int32_t>& s) { read_int_set(in, s, limit, what); });
}

void write_ipair_ivec2_set_map(std::ostream& out, const std::map<ipair, std::set<glm::ivec2>>& m) {
  write_count(out, m.size());
  for (const auto& [k, s] : m) {
    write_pod<int32_t>(out, k.first);
    write_pod<int32_t>(out, k.second);
    write_ivec2_set(out, s);
  }
}

void read_ipair_ivec2_set_map(std::istream& in, std::map<ipair, std::set<glm::ivec2>>& m, const count_limit& limit,
                              const char* what) {
  read_pair_map(in, m, limit, what, [&](std::set<glm::ivec2>& s) { read_ivec2_set(in, s, limit, what); });
}

void write_vec3_vector(std::ostream& out, const std::vector<glm::vec3>& v) { write_pod_vector(out, v); }
