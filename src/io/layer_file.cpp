// The .graph records of a raster layer and of its pixel graph.

#include <algorithm>
#include <cmath>
#include <istream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "io/drawing_limits.h"
#include "io/graph_stream.h"
#include "io/raster_blocks.h"
#include "pipeline/layer.h"
#include "pipeline/pixel_graph.h"

namespace {

// The extraction steps and the batch's count of untraced ink index window images and
// masks of the box's size with the ink pixels through the box and the offsets: ink
// outside the box would be written outside them.
void check_box(const layer& l) {
  if (l.width < 0 || l.height < 0)
    throw graph_format_error("layer box " + std::to_string(l.width) + " x " + std::to_string(l.height) +
                             " is negative");
  // 0 until the window is set, then always the same.
  if (l.margin != 0 && l.margin != layer_margin)
    throw graph_format_error("layer margin " + std::to_string(l.margin) + " is neither 0 nor " +
                             std::to_string(layer_margin));
  if (l.ink_pixels.empty()) return;
  if (l.offset_x != static_cast<long long>(l.margin) - l.min_x ||
      l.offset_y != static_cast<long long>(l.margin) - l.min_y)
    throw graph_format_error("layer offsets do not match the layer box");
  for (const glm::ivec2& p : l.ink_pixels)
    if (p.x < l.min_x || p.y < l.min_y || static_cast<long long>(p.x) - l.min_x > l.width ||
        static_cast<long long>(p.y) - l.min_y > l.height)
      throw graph_format_error("ink pixel (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                               ") outside the layer box");
}

// The layer's window, in 64 bits: a stored box may be any size until it is checked.
struct window_extent {
  long long cols, rows;
  explicit window_extent(const layer& l)
      : cols(static_cast<long long>(l.width) + 2LL * l.margin), rows(static_cast<long long>(l.height) + 2LL * l.margin) {}
  // Window pixels lie in the window, whose images they index.
  bool holds(const glm::ivec2& p) const { return p.x >= 0 && p.y >= 0 && p.x < cols && p.y < rows; }
  bool holds(const glm::vec2& p) const { return p.x >= 0 && p.y >= 0 && p.x <= cols && p.y <= rows; }
};

// The steps index every window image by window pixels: an image of another size than
// the layer's window would be read and painted outside.
void check_window_images(const layer& l) {
  const window_extent w(l);
  const struct {
    const cv::Mat& image;
    const char* name;
  } images[] = {{l.ink_dist, "ink distance"},
                {l.stroke_depth, "stroke depth"},
                {l.graph_dist, "graph distance"},
                {l.labels, "labels"},
                {l.region_mask, "region mask"}};
  for (const auto& i : images)
    if (!i.image.empty() && (i.image.rows != w.rows || i.image.cols != w.cols))
      throw graph_format_error("window image " + std::string(i.name) + " of " + std::to_string(i.image.cols) +
                               " x " + std::to_string(i.image.rows) + " pixels in a layer window of " +
                               std::to_string(w.cols) + " x " + std::to_string(w.rows));
}

template <class P>
void check_in_window(const window_extent& w, const P& p, const char* what) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) throw graph_format_error(std::string("non-finite ") + what);
  if (!w.holds(p)) {
    std::ostringstream s;
    s << what << " (" << p.x << ", " << p.y << ") outside the layer window of " << w.cols << " x " << w.rows;
    throw graph_format_error(s.str());
  }
}

void check_colours(const std::vector<glm::vec3>& colours, const char* what) {
  for (const glm::vec3& c : colours)
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z))
      throw graph_format_error(std::string("non-finite ") + what);
}

// A growth ring gives a sample weight of 1 - ring / (rings + 5), above 0 for every ring the
// growth gave; the node step adds ring 0 where it gave none.
void check_growth_ring(const layer& l, const glm::ivec2& p, int32_t ring) {
  if (ring < 0 || (ring != 0 && ring >= l.nb_grow_level))
    throw graph_format_error("growth ring " + std::to_string(ring) + at_pixel(p.x, p.y) + " outside 0 .. " +
                             std::to_string(std::max(l.nb_grow_level - 1, 0)));
}

// The paint and build steps index the node tables by the node ids of the junction pixels.
void check_node_id(const pixel_graph& g, const glm::ivec2& p, int32_t id) {
  const std::size_t n = g.v_node_centroid.size();
  if (id < 0 || static_cast<std::size_t>(id) >= n)
    throw graph_format_error("node id " + std::to_string(id) + " of junction pixel (" + std::to_string(p.x) + ", " +
                             std::to_string(p.y) + ") beyond the layer's " + std::to_string(n) + " nodes");
}

void check_window_pixels(const layer& l) {
  const window_extent w(l);
  for (const glm::ivec2& p : l.v_peak) check_in_window(w, p, "region peak");
  for (const glm::ivec2& p : l.neck_pixels) check_in_window(w, p, "neck pixel");
  for (const glm::ivec2& p : l.traced_pixels) check_in_window(w, p, "traced pixel");
  for (const auto& e : l.grow_level) {
    check_in_window(w, e.first, "growth pixel");
    check_growth_ring(l, e.first, e.second);
  }
  for (const auto& e : l.sample_weight) {
    check_in_window(w, e.first, "weighted pixel");
    if (!std::isfinite(e.second)) throw graph_format_error("non-finite sample weight");
    // The fits take them as the samples' weights: a ring's weight falls from 1 towards 0.
    if (e.second < 0 || e.second > 1) {
      std::ostringstream s;
      s << "sample weight " << e.second << " of window pixel (" << e.first.x << ", " << e.first.y
        << ") outside 0 .. 1";
      throw graph_format_error(s.str());
    }
  }
  check_colours(l.v_color, "region colour");
  const pixel_graph& g = l.graph;
  for (const glm::vec2& p : g.v_node_centroid) check_in_window(w, p, "node centroid");
  for (const glm::ivec2& p : g.v_node_pixel) check_in_window(w, p, "node pixel");
  check_colours(g.v_node_color, "node colour");
  for (const glm::ivec2& p : g.junction_pixels) check_in_window(w, p, "junction pixel");
  for (const glm::ivec2& p : g.edge_pixels) check_in_window(w, p, "edge pixel");
  for (const auto& e : g.node_of_pixel) {
    check_in_window(w, e.first, "junction pixel");
    check_node_id(g, e.first, e.second);
  }
  for (const auto& e : g.edge_of_pixel) check_in_window(w, e.first, "edge pixel");
  for (const auto& e : g.edge_pixels_by_pair)
    for (const glm::ivec2& p : e.second) check_in_window(w, p, "edge pixel");
  for (const auto& e : g.junction_pixels_by_pair)
    for (const glm::ivec2& p : e.second) check_in_window(w, p, "junction pixel");
}

// The steps index the per-label tables by label: one entry per label in each.
void check_label_tables(const layer& l) {
  const std::size_t n = l.v_peak.size();
  if (l.v_max_ink_dist.size() != n || l.v_nb_pixel.size() != n || l.v_color.size() != n ||
      l.v_discarded.size() != n)
    throw graph_format_error("per-label tables of different lengths: " + std::to_string(l.v_max_ink_dist.size()) +
                             " depths, " + std::to_string(l.v_nb_pixel.size()) + " pixel counts, " +
                             std::to_string(n) + " peaks, " + std::to_string(l.v_color.size()) + " colours, " +
                             std::to_string(l.v_discarded.size()) + " discarded flags");
  // A region's depth and size are an ink distance and a pixel count of the window; the
  // region split adds and subtracts them.
  const window_extent w(l);
  for (std::size_t i = 0; i < n; ++i) {
    if (l.v_max_ink_dist[i] < 0 || l.v_max_ink_dist[i] > std::max(w.rows, w.cols))
      throw graph_format_error("region depth " + std::to_string(l.v_max_ink_dist[i]) + " of label " +
                               std::to_string(i) + " outside 0 .. " + std::to_string(std::max(w.rows, w.cols)));
    if (l.v_nb_pixel[i] < 0 || l.v_nb_pixel[i] > w.rows * w.cols)
      throw graph_format_error("region size " + std::to_string(l.v_nb_pixel[i]) + " of label " + std::to_string(i) +
                               " outside 0 .. " + std::to_string(w.rows * w.cols));
  }
}

// The node step makes one centroid, pixel and colour per node.
void check_node_tables(const pixel_graph& g) {
  const std::size_t n = g.v_node_centroid.size();
  if (g.v_node_pixel.size() != n || g.v_node_color.size() != n)
    throw graph_format_error("node tables of different lengths: " + std::to_string(n) + " centroids, " +
                             std::to_string(g.v_node_pixel.size()) + " pixels, " +
                             std::to_string(g.v_node_color.size()) + " colours");
}

// The node step links edges and nodes both ways and lists each edge under one label pair;
// the network's build makes the fragments, junctions and regions from those lists, and
// links that disagree give a network whose moves free what it still points to.
void check_edge_node_links(const pixel_graph& g) {
  const auto lists = [](const std::map<int32_t, std::set<int32_t>>& map, int32_t key, int32_t value) {
    const auto found = map.find(key);
    return found != map.end() && found->second.count(value) != 0;
  };
  for (const auto& [n, edges] : g.edges_of_node)
    for (int32_t e : edges)
      if (!lists(g.nodes_of_edge, e, n))
        throw graph_format_error("node " + std::to_string(n) + " lists edge " + std::to_string(e) +
                                 ", which does not list it");
  for (const auto& [e, nodes] : g.nodes_of_edge)
    for (int32_t n : nodes)
      if (!lists(g.edges_of_node, n, e))
        throw graph_format_error("edge " + std::to_string(e) + " lists node " + std::to_string(n) +
                                 ", which does not list it");
  std::set<int32_t> paired;
  for (const auto& [pair, edges] : g.edges_of_pair)
    for (int32_t e : edges)
      if (!paired.insert(e).second)
        throw graph_format_error("edge " + std::to_string(e) + " listed under two label pairs");
}

// The label growth counts its rings in the window; the sample weights add 5 to the count.
void check_growth_ring_count(const layer& l) {
  const window_extent w(l);
  if (l.nb_grow_level < 0 || l.nb_grow_level > w.rows * w.cols)
    throw graph_format_error("growth ring count " + std::to_string(l.nb_grow_level) + " outside 0 .. " +
                             std::to_string(w.rows * w.cols));
}

// Window images come with the window of a layer's ink (step 0 sets both): without ink the
// window's place in the image is unchecked, and the steps paint it there.
void check_window_has_ink(const layer& l) {
  const bool images = !l.ink_dist.empty() || !l.stroke_depth.empty() || !l.graph_dist.empty() ||
                      !l.labels.empty() || !l.region_mask.empty();
  if (images && l.ink_pixels.empty()) throw graph_format_error("layer window images without ink pixels");
}

// "count of <what>", as a refusal names a table's or a set's count; made only for one.
auto count_of(const char* what) {
  return [what] { return std::string("count of ") + what; };
}

// What a layer record may hold before its box is read: its window lies in the image
// widened by the margin on each side, and so do its window images and its labels.
struct image_bounds {
  matrix_limit window;
  count_limit labels;
  image_bounds(std::int64_t rows, std::int64_t cols)
      : window{rows + 2 * layer_margin, cols + 2 * layer_margin,
               "the " + size_words(rows, cols) + " image with its margins"},
        labels(pixels_of(window.rows, window.cols, window.reason)) {}

  // The layer's window, once its box is read: the box is checked whole later, so it is
  // held to the image here (and taken in 64 bits, as any stored box may be).
  std::int64_t window_rows_of(const layer& l) const {
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(l.height) + 2LL * l.margin, 0, window.rows);
  }
  std::int64_t window_cols_of(const layer& l) const {
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(l.width) + 2LL * l.margin, 0, window.cols);
  }
};

// The per-label tables, one entry per label each: a table longer than the first is
// refused before it is allocated (a shorter one when all are read).
void read_label_tables(std::istream& in, layer& l, const count_limit& labels) {
  read_pod_vector(in, l.v_max_ink_dist, labels, count_of("region depths"));
  const count_limit same{l.v_max_ink_dist.size(), "the count of region depths (per-label tables of different lengths)"};
  read_pod_vector(in, l.v_nb_pixel, same, count_of("region sizes"));
  read_pod_vector(in, l.v_peak, same, count_of("region peaks"));
  read_pod_vector(in, l.v_color, same, count_of("region colours"));
  read_pod_vector(in, l.v_discarded, same, count_of("discarded flags"));
}

}  // namespace

pixel_graph::pixel_graph(std::istream& in) { read(in); }

void pixel_graph::write(std::ostream& out) const {
  write_pod_vector(out, v_node_centroid);
  write_pod_vector(out, v_node_pixel);
  write_vec3_vector(out, v_node_color);
  write_ivec2_set(out, junction_pixels);
  write_ivec2_set(out, edge_pixels);
  write_ivec2_value_map(out, node_of_pixel);
  write_ivec2_value_map(out, edge_of_pixel);
  write_ipair_ivec2_set_map(out, edge_pixels_by_pair);
  write_ipair_ivec2_set_map(out, junction_pixels_by_pair);
  write_int_set_map(out, nodes_of_edge);
  write_int_set_map(out, edges_of_node);
  write_ipair_int_set_map(out, edges_of_pair);
}

void pixel_graph::read(std::istream& in) {
  const std::int64_t largest_window = max_image_side + 2 * layer_margin;
  read(in, largest_window, largest_window);
}

void pixel_graph::read(std::istream& in, std::int64_t window_rows, std::int64_t window_cols) {
  // Nodes, pixels and edges are pixels of the window, or made of them.
  const count_limit pixels =
      pixels_of(window_rows, window_cols, "the layer's " + size_words(window_rows, window_cols) + " window");
  read_pod_vector(in, v_node_centroid, pixels, count_of("node centroids"));
  read_pod_vector(in, v_node_pixel, pixels, count_of("node pixels"));
  read_pod_vector(in, v_node_color, pixels, count_of("node colours"));
  read_ivec2_set(in, junction_pixels, pixels, "junction pixels");
  read_ivec2_set(in, edge_pixels, pixels, "edge pixels");
  read_ivec2_int_map(in, node_of_pixel, pixels, "node ids of junction pixels");
  read_ivec2_int_map(in, edge_of_pixel, pixels, "edge ids of edge pixels");
  read_ipair_ivec2_set_map(in, edge_pixels_by_pair, pixels, "edge pixels by label pair");
  read_ipair_ivec2_set_map(in, junction_pixels_by_pair, pixels, "junction pixels by label pair");
  read_int_set_map(in, nodes_of_edge, pixels, "nodes of edges");
  read_int_set_map(in, edges_of_node, pixels, "edges of nodes");
  read_ipair_int_set_map(in, edges_of_pair, pixels, "edges of label pairs");
}

void layer::write(std::ostream& out) const {
  write_pod_vector(out, v_max_ink_dist);
  write_pod_vector(out, v_nb_pixel);
  write_pod_vector(out, v_peak);
  write_vec3_vector(out, v_color);
  write_pod_vector(out, v_discarded);
  write_int_mat(out, ink_dist);
  write_int_mat(out, stroke_depth);
  write_int_mat(out, graph_dist);
  write_int_mat(out, labels);
  write_schar_mat(out, region_mask);
  write_pod<int32_t>(out, nb_grow_level);
  for (int32_t v : {min_x, min_y, width, height, offset_y, offset_x, margin}) write_pod<int32_t>(out, v);
  write_ivec2_set(out, neck_pixels);
  write_ivec2_set(out, ink_pixels);
  write_ivec2_set(out, traced_pixels);
  write_ivec2_value_map(out, grow_level);
  write_ivec2_value_map(out, sample_weight);
  graph.write(out);
}

layer::layer(std::istream& in) : layer(in, max_image_side, max_image_side) {}

layer::layer(std::istream& in, std::int64_t image_rows, std::int64_t image_cols) : layer() {
  const image_bounds image(image_rows, image_cols);
  read_label_tables(in, *this, image.labels);
  read_int_mat(in, ink_dist, image.window, "ink distance image");
  read_int_mat(in, stroke_depth, image.window, "stroke depth image");
  read_int_mat(in, graph_dist, image.window, "graph distance image");
  read_int_mat(in, labels, image.window, "labels image");
  read_schar_mat(in, region_mask, image.window, "region mask");
  nb_grow_level = read_pod<int32_t>(in);
  for (int32_t* v : {&min_x, &min_y, &width, &height, &offset_y, &offset_x, &margin}) *v = read_pod<int32_t>(in);
  const std::int64_t rows = image.window_rows_of(*this), cols = image.window_cols_of(*this);
  const count_limit window = pixels_of(rows, cols, "the layer's " + size_words(rows, cols) + " window");
  read_ivec2_set(in, neck_pixels, window, "neck pixels");
  read_ivec2_set(in, ink_pixels, window, "ink pixels");
  read_ivec2_set(in, traced_pixels, window, "traced pixels");
  read_ivec2_int_map(in, grow_level, window, "growth rings");
  read_ivec2_float_map(in, sample_weight, window, "sample weights");
  graph.read(in, rows, cols);
  check_box(*this);
  check_window_images(*this);
  check_window_has_ink(*this);
  check_label_tables(*this);
  check_node_tables(graph);
  check_edge_node_links(graph);
  check_growth_ring_count(*this);
  check_window_pixels(*this);
}
