#pragma once
// How much a drawing can hold, by the image it is made on: what the .graph reader holds
// every count of a file to before it allocates anything for it.

#include <cstdint>
#include <string>

#include "io/graph_stream.h"
#include "pipeline/load_sketch.h"

// The extraction works on the sketch doubled: the largest image a drawing is made on.
constexpr std::int64_t max_image_side = 2LL * max_sketch_side;
constexpr std::int64_t max_image_pixels = 4 * max_sketch_pixels;

// The longest stored path: a longer one names no file (PATH_MAX, its NUL byte aside).
constexpr std::uint64_t max_path_bytes = 4095;

// "440 x 440", columns first, as refusals name an image's or a window's size.
std::string size_words(std::int64_t rows, std::int64_t cols);

// Why rows x cols is no image a drawing is made on (negative, or larger than the largest
// sketch doubled): "<what> size <rows> x <cols> is negative"; "" when it is one. 0 x 0
// names none.
std::string image_size_refusal(std::int64_t rows, std::int64_t cols, const std::string& what);

// Each raster layer, and so each layer graph, holds one 8-connected ink component of the
// sketch, and components are apart: a sketch of w x h pixels holds at most
// ceil(w / 2) x ceil(h / 2) of them, w and h being half the image's sides.
count_limit layers_of_image(std::int64_t rows, std::int64_t cols);
// The same before any image is named: the largest sketch's.
count_limit layers_of_largest_image();

// The pixels of an image, or of a layer's window, as a bound of the pixels, samples and
// elements it holds: "the pixels of <where>" (where: "the layer's 440 x 440 image").
count_limit pixels_of(std::int64_t rows, std::int64_t cols, const std::string& where);
