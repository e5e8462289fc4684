#pragma once
// Reading a sketch file into the input image of the extraction.

#include <string>

#include <opencv2/core/mat.hpp>

// Largest sketch accepted, in sketch pixels (before doubling): larger files are refused
// before they are decoded (PNG, JPEG) or right after (other formats), because every
// later step holds several images and pixel sets of four times the sketch's size. The
// pixel limit, 4096 x 3072, takes a 12-megapixel phone photo (4000 x 3000, 4032 x 3024),
// which the batch program vectorises in about 1.5 GB.
constexpr int max_sketch_side = 8192;
constexpr long long max_sketch_pixels = 4096LL * 3072;
// Largest sketch file read, in bytes: the largest sketch takes at most 16 bytes a pixel
// even uncompressed (four channels of 32-bit floats), about 201 MB. A file that holds
// more (a page of /proc read without end) is refused before it fills the memory.
constexpr unsigned long long max_sketch_file_bytes = 256ULL << 20;

// Reads the sketch at `path` (anything OpenCV decodes: grey or colour, 8 or 16 bits,
// with or without alpha) and makes `output` the input image: one float channel of
// 2 x rows by 2 x cols, each sketch pixel written to a 2 x 2 block as grey byte g times
// the float 1/255 (0 black, 1 white).
//
// Grey conversion: colour pixels use the red-to-grey weights on the channels in the
// order OpenCV delivers them (blue weighted 0.299, red 0.114, green 0.587). A pixel with
// alpha is first composited over white, so a transparent background is paper; 16-bit
// values are scaled to bytes.
//
// The file is read as input_file reads it: a FIFO, a device, a socket or a folder is
// refused before anything is read, and a read error is a refusal, never an exception.
// Returns false, with `output` left empty, when the path is null, the file is missing, no
// regular file, unreadable, larger than max_sketch_file_bytes, empty, not a decodable
// image, a PNG or JPEG that does not hold its whole picture (sketch_file_check.h: cut
// short, or image data that ends before the picture does), or larger than the limits
// above. Without `why` it says so in one line on standard error naming the file
// ("cannot load sketch "P": <reason>"); with `why` it says nothing and `why` gets the
// reason (without the file name) for the caller's own message. Throws std::bad_alloc, or OpenCV's out-of-memory
// cv::Exception, when the image does not fit in memory.
bool load_sketch(const char* path, cv::Mat* output, std::string* why = nullptr);
