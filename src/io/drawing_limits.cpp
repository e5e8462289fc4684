/*
 * Turns image sizes into refusal text and into count limits that the graph reader holds stored
 * counts to, each limit carrying the words that name it in a refusal.
 */
#include "io/drawing_limits.h"

std::string size_words(std::int64_t rows, std::int64_t cols) {
  return std::to_string(cols) + " x " + std::to_string(rows);
}

std::string image_size_refusal(std::int64_t rows, std::int64_t cols, const std::string& what) {
  const std::string size = what + " size " + std::to_string(rows) + " x " + std::to_string(cols);
  if (rows < 0 || cols < 0) return size + " is negative";
  // The side checks come first, so the product is only taken of sides within the limit.
  if (rows > max_image_side || cols > max_image_side || rows * cols > max_image_pixels)
    return size + " is larger than any sketch gives doubled (" + std::to_string(max_image_side) + " a side, " +
           std::to_string(max_image_pixels) + " pixels)";
  return {};
}

namespace {

// Half the side, plus one, halved: a 440-pixel side gives 220, then 221 / 2 = 110; a 1-pixel side
// gives 0.
std::int64_t components_along(std::int64_t image_side) { return (image_side / 2 + 1) / 2; }

}  // namespace

count_limit layers_of_image(std::int64_t rows, std::int64_t cols) {
  return {static_cast<std::uint64_t>(components_along(rows) * components_along(cols)),
          "the most ink components of a " + size_words(rows, cols) + " image"};
}

count_limit layers_of_largest_image() {
  // Of the shapes the pixel limit allows, the square-most holds the most.
  const std::int64_t half_pixels = max_sketch_pixels / 4 + max_sketch_side;
  return {static_cast<std::uint64_t>(half_pixels), "the most ink components of the largest sketch"};
}

count_limit pixels_of(std::int64_t rows, std::int64_t cols, const std::string& where) {
  return {static_cast<std::uint64_t>(rows * cols), "the pixels of " + where};
}
