#pragma once
// The four region parameters of extraction steps 1 and 2, read from config/region.conf
// (four whitespace-separated values in this order). Distances are ink distances in
// input-image pixels (the input image is twice the sketch size).

#include <string>

struct region_params {
  // A region whose greatest ink distance is below this is dropped (steps 1 and 2).
  int least_depth = 3;
  // A region of fewer pixels than this is dropped (steps 1 and 2).
  int least_size = 40;
  // A hill is separate only if its saddle lies below this fraction of the hill heights.
  float neck_ratio = 0.5f;
  // A hill is separate only if both heights exceed the saddle by more than this.
  int neck_margin = 3;
};

// The ranges of the four values: one rule each, which config/region.conf and the worker
// block of a .graph file both apply. Each gives "" for a value in range, else the rest of
// a sentence that follows the value's name and value, e.g. "least depth -3" + " is not a
// whole number from 0 to 16484".
//   least depth 0 to ink_distance_limit: an ink distance in a layer window, which no
//     window holds more of. The Option menu's "Min region size" box sets 1 to 100, the file
//     any of the range (the box then shows its nearest value); 0 and 1 keep every region,
//     the limit drops them all.
//   least size 0 to region_size_limit: a pixel count of a layer window; 0 and 1 keep every
//     region, and no window holds more pixels than the limit, which drops them all.
//   neck ratio 0 to 1: a fraction of the hill heights; 0 cuts no region.
//   neck margin 0 to ink_distance_limit: a difference of two ink distances, which no
//     window holds more than; the limit cuts no region.
// A negative count or distance means nothing a run could use. The steps only compare the
// values with region depths, sizes and their differences, all bounded by the window, so
// no value in range overflows them.
std::string least_depth_refusal(double value);
std::string least_size_refusal(double value);
std::string neck_ratio_refusal(double value);
std::string neck_margin_refusal(double value);

// The larger side of the largest layer window: the doubled sketch of the largest side
// read, widened by the margin of 50 on both sides; and its pixel count.
extern const int ink_distance_limit;  // 16484
extern const int region_size_limit;   // 16484 x 16484

// The first value of `p` outside its range, as "least depth -3 is not a whole number from
// 0 to 16484"; "" when all four are in range.
std::string region_params_refusal(const region_params& p);

extern const char* const region_config_path;  // "config/region.conf"

// Reads the file at `path`. A missing file, or one that ends or fails to parse before a
// value, leaves that value and every later one at its default above. A number outside
// its range keeps the default of that value only, with one line on standard error naming
// the file, the value and its range; `refusals`, when given, gets those lines too (joined
// by "\n"), for the window to show.
region_params read_region_params(const char* path = region_config_path, std::string* refusals = nullptr);
