// The .graph record of one layer_graph: every element list in order, links stored as
// list positions of the same layer.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

#include "graph/layer_graph.h"
#include "io/drawing_limits.h"
#include "io/graph_stream.h"
#include "io/input_file.h"
#include "io/replacing_file.h"
#include "pipeline/load_sketch.h"

namespace {

// Smallest record of each element kind, used to refuse counts that the rest of the
// file cannot hold before any list is allocated.
constexpr std::uint64_t min_fragment_bytes = 4 * 8 + 3 * 8 + 2 * 4;
constexpr std::uint64_t min_junction_bytes = 5 * 8;
constexpr std::uint64_t min_edge_bytes = 4 * 8 + 4;
constexpr std::uint64_t min_node_bytes = 3 * 8;
constexpr std::uint64_t min_region_bytes = 8 + 8 + 4 + 8;
constexpr std::uint64_t min_connection_bytes = 3 * 8;
constexpr std::uint64_t min_curve_bytes = 3 * 8 + 8 + 8;

// The newer record goes to .graph streams; the older one to single-layer files.
enum class record_form { stream, single_file };

struct layer_maps {
  index_map fragments, junctions, edges, nodes, regions, connections, curves, nregions;
  explicit layer_maps(const layer_graph& lg)
      : fragments(map_of(lg.f_curves)), junctions(map_of(lg.frag_conns)), edges(map_of(lg.edges)),
        nodes(map_of(lg.nodes)), regions(map_of(lg.regions)), connections(map_of(lg.nconnections)),
        curves(map_of(lg.curves)), nregions(map_of(lg.nregions)) {}
};

void write_region_edges(std::ostream& out, const std::vector<region_edge>& v, const index_map& edges,
                        const index_map& regions) {
  write_count(out, v.size());
  for (const region_edge& re : v) {
    write_pod<std::int32_t>(out, index_of(edges, re.edge));
    write_pod<std::int32_t>(out, index_of(regions, re.other));
  }
}

void write_frag_ends(std::ostream& out, const std::vector<frag_end>& v, const index_map& fragments) {
  write_count(out, v.size());
  for (const frag_end& fe : v) {
    write_pod<std::int32_t>(out, index_of(fragments, fe.fragment));
    write_pod<std::int32_t>(out, fe.end);
  }
}

void write_list_count(std::ostream& out, std::size_t n, record_form form) {
  if (form == record_form::stream)
    write_count(out, n);
  else
    write_pod<std::uint32_t>(out, static_cast<std::uint32_t>(n));
}

std::uint64_t read_list_count(std::istream& in, record_form form) {
  return form == record_form::stream ? read_count(in) : read_pod<std::uint32_t>(in);
}

void write_record(std::ostream& out, const layer_graph& lg, record_form form) {
  const layer_maps m(lg);
  for (std::size_t n : {lg.f_curves.size(), lg.frag_conns.size(), lg.edges.size(), lg.nodes.size(),
                        lg.regions.size(), lg.nconnections.size(), lg.curves.size(), lg.nregions.size()})
    write_list_count(out, n, form);
  write_pod<std::int32_t>(out, lg.height);
  write_pod<std::int32_t>(out, lg.width);

  for (const f_curve& f : lg.f_curves) {
    write_pod_vector(out, f.v_point);
    write_pod_vector(out, f.v_t);
    if (form == record_form::stream) write_pod_vector(out, f.v_weight);
    write_pod_vector(out, f.v_ctrl_point);
    write_ptr_vector(out, f.v_curve, m.curves);
    write_ptr_vector(out, f.v_edge, m.edges);
    write_ptr_vector(out, f.v_frag_conn, m.junctions);
    write_pod<float>(out, f.mean_error);
    write_pod<float>(out, f.total_error);
  }
  for (const frag_conn& j : lg.frag_conns) {
    write_frag_ends(out, j.v_frag_end, m.fragments);
    write_ptr_vector(out, j.v_node, m.nodes);
    write_ptr_vector(out, j.v_edge, m.edges);
    write_ptr_vector(out, j.v_nconnection, m.connections);
    write_ptr_vector(out, j.v_curve, m.curves);
  }
  for (const edge& e : lg.edges) {
    write_ptr_vector(out, e.v_node, m.nodes);
    write_ptr_vector(out, e.v_region, m.regions);
    write_ptr_vector(out, e.v_f_curve, m.fragments);
    write_ptr_vector(out, e.v_frag_conn, m.junctions);
    write_pod<std::int32_t>(out, 4 * e.display_mark + 2 * e.display_mark_2 + e.on_background);
  }
  for (const node& n : lg.nodes) {
    write_ptr_vector(out, n.v_edge, m.edges);
    write_ptr_vector(out, n.v_region, m.regions);
    write_ptr_vector(out, n.v_frag_conn, m.junctions);
  }
  for (const region& r : lg.regions) {
    write_ptr_vector(out, r.v_node, m.nodes);
    write_region_edges(out, r.v_region_edge, m.edges, m.regions);
    write_pod<std::int32_t>(out, r.background ? 1 : 0);
    write_ptr_vector(out, r.v_nregion, m.nregions);
  }
  for (const nconnection& c : lg.nconnections) {
    write_ptr_vector(out, c.v_nregion, m.nregions);
    write_ptr_vector(out, c.v_curve, m.curves);
    write_ptr_vector(out, c.v_frag_conn, m.junctions);
  }
  for (const curve& c : lg.curves) {
    write_ptr_vector(out, c.v_nconnection, m.connections);
    write_ptr_vector(out, c.v_nregion, m.nregions);
    write_ptr_vector(out, c.v_f_curve, m.fragments);
    write_pod<std::uint64_t>(out, c.nb_point);
    write_pod<double>(out, c.mean_error);
    if (form == record_form::stream) write_pod<std::int32_t>(out, c.class_score);
  }
  if (form == record_form::single_file) {
    for (const nregion& nr : lg.nregions) {
      write_ptr_vector(out, nr.v_nconnection, m.connections);
      write_ptr_vector(out, nr.v_region, m.regions);
    }
  }
}

// How far outside the image a stored point may lie. Samples are pixels of the image, and
// every fit keeps its curve inside the image; a cubic whose curve stays inside has its
// inner control points less than 2.4 image sides outside (the rows of the inverse
// Bernstein matrix), so three sides beyond the image hold all a run makes, older files
// fitted without the frame included. A layer that names no image is held to the largest
// image a sketch can give; the side counts as at least 100 pixels, so that the smallest
// layers have room for their fits' rounding.
struct coordinate_bound {
  double lo_x, hi_x, lo_y, hi_y;
  explicit coordinate_bound(const layer_graph& lg) {
    const bool known = lg.width > 0 && lg.height > 0;
    const double w = known ? lg.width : 2.0 * max_sketch_side;
    const double h = known ? lg.height : 2.0 * max_sketch_side;
    const double side = std::max({w, h, 100.0});
    lo_x = lo_y = -3 * side;
    hi_x = w + 3 * side;
    hi_y = h + 3 * side;
  }
  // The message is only made for a point that fails.
  template <class V>
  void check(const V& p, const char* what, std::size_t owner) const {
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
      throw graph_format_error(std::string("non-finite ") + what + " of fragment " + std::to_string(owner));
    if (p.x < lo_x || p.x > hi_x || p.y < lo_y || p.y > hi_y) {
      std::ostringstream s;
      s << what << " (" << p.x << ", " << p.y << ") of fragment " << owner << " lies far outside the image";
      throw graph_format_error(s.str());
    }
  }
};

// A parameter just outside [0, 1] in as many digits as show it outside (1 + 1e-15 would
// read "1" in the stream's six).
std::string outside_unit_text(double t) {
  std::ostringstream s;
  s << t;
  const double shown = std::strtod(s.str().c_str(), nullptr);  // a denormal reads back without a throw
  if (shown >= 0 && shown <= 1) {
    s.str("");
    s << std::setprecision(std::numeric_limits<double>::max_digits10) << t;
  }
  return s.str();
}

// A fragment's sample parameters lie in [0, 1], where its samples are spread from one
// end to the other and every split and join rescales them; the fits evaluate them as
// Bernstein parameters, which blow up outside. Its weights are 0 or more (a pixel the
// weighting step missed weighs 0); a negative one rewards the fits for missing it.
void check_parameters_and_weights(const f_curve& f, std::size_t owner) {
  for (double t : f.v_t) {
    if (t >= 0 && t <= 1) continue;
    std::ostringstream s;
    if (std::isfinite(t))
      s << "parameter " << outside_unit_text(t) << " of fragment " << owner << " lies outside 0 to 1";
    else
      s << "non-finite parameter of fragment " << owner;
    throw graph_format_error(s.str());
  }
  for (float w : f.v_weight) {
    if (w >= 0 && w <= std::numeric_limits<float>::max()) continue;
    std::ostringstream s;
    if (std::isfinite(w))
      s << "negative weight " << w << " of fragment " << owner;
    else
      s << "non-finite weight of fragment " << owner;
    throw graph_format_error(s.str());
  }
}

// Numbers no run stores: a non-finite value, a point far outside the image, a parameter
// outside [0, 1], a negative weight.
void check_numbers(const layer_graph& lg) {
  const coordinate_bound bound(lg);
  std::size_t i = 0;
  for (const f_curve& f : lg.f_curves) {
    for (const glm::vec2& p : f.v_point) bound.check(p, "sample", i);
    for (const glm::dvec2& p : f.v_ctrl_point) bound.check(p, "control point", i);
    check_parameters_and_weights(f, i);
    const std::string name = " of fragment " + std::to_string(i);
    check_finite(f.mean_error, "mean error" + name);
    check_finite(f.total_error, "total error" + name);
    ++i;
  }
  i = 0;
  for (const curve& c : lg.curves) check_finite(c.mean_error, "mean error of curve " + std::to_string(i++));
}

// Links are list positions and so always name an element of the layer; they must also
// agree with each other, or the edits would follow them into freed curves.
void check_links(const layer_graph& lg) {
  const std::string broken = lg.link_violations(true);
  if (!broken.empty()) throw graph_format_error("broken network links: " + broken.substr(0, broken.find('\n')));
}

// Every curve comes back as one cubic over all its fragments, refitted.
void rebuild_segments(curve& c) {
  c.v_segment.assign(1, curve_segment());
  for (f_curve* f : c.v_f_curve) {
    frag_ref r;
    r.fragment = f;
    c.v_segment[0].v_frag_ref.push_back(r);
  }
  c.merge_segments();
  c.refit();
}

// ---- reading -------------------------------------------------------------------------
// Links are read as list positions and turned into addresses once every list of the layer
// is read, so that the elements are made only as their records come. Each list's stored
// count is held first to what the records before it name: a count that no record backs
// (a file grown sparse, gigabytes of zeros) is refused before it costs anything.

// Where the links of one kind go: the stored size of the target list, which of its
// elements the links read so far name, and the link lists waiting for its addresses.
template <class P>
struct link_target {
  std::uint64_t count;
  const char* elements;  // "curves", as refusals name them
  std::vector<bool> named;
  std::uint64_t nb_named = 0;
  std::vector<std::pair<std::vector<P*>*, std::vector<std::int32_t>>> lists;

  link_target(std::uint64_t count, const char* elements) : count(count), elements(elements), named(count) {}

  // A stored index as a position in the target list, refused outside it (compared as
  // unsigned, so that a negative one is outside too).
  std::int32_t position(std::int32_t index, const link_owner& owner, const char* role) {
    if (static_cast<std::uint32_t>(index) >= count)
      refuse_link(owner, role ? role : std::string("its ") + elements, index, count, elements);
    if (!named[index]) {
      named[index] = true;
      ++nb_named;
    }
    return index;
  }

  // A link list names each target at most twice (a fragment whose ends meet at one
  // junction, a curve closed on one connection). `what()` names the list.
  template <class What>
  void check_list_count(std::uint64_t n, What what) const {
    if (n > 2 * count)
      refuse_count(what(), n, {2 * count, "twice the layer's " + std::to_string(count) + " " + elements});
  }

  void resolve(const std::vector<P*>& table) {
    for (auto& [target, positions] : lists) {
      target->resize(positions.size());
      for (std::size_t i = 0; i < positions.size(); ++i) (*target)[i] = table[positions[i]];
    }
  }
};

// Pairs of positions waiting for their addresses: (fragment, end) of a junction's
// fragment ends, (edge, region) of a region's boundary.
template <class Pair>
using pending_pairs = std::vector<std::pair<std::vector<Pair>*, std::vector<std::int32_t>>>;

// Every link of one layer record, by target list.
struct layer_links {
  link_target<f_curve> fragments;
  link_target<frag_conn> junctions;
  link_target<edge> edges;
  link_target<node> nodes;
  link_target<region> regions;
  link_target<nconnection> connections;
  link_target<curve> curves;
  link_target<nregion> nregions;
  pending_pairs<frag_end> frag_ends;
  pending_pairs<region_edge> region_edges;
};

// The stored counts of a layer record, in record order.
struct stored_counts {
  std::uint64_t fragments, junctions, edges, nodes, regions, connections, curves, nregions;
};

// An index list of `owner`; `role` names the link where "its <elements>" would not.
template <class P>
void read_links(std::istream& in, std::vector<P*>& target, link_target<P>& to, const link_owner& owner,
                const char* role = nullptr) {
  const std::uint64_t n = read_count(in);
  to.check_list_count(n, [&] {
    return "count of the links of " + std::string(owner.kind) + " " + std::to_string(owner.index) + " to " +
           (role ? std::string(role) : std::string("its ") + to.elements);
  });
  check_count(in, n, sizeof(std::int32_t));
  std::vector<std::int32_t> positions(n);
  for (std::int32_t& p : positions) p = to.position(read_pod<std::int32_t>(in), owner, role);
  to.lists.emplace_back(&target, std::move(positions));
}

// An index pair list: the first of each pair a link into `first`, the second into
// `second` (the raw end value of a fragment end when null).
template <class Pair, class P, class Q>
void read_pairs(std::istream& in, std::vector<Pair>& target, pending_pairs<Pair>& pending, link_target<P>& first,
                const char* first_role, link_target<Q>* second, const char* second_role, const link_owner& owner) {
  const std::uint64_t n = read_count(in);
  first.check_list_count(n, [&] {
    return "count of the links of " + std::string(owner.kind) + " " + std::to_string(owner.index) + " to " +
           first_role;
  });
  check_count(in, n, 2 * sizeof(std::int32_t));
  std::vector<std::int32_t> entries(2 * n);
  for (std::uint64_t i = 0; i < n; ++i) {
    entries[2 * i] = first.position(read_pod<std::int32_t>(in), owner, first_role);
    const std::int32_t v = read_pod<std::int32_t>(in);
    entries[2 * i + 1] = second ? second->position(v, owner, second_role) : v;
  }
  pending.emplace_back(&target, std::move(entries));
}

void resolve_pairs(pending_pairs<frag_end>& pending, const std::vector<f_curve*>& fragments) {
  for (auto& [target, entries] : pending) {
    target->resize(entries.size() / 2);
    for (std::size_t i = 0; i < target->size(); ++i) (*target)[i] = {fragments[entries[2 * i]], entries[2 * i + 1]};
  }
}

void resolve_pairs(pending_pairs<region_edge>& pending, const std::vector<edge*>& edges,
                   const std::vector<region*>& regions) {
  for (auto& [target, entries] : pending) {
    target->resize(entries.size() / 2);
    for (std::size_t i = 0; i < target->size(); ++i)
      (*target)[i] = {edges[entries[2 * i]], regions[entries[2 * i + 1]]};
  }
}

stored_counts read_counts(std::istream& in, record_form form) {
  stored_counts c;
  for (std::uint64_t* n : {&c.fragments, &c.junctions, &c.edges, &c.nodes, &c.regions, &c.connections, &c.curves,
                           &c.nregions})
    *n = read_list_count(in, form);
  return c;
}

// The layer's image bounds every list of it: a layer that holds anything names the image
// it was built on, whose pixels its fragments' samples are, and it holds no more
// elements of any kind than that image has pixels.
void check_image(const layer_graph& lg, const stored_counts& c) {
  const std::string refused = image_size_refusal(lg.height, lg.width, "layer graph image");
  if (!refused.empty()) throw graph_format_error(refused);
  const bool holds = c.fragments || c.junctions || c.edges || c.nodes || c.regions || c.connections || c.curves;
  if (holds && (lg.height == 0 || lg.width == 0))
    throw graph_format_error("layer graph of " + std::to_string(c.fragments) + " fragments, " +
                             std::to_string(c.regions) + " regions and " + std::to_string(c.curves) +
                             " curves names no image (0 x 0)");
}

count_limit pixels_of_layer(const layer_graph& lg) {
  return pixels_of(lg.height, lg.width, "the layer's " + size_words(lg.height, lg.width) + " image");
}

void check_counts_against_image(const stored_counts& c, const count_limit& pixels) {
  const struct {
    std::uint64_t count;
    const char* name;
  } lists[] = {{c.fragments, "fragment count"}, {c.junctions, "junction count"}, {c.edges, "edge count"},
               {c.nodes, "node count"},         {c.regions, "region count"},     {c.connections, "connection count"},
               {c.curves, "curve count"}};
  for (const auto& l : lists) check_limit(l.count, pixels, [&] { return std::string(l.name); });
}

// A list's stored count held to what the records read before it back, so that a count
// costs no more than a small multiple of the layer's real content: every junction holds
// a fragment's end, every connection its junction, every curve a fragment (each is named
// by those records); an edge lies between junctions along fragments, a node joins edges
// at junctions, a region is bounded by edges and nodes (or is a layer's lone one).
void check_named(std::uint64_t count, std::uint64_t named, const char* what, const char* named_by) {
  check_limit(count, {named, "the " + std::string(named_by) + " (" + std::to_string(named) + ")"},
              [&] { return std::string(what); });
}

void check_backed(std::uint64_t count, std::uint64_t a, std::uint64_t b, const char* what, const char* by,
                  std::uint64_t lone = 0) {
  check_limit(count, {2 * (a + b) + lone, "twice the layer's " + std::to_string(a + b) + " " + by},
              [&] { return std::string(what); });
}

// What a fragment's vectors may hold: samples as many as its image has pixels, parameters
// and weights as many as its samples (set for each fragment), four control points.
struct fragment_limits {
  count_limit samples;
  count_limit per_sample{0, "its sample count"};
  count_limit control_points{4, "the control points of a cubic"};
};

void read_fragment(std::istream& in, f_curve& f, layer_links& links, fragment_limits& limits, record_form form,
                   const link_owner& owner) {
  const auto of_it = [&](const char* what) { return [what, &owner] {
    return std::string(what) + " of fragment " + std::to_string(owner.index); }; };
  read_pod_vector(in, f.v_point, limits.samples, of_it("sample count"));
  // The fits need a sample at least; a fragment is made of its stroke's pixels.
  if (f.v_point.empty()) throw graph_format_error("fragment " + std::to_string(owner.index) + " holds no sample");
  limits.per_sample.most = f.v_point.size();
  read_pod_vector(in, f.v_t, limits.per_sample, of_it("parameter count"));
  if (form == record_form::stream)
    read_pod_vector(in, f.v_weight, limits.per_sample, of_it("weight count"));
  else
    f.v_weight.assign(f.v_point.size(), 1.0f);  // the older form kept no weights; fits need one per sample
  read_pod_vector(in, f.v_ctrl_point, limits.control_points, of_it("control point count"));
  read_links(in, f.v_curve, links.curves, owner);
  read_links(in, f.v_edge, links.edges, owner);
  read_links(in, f.v_frag_conn, links.junctions, owner);
  f.mean_error = read_pod<float>(in);
  f.total_error = read_pod<float>(in);
}

void read_junction(std::istream& in, frag_conn& j, layer_links& links, const link_owner& owner) {
  read_pairs(in, j.v_frag_end, links.frag_ends, links.fragments, "the fragments ending there",
             static_cast<link_target<f_curve>*>(nullptr), nullptr, owner);
  read_links(in, j.v_node, links.nodes, owner);
  read_links(in, j.v_edge, links.edges, owner);
  read_links(in, j.v_nconnection, links.connections, owner);
  read_links(in, j.v_curve, links.curves, owner);
}

void read_edge(std::istream& in, edge& e, layer_links& links, const link_owner& owner) {
  read_links(in, e.v_node, links.nodes, owner);
  read_links(in, e.v_region, links.regions, owner);
  read_links(in, e.v_f_curve, links.fragments, owner);
  read_links(in, e.v_frag_conn, links.junctions, owner);
  const std::int32_t w = read_pod<std::int32_t>(in);
  e.display_mark = (w & ~3) != 0;
  e.display_mark_2 = (w & 2) != 0;
  e.on_background = (w & 1) != 0;
}

void read_node(std::istream& in, node& n, layer_links& links, const link_owner& owner) {
  read_links(in, n.v_edge, links.edges, owner);
  read_links(in, n.v_region, links.regions, owner);
  read_links(in, n.v_frag_conn, links.junctions, owner);
}

void read_region(std::istream& in, region& r, layer_links& links, const link_owner& owner) {
  read_links(in, r.v_node, links.nodes, owner);
  read_pairs(in, r.v_region_edge, links.region_edges, links.edges, "its boundary edges", &links.regions,
             "the regions across its edges", owner);
  r.background = read_pod<std::int32_t>(in) != 0;
  read_links(in, r.v_nregion, links.nregions, owner, "network regions");
}

void read_connection(std::istream& in, nconnection& c, layer_links& links, const link_owner& owner) {
  read_links(in, c.v_nregion, links.nregions, owner, "network regions");
  read_links(in, c.v_curve, links.curves, owner);
  read_links(in, c.v_frag_conn, links.junctions, owner);
}

void read_curve(std::istream& in, curve& c, layer_links& links, record_form form, const link_owner& owner) {
  read_links(in, c.v_nconnection, links.connections, owner);
  read_links(in, c.v_nregion, links.nregions, owner, "network regions");
  read_links(in, c.v_f_curve, links.fragments, owner);
  c.nb_point = read_pod<std::uint64_t>(in);
  c.mean_error = read_pod<double>(in);
  if (form == record_form::stream) c.class_score = read_pod<std::int32_t>(in);
}

// `count` records of one list, each made as it comes and read by `read_one`.
template <class List, class Read>
void read_records(std::istream& in, List& list, std::uint64_t count, std::uint64_t min_bytes, const char* kind,
                  Read read_one) {
  check_count(in, count, min_bytes);
  for (std::uint64_t i = 0; i < count; ++i) read_one(list.emplace_back(), link_owner{kind, i});
}

// The network regions: one empty one per region, whatever the count stored (the regions
// are still empty when they are made in the program's order, so none builds anything);
// the older single-layer form stores link lists for as many as the layer had.
void make_network_regions(layer_graph& lg, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) lg.nregions.emplace_back();
}

void read_network_region_links(std::istream& in, layer_graph& lg, layer_links& links, std::uint64_t stored) {
  check_count(in, stored, 2 * 8);
  auto nr = lg.nregions.begin();
  for (std::uint64_t k = 0; k < stored; ++k, ++nr) {
    const link_owner owner{"network region", static_cast<std::size_t>(k)};
    read_links(in, nr->v_nconnection, links.connections, owner);
    read_links(in, nr->v_region, links.regions, owner);
  }
}

void resolve_links(layer_graph& lg, layer_links& links) {
  links.fragments.resolve(table_of(lg.f_curves));
  links.junctions.resolve(table_of(lg.frag_conns));
  links.edges.resolve(table_of(lg.edges));
  links.nodes.resolve(table_of(lg.nodes));
  links.regions.resolve(table_of(lg.regions));
  links.connections.resolve(table_of(lg.nconnections));
  links.curves.resolve(table_of(lg.curves));
  links.nregions.resolve(table_of(lg.nregions));
  resolve_pairs(links.frag_ends, table_of(lg.f_curves));
  resolve_pairs(links.region_edges, table_of(lg.edges), table_of(lg.regions));
}

// The network regions' count: the regions' in a .graph stream, where only its count was
// stored; in the single-layer form, as many as it stored links for, which a layer read
// from a sketch has none of and one read from a .graph file as many as regions.
std::uint64_t network_region_count(const stored_counts& c, record_form form) {
  if (form == record_form::stream) return c.regions;
  check_limit(c.nregions, {c.regions, "the layer's region count"}, [] { return std::string("network region count"); });
  return c.regions;
}

void read_record(std::istream& in, layer_graph& lg, record_form form,
                 std::vector<double>* saved_mean_errors = nullptr) {
  const stored_counts c = read_counts(in, form);
  lg.height = read_pod<std::int32_t>(in);
  lg.width = read_pod<std::int32_t>(in);
  check_image(lg, c);
  fragment_limits limits{pixels_of_layer(lg)};
  check_counts_against_image(c, limits.samples);
  const std::uint64_t nb_nregion = network_region_count(c, form);
  layer_links links{{c.fragments, "fragments"}, {c.junctions, "junctions"},     {c.edges, "edges"},
                    {c.nodes, "nodes"},         {c.regions, "regions"},         {c.connections, "connections"},
                    {c.curves, "curves"},       {nb_nregion, "network regions"}, {},
                    {}};
  const std::uint64_t fragment_bytes = min_fragment_bytes - (form == record_form::stream ? 0 : 8);
  read_records(in, lg.f_curves, c.fragments, fragment_bytes, "fragment", [&](f_curve& f, const link_owner& owner) {
    f.frame = lg.frame();
    read_fragment(in, f, links, limits, form, owner);
  });
  check_named(c.junctions, links.junctions.nb_named, "junction count", "junctions the fragments end at");
  read_records(in, lg.frag_conns, c.junctions, min_junction_bytes, "junction",
               [&](frag_conn& j, const link_owner& owner) { read_junction(in, j, links, owner); });
  check_backed(c.edges, c.fragments, c.junctions, "edge count", "fragments and junctions");
  read_records(in, lg.edges, c.edges, min_edge_bytes, "edge",
               [&](edge& e, const link_owner& owner) { read_edge(in, e, links, owner); });
  check_backed(c.nodes, c.junctions, c.edges, "node count", "junctions and edges");
  read_records(in, lg.nodes, c.nodes, min_node_bytes, "node",
               [&](node& n, const link_owner& owner) { read_node(in, n, links, owner); });
  check_backed(c.regions, c.edges, c.nodes, "region count", "edges and nodes, and a lone region", 1);
  read_records(in, lg.regions, c.regions, min_region_bytes, "region",
               [&](region& r, const link_owner& owner) { read_region(in, r, links, owner); });
  check_named(c.connections, links.connections.nb_named, "connection count", "connections of the junctions");
  read_records(in, lg.nconnections, c.connections, min_connection_bytes, "connection",
               [&](nconnection& cn, const link_owner& owner) { read_connection(in, cn, links, owner); });
  check_named(c.curves, links.curves.nb_named, "curve count", "curves the fragments, junctions and connections name");
  read_records(in, lg.curves, c.curves, min_curve_bytes, "curve",
               [&](curve& cu, const link_owner& owner) { read_curve(in, cu, links, form, owner); });
  make_network_regions(lg, nb_nregion);
  if (form == record_form::single_file) read_network_region_links(in, lg, links, c.nregions);
  resolve_links(lg, links);
  if (saved_mean_errors != nullptr) {
    saved_mean_errors->clear();
    for (const curve& cu : lg.curves) saved_mean_errors->push_back(cu.mean_error);
  }
  check_numbers(lg);
  check_links(lg);
  // Segments last: the fit reads the fragments' samples, all in place by now.
  for (curve& cu : lg.curves) rebuild_segments(cu);
  lg.topo = &static_cast<topo_graph&>(lg);
  lg.owner = &lg;
}

}  // namespace

layer_graph::layer_graph(std::istream& in) { read_record(in, *this, record_form::stream); }

layer_graph::layer_graph(std::istream& in, std::vector<double>& saved_mean_errors) {
  read_record(in, *this, record_form::stream, &saved_mean_errors);
}

void layer_graph::write(std::ostream& out) const { write_record(out, *this, record_form::stream); }

bool layer_graph::write_file(const std::string& path) const {
  std::ostringstream bytes(std::ios::binary);
  write_record(bytes, *this, record_form::single_file);
  // False, with an old file at path left whole, when the file cannot be written.
  return replace_file_contents(path, bytes.str());
}

bool layer_graph::read_file(const std::string& path) {
  // Opened as every file the programs read: a FIFO or device there is not read.
  input_file file(path, "a graph file");
  if (!file.is_open()) return false;
  read_record(file.in(), *this, record_form::single_file);
  return true;
}
