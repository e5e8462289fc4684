#pragma once
// What the bytes of a PNG or JPEG sketch file say before it is decoded: the size its
// header states, and whether the file holds its whole picture. The decoders fill what is
// missing with grey (JPEG) or report only a failure (PNG), so load_sketch asks here why.
//
// The source also keeps libpng's own "libpng error: ..." and "libpng warning: ..." lines
// off standard error in the whole program, OpenCV's decoding and encoding included: the
// program's own message says what failed.

#include <cstdint>
#include <string>
#include <vector>

bool is_png(const std::vector<unsigned char>& bytes);
bool is_jpeg(const std::vector<unsigned char>& bytes);

// Size stated by a PNG or JPEG header (columns `w`, rows `h`), so that a huge image is
// refused before the decoder allocates it. False when the header gives no size (other
// formats, or a header cut before its size).
bool header_size(const std::vector<unsigned char>& bytes, uint32_t& w, uint32_t& h);

// Why a PNG or JPEG file does not hold its whole picture, as the reason load_sketch
// gives, or "" when it does (and for other formats):
// - a PNG that ends before its end chunk (IEND), inside a chunk or between two;
// - a JPEG that ends before its end-of-image marker (also one that ends on the end marker
//   of a thumbnail inside an application or comment segment);
// - a JPEG whose image data ends before the picture does: the decoder warns that the data
//   of a scan ended early or that the file did, or the scans that arrived leave a
//   component without a scan (sequential) or a coefficient without its last bit
//   (progressive), as a file cut between scans with its end marker put back does; or,
//   without decoding, the file ends on an end marker that the stated length of a table
//   or header segment runs over (cut inside that segment, the marker put back).
// The JPEG is decoded cheaply (a file of one scan at an eighth of its size, any other to
// its coefficients only) and stops at the first such warning, so a header that claims a
// large page over little data costs milliseconds. An arithmetic-
// coded JPEG gives no such warning (its decoder takes missing data for zeros): only its
// end marker and its scans are judged. A file the
// decoder rejects outright gets "" here: the decoder that reads the picture says so.
// Throws std::bad_alloc when the decoder runs out of memory.
std::string missing_picture_reason(const std::vector<unsigned char>& bytes);

// For a PNG whose chunks are whole but that the decoder refused: the reason when its
// image data is too short for the size its header gives, else "". Decodes the file
// (one byte a pixel) to find out: meant for the refusal only. Throws std::bad_alloc
// when memory runs out.
std::string png_refusal_reason(const std::vector<unsigned char>& bytes);
