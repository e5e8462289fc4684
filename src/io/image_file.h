#pragma once
// An image file read whole as input_file reads it (a FIFO or a device is refused, not
// waited on or read without end), then decoded: for the tools and the textures that take
// an image as it is, without the sketch's checks (load_sketch).

#include <cstdint>
#include <string>

#include <opencv2/core/mat.hpp>

// The image at `path` as 8-bit colour; empty, with `why` ("the file is empty", "not an
// image that can be decoded", or read_whole_file's reasons), when it cannot be read,
// holds more than `max_bytes` bytes or cannot be decoded. Throws std::bad_alloc when the
// decoded image does not fit in memory.
cv::Mat read_colour_image(const std::string& path, std::uint64_t max_bytes, std::string& why);
