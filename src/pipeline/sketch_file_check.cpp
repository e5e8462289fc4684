#include "pipeline/sketch_file_check.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

// jpeglib.h needs FILE from <cstdio> first.
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

namespace {

using bytes_t = std::vector<unsigned char>;

uint32_t be32(const bytes_t& b, std::size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
         uint32_t(b[at + 3]);
}

uint32_t be16(const bytes_t& b, std::size_t at) { return (uint32_t(b[at]) << 8) | uint32_t(b[at + 1]); }

const unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// ---- PNG: the chunk structure (length, type, data, check sum) up to the end chunk.

enum class png_chunks { whole, cut_short, malformed };

bool is_chunk_type(const bytes_t& b, std::size_t at) {
  for (std::size_t i = at; i < at + 4; ++i)
    if (!((b[i] >= 'A' && b[i] <= 'Z') || (b[i] >= 'a' && b[i] <= 'z'))) return false;
  return true;
}

// A chunk header that is not one (a length above 2^31 - 1, a type that is not four
// letters) makes the file no PNG to speak of: the decoder says so, not a cut.
png_chunks walk_png_chunks(const bytes_t& b) {
  std::size_t at = sizeof png_signature;
  for (;;) {
    if (at + 8 > b.size()) return png_chunks::cut_short;
    const uint32_t length = be32(b, at);
    if (length > 0x7FFFFFFFu || !is_chunk_type(b, at + 4)) return png_chunks::malformed;
    const std::size_t next = at + 12 + std::size_t(length);
    if (next > b.size()) return png_chunks::cut_short;
    if (std::memcmp(&b[at + 4], "IEND", 4) == 0) return png_chunks::whole;
    at = next;
  }
}

// ---- JPEG: the marker structure.

// At the 0xFF at `at`: steps over a fill byte or a marker that has no length (start of
// image, TEM, restarts) and returns true; false, not moving, at a marker with a segment.
bool skip_marker_without_length(const bytes_t& b, std::size_t& at) {
  const unsigned char marker = b[at + 1];
  if (marker == 0xFF) {
    ++at;
    return true;
  }
  if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
    at += 2;
    return true;
  }
  return false;
}

// Where the entropy-coded data of a scan that starts at `at` ends: at the next marker
// (0xFF followed by neither a stuffed 0x00, a restart marker nor a fill byte), or at the
// end of the bytes.
std::size_t end_of_scan(const bytes_t& b, std::size_t at) {
  for (; at + 1 < b.size(); ++at) {
    if (b[at] != 0xFF) continue;
    const unsigned char next = b[at + 1];
    if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) return at;
  }
  return b.size();
}

// How a JPEG stream ends: at its end-of-image marker after its last scan; without one;
// or cut inside a table or header segment with its end marker put back, which the
// segment's stated length runs over, as in a progressive file cut between two scans.
enum class jpeg_end { reached, missing, marker_inside_segment };

// Application and comment segments may hold a whole JPEG (an EXIF thumbnail): a file cut
// just after that one's end marker still lacks its own.
bool may_hold_a_jpeg(unsigned char marker) { return (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE; }

bool ends_with_end_marker(const bytes_t& b) { return b.size() >= 4 && b[b.size() - 2] == 0xFF && b.back() == 0xD9; }

// Bytes after the end marker are allowed; stray bytes between segments are skipped as
// the decoder skips them.
jpeg_end walk_jpeg_segments(const bytes_t& b) {
  std::size_t at = 2;  // after the start-of-image marker
  while (at + 2 <= b.size()) {
    if (b[at] != 0xFF) {
      ++at;
      continue;
    }
    const unsigned char marker = b[at + 1];
    if (marker == 0xD9) return jpeg_end::reached;
    if (skip_marker_without_length(b, at)) continue;
    if (at + 4 > b.size()) return jpeg_end::missing;
    const std::size_t len = be16(b, at + 2);
    if (len < 2) return jpeg_end::missing;
    if (ends_with_end_marker(b) && at + 2 + len > b.size() - 2 && !may_hold_a_jpeg(marker))
      return jpeg_end::marker_inside_segment;
    at += 2 + len;
    if (marker == 0xDA) at = end_of_scan(b, at);
  }
  return jpeg_end::missing;
}

// ---- JPEG: the decoder's own account of the image data.

// libjpeg's error manager for the check. Errors, and the warnings that the data ended
// early, stop the decoder: a jump back to read_scans_guarded. Other warnings (stray
// bytes, a restart marker out of place) are let by, as the decoder that reads the
// picture lets them by. Nothing is printed.
struct check_errors {
  jpeg_error_mgr mgr;  // first, so that the decoder's pointer to it is one to this record
  std::jmp_buf stop;
  bool data_ended;     // "premature end of data segment", or of the file
  bool out_of_memory;  // the decoder could not allocate
};

void stop_on_error(j_common_ptr cinfo) {
  check_errors* errors = reinterpret_cast<check_errors*>(cinfo->err);
  errors->out_of_memory = cinfo->err->msg_code == JERR_OUT_OF_MEMORY;
  std::longjmp(errors->stop, 1);
}

void stop_at_early_end(j_common_ptr cinfo, int msg_level) {
  if (msg_level >= 0) return;  // trace messages
  check_errors* errors = reinterpret_cast<check_errors*>(cinfo->err);
  const int code = cinfo->err->msg_code;
  if (code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF) {
    errors->data_ended = true;
    std::longjmp(errors->stop, 1);
  }
  ++cinfo->err->num_warnings;
}

// Everything the guarded read touches lives here, outside the function that sets the
// jump, so that nothing it changes is lost by the jump; and the functions it calls hold
// no object with a destructor, which the jump would skip.
struct jpeg_scan_check {
  check_errors errors;
  jpeg_decompress_struct cinfo;
  const unsigned char* data;
  std::size_t size;
  bool scanned[MAX_COMPONENTS];  // components that a scan held (sequential files)
};

void note_scan_components(jpeg_scan_check& c) {
  for (int i = 0; i < c.cinfo.comps_in_scan; ++i) c.scanned[c.cinfo.cur_comp_info[i]->component_index] = true;
}

// A file of one scan holding every component is decoded as it is read: at an eighth of
// its size, each block's mean alone, so that no buffer of the whole picture is made.
void read_one_scan(jpeg_scan_check& c) {
  c.cinfo.scale_num = 1;
  c.cinfo.scale_denom = 8;
  c.cinfo.dct_method = JDCT_IFAST;
  c.cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&c.cinfo);
  // The decoder's own pool holds the row: a jump out of the decoder skips destructors.
  JSAMPARRAY row = (*c.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c.cinfo), JPOOL_IMAGE,
                                                c.cinfo.output_width * c.cinfo.output_components, 1);
  while (c.cinfo.output_scanline < c.cinfo.output_height) jpeg_read_scanlines(&c.cinfo, row, 1);
  // The end marker follows, and it must be there.
  jpeg_finish_decompress(&c.cinfo);
}

// Reads the file's scans into coefficients (no inverse transform, no colour), noting the
// components of each.
void read_scans(jpeg_scan_check& c) {
  jpeg_create_decompress(&c.cinfo);
  jpeg_mem_src(&c.cinfo, c.data, static_cast<unsigned long>(c.size));
  jpeg_read_header(&c.cinfo, TRUE);
  note_scan_components(c);
  if (!c.cinfo.progressive_mode && c.cinfo.comps_in_scan == c.cinfo.num_components) return read_one_scan(c);
  c.cinfo.buffered_image = TRUE;
  jpeg_start_decompress(&c.cinfo);
  for (;;) {
    const int got = jpeg_consume_input(&c.cinfo);
    if (got == JPEG_REACHED_EOI || got == JPEG_SUSPENDED) return;
    if (got == JPEG_REACHED_SOS) note_scan_components(c);
  }
}

// False when an error or an early end stopped the read.
bool read_scans_guarded(jpeg_scan_check& c) {
  if (setjmp(c.errors.stop)) return false;
  read_scans(c);
  return true;
}

// Scans that ended cleanly may still leave part of the picture out: a component that
// no sequential scan held, or (progressive) a coefficient whose last bit never came.
bool scans_cover_picture(const jpeg_scan_check& c) {
  const jpeg_decompress_struct& d = c.cinfo;
  for (int k = 0; k < d.num_components; ++k) {
    if (!d.progressive_mode) {
      if (!c.scanned[k]) return false;
      continue;
    }
    for (int q = 0; q < DCTSIZE2; ++q)
      if (d.coef_bits[k][q] != 0) return false;
  }
  return true;
}

enum class jpeg_data { whole, ends_early, unreadable };

jpeg_data check_jpeg_data(const bytes_t& b) {
  auto c = std::make_unique<jpeg_scan_check>();  // zeroed
  c->cinfo.err = jpeg_std_error(&c->errors.mgr);
  c->errors.mgr.error_exit = stop_on_error;
  c->errors.mgr.emit_message = stop_at_early_end;
  c->data = b.data();
  c->size = b.size();
  const bool read = read_scans_guarded(*c);
  const bool covered = read && scans_cover_picture(*c);
  jpeg_destroy_decompress(&c->cinfo);
  if (c->errors.out_of_memory) throw std::bad_alloc();
  if (c->errors.data_ended || (read && !covered)) return jpeg_data::ends_early;
  return read ? jpeg_data::whole : jpeg_data::unreadable;
}

std::string cut_short(const char* format, const char* why) {
  return std::string("the ") + format + " file is cut short (" + why + "), so part of the picture is missing";
}

}  // namespace

bool is_png(const bytes_t& b) {
  return b.size() >= sizeof png_signature && std::equal(png_signature, png_signature + 8, b.begin());
}

bool is_jpeg(const bytes_t& b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8; }

bool header_size(const bytes_t& b, uint32_t& w, uint32_t& h) {
  if (is_png(b) && b.size() >= 24) {
    w = be32(b, 16);
    h = be32(b, 20);
    return true;
  }
  if (!is_jpeg(b)) return false;
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return false;
    if (skip_marker_without_length(b, at)) continue;
    const unsigned char marker = b[at + 1];
    const uint32_t len = be16(b, at + 2);
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                     marker != 0xCC;
    if (sof && at + 9 <= b.size()) {
      h = be16(b, at + 5);
      w = be16(b, at + 7);
      return true;
    }
    if (marker == 0xDA || len < 2) return false;
    at += 2 + len;
  }
  return false;
}

std::string missing_picture_reason(const bytes_t& b) {
  if (is_png(b)) return walk_png_chunks(b) == png_chunks::cut_short ? cut_short("PNG", "it ends before its end chunk") : "";
  if (!is_jpeg(b)) return {};
  const std::string data_ends = cut_short("JPEG", "its image data ends before the picture does");
  switch (walk_jpeg_segments(b)) {
    case jpeg_end::missing: return cut_short("JPEG", "it ends before its end-of-image marker");
    case jpeg_end::marker_inside_segment: return data_ends;  // no need to decode
    case jpeg_end::reached: break;
  }
  return check_jpeg_data(b) == jpeg_data::ends_early ? data_ends : std::string();
}

std::string png_refusal_reason(const bytes_t& b) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, b.data(), b.size())) return {};
  image.format = PNG_FORMAT_GRAY;
  bool read = false;
  try {
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    read = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  } catch (...) {
    png_image_free(&image);
    throw;
  }
  // libpng's words when the data ends before the last row: its only way to say so.
  const bool short_of_data = !read && std::strcmp(image.message, "Not enough image data") == 0;
  png_image_free(&image);
  if (!short_of_data) return {};
  return "the PNG file holds too little image data for its " + std::to_string(image.width) + " x " +
         std::to_string(image.height) + " pixels, so part of the picture is missing";
}

// ---- libpng's own lines.
//
// OpenCV makes its libpng readers and writers with libpng's default handlers, which print
// "libpng error: ..." or "libpng warning: ..." on standard error before OpenCV's code
// takes the failure, while load_sketch names the file and what is wrong with it. These
// take the place of libpng's two constructors for the whole program (the dynamic linker
// binds OpenCV's calls to a definition of the program first) and do what libpng's do,
// with handlers that jump back as the default one does, without its line. A caller that
// gives handlers of its own (libpng's simplified reader above) keeps them.

namespace {

[[noreturn]] void jump_back_unsaid(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void leave_unsaid(png_structp, png_const_charp) {}

}  // namespace

extern "C" png_structp png_create_read_struct(png_const_charp user_png_ver, png_voidp error_ptr,
                                              png_error_ptr error_fn, png_error_ptr warn_fn) {
  return png_create_read_struct_2(user_png_ver, error_ptr, error_fn ? error_fn : jump_back_unsaid,
                                  warn_fn ? warn_fn : leave_unsaid, nullptr, nullptr, nullptr);
}

extern "C" png_structp png_create_write_struct(png_const_charp user_png_ver, png_voidp error_ptr,
                                               png_error_ptr error_fn, png_error_ptr warn_fn) {
  return png_create_write_struct_2(user_png_ver, error_ptr, error_fn ? error_fn : jump_back_unsaid,
                                   warn_fn ? warn_fn : leave_unsaid, nullptr, nullptr, nullptr);
}
