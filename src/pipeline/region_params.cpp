/*
 * Checks the four region parameters against their ranges and reads them from config/region.conf.
 * The limits come from the largest layer window. The depth and the neck margin are bounded by its
 * side, and the size by its pixel count. Each refusal function is a range rule for one value.
 * region_params_refusal applies the four rules in a fixed order to a whole struct.
 * read_region_params applies the same rules one by one as it reads the values from the file.
 */
#include "pipeline/region_params.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "graph/config_values.h"
#include "pipeline/layer.h"
#include "pipeline/load_sketch.h"

const char* const region_config_path = "config/region.conf";

const int ink_distance_limit = 2 * max_sketch_side + 2 * layer_margin;
// With the side of 16484 given in the header, this is 271,722,256, which is below the int maximum
// of 2,147,483,647.
const int region_size_limit = ink_distance_limit * ink_distance_limit;

namespace {

// The floor test refuses fractions such as 2.5. A NaN fails every comparison, so it is refused
// too.
std::string whole_number_refusal(double v, long long lo, long long hi) {
  if (v >= lo && v <= hi && v == std::floor(v)) return "";
  return " is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
}

}  // namespace

std::string least_depth_refusal(double value) { return whole_number_refusal(value, 0, ink_distance_limit); }

std::string least_size_refusal(double value) { return whole_number_refusal(value, 0, region_size_limit); }

std::string neck_ratio_refusal(double value) {
  return value >= 0 && value <= 1 ? "" : " is not a number from 0 to 1";
}

std::string neck_margin_refusal(double value) { return whole_number_refusal(value, 0, ink_distance_limit); }

namespace {

// This ties each value, widened to double, to its name and its rule, so that one loop can check
// all four values in declaration order.
struct region_value {
  const char* name;
  double value;
  std::string (*refusal)(double);
};

// Whole numbers in all their digits (INT_MIN would read -2.14748e+09 in the stream's six).
std::string shown(double v) {
  // The 1e18 bound keeps the cast inside the long long range. Infinities and NaN fail one of the
  // two tests and are printed by the stream instead.
  if (v == std::floor(v) && std::abs(v) < 1e18) return std::to_string(static_cast<long long>(v));
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

// Only the first failing value is reported. For example, a least depth of -3 together with a neck
// ratio of 2 gives only the sentence about least depth.
std::string region_params_refusal(const region_params& p) {
  const region_value values[] = {{"least depth", double(p.least_depth), least_depth_refusal},
                                 {"least size", double(p.least_size), least_size_refusal},
                                 {"neck ratio", double(p.neck_ratio), neck_ratio_refusal},
                                 {"neck margin", double(p.neck_margin), neck_margin_refusal}};
  for (const region_value& v : values) {
    const std::string why = v.refusal(v.value);
    if (!why.empty()) return std::string(v.name) + " " + shown(v.value) + why;
  }
  return "";
}

region_params read_region_params(const char* path, std::string* refusals) {
  region_params p;
  std::istringstream in;
  open_config_file(path, in);
  // Each value is taken only if it parsed; the stream stops at the first failure.
  if (!read_in_range(in, path, "least depth", p.least_depth, least_depth_refusal, refusals)) return p;
  if (!read_in_range(in, path, "least size", p.least_size, least_size_refusal, refusals)) return p;
  if (!read_in_range(in, path, "neck ratio", p.neck_ratio, neck_ratio_refusal, refusals)) return p;
  // The result of the last read is not needed, because p is returned either way.
  read_in_range(in, path, "neck margin", p.neck_margin, neck_margin_refusal, refusals);
  return p;
}
