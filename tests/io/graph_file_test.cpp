/*
 * Checks the binary layer-graph format: write and the reading constructor must carry every field
 * and every pointer link across, with links stored as indices into each list, and golden_bytes
 * pins each field of a record in order for both the stream (.graph) form and the single-layer file
 * form of write_file and read_file. The builders wire small graphs by hand, link by link, and
 * bytes_of and pod_at let each test read or patch a field at an offset it works out from the
 * record layout. The other tests truncate, corrupt or spoil those bytes. The reader must then
 * refuse them with graph_format_error or std::out_of_range, and the message names the record, the
 * link and the list.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "graph/layer_graph.h"
#include "io/graph_stream.h"
#include "support/golden_bytes.h"
#include "support/special_files.h"

namespace {

// Two fragments along one edge between two regions, held by one curve, with a
// junction per end and in the middle, each with its connection.
void build_small_layer(layer_graph& lg) {
  // The image size follows the eight list counts in the header; this 40 by 30 image is the one the
  // far-sample and far-control-point refusals further down are measured against.
  lg.height = 40;
  lg.width = 30;
  f_curve& a = lg.f_curves.emplace_back();
  f_curve& b = lg.f_curves.emplace_back();
  // Eleven samples per fragment (i from 0 to 10), so the curve holds 22. Fragment a is weighted 1
  // and b 0.5, so weight vectors put in each other's place would show up in the round trip.
  for (int i = 0; i <= 10; ++i) {
    const float t = i / 10.0f;
    a.v_point.push_back({10 * t, 2.0f});
    a.v_weight.push_back(1.0f);
    a.v_t.push_back(t);
    b.v_point.push_back({10 + 10 * t, 2.0f + 3 * t});
    b.v_weight.push_back(0.5f);
    b.v_t.push_back(t);
  }
  // Cubic control points for each fragment. The bytes of a's list start at 72 + 96 + 96 + 52,
  // after the header and the three sample vectors, which CorruptFilesFailCleanly counts on.
  a.v_ctrl_point = {{0, 2}, {3, 2}, {7, 2}, {10, 2}};
  b.v_ctrl_point = {{10, 2}, {13, 3}, {17, 4}, {20, 5}};
  // Each fragment sets a different error field to a different value, so a reader that mixed up
  // mean_error and total_error would fail the round trip.
  a.mean_error = 0.25f;
  b.total_error = 1.5f;
  frag_conn& j0 = lg.frag_conns.emplace_back();
  frag_conn& j1 = lg.frag_conns.emplace_back();
  frag_conn& j2 = lg.frag_conns.emplace_back();
  edge& e = lg.edges.emplace_back();
  node& n0 = lg.nodes.emplace_back();
  node& n1 = lg.nodes.emplace_back();
  region& r0 = lg.regions.emplace_back();
  region& r1 = lg.regions.emplace_back();
  curve& c = lg.curves.emplace_back();

  // A junction end names a fragment and the number of its end: 0 for the start and 3 for the last
  // cubic control point. j1 joins a's end 3 to b's start.
  j0.v_frag_end = {{&a, 0}};
  j1.v_frag_end = {{&a, 3}, {&b, 0}};
  j2.v_frag_end = {{&b, 3}};
  a.v_frag_conn = {&j0, &j1};
  b.v_frag_conn = {&j2, &j1};
  a.v_edge = b.v_edge = {&e};
  e.v_node = {&n0, &n1};
  e.v_region = {&r0, &r1};
  e.v_f_curve = {&a, &b};
  e.v_frag_conn = {&j0, &j1, &j2};
  // Two of the three flags are set and display_mark_2 is left clear, so the flags word is 1 + 4 =
  // 5 and the round trip checks each flag on its own.
  e.on_background = true;
  e.display_mark = true;
  n0.v_edge = n1.v_edge = {&e};
  n0.v_region = {&r0, &r1};
  n0.v_frag_conn = {&j0};
  n1.v_frag_conn = {&j2};
  j0.v_node = {&n0};
  j2.v_node = {&n1};
  r0.v_region_edge = {{&e, &r1}};
  r0.v_node = {&n0};
  r0.background = true;
  r1.v_region_edge = {{&e, &r0}};
  // One connection per junction, created in junction order, so nconnections.front() belongs to j0
  // and back() to j2. Every junction also links to edge e and curve c.
  for (frag_conn* j : {&j0, &j1, &j2}) {
    nconnection& nc = lg.nconnections.emplace_back();
    nc.v_frag_conn = {j};
    j->v_nconnection = {&nc};
    j->v_edge = {&e};
    j->v_curve = {&c};
  }
  c.v_f_curve = {&a, &b};
  a.v_curve = b.v_curve = {&c};
  // The curve names only its two end connections. The middle connection, on j1, gets no curve.
  c.v_nconnection = {&lg.nconnections.front(), &lg.nconnections.back()};
  lg.nconnections.front().v_curve = {&c};
  lg.nconnections.back().v_curve = {&c};
  // 11 + 11 = 22. The reader checks nb_point against the total of the curve's fragments' samples,
  // so any other value here makes the file unreadable.
  c.nb_point = a.v_point.size() + b.v_point.size();
  c.class_score = -1;
  // This value is not expected to survive: after reading, the round trip requires a different mean
  // error, one set by the refit.
  c.mean_error = 123.0;
  // Two segments of other degrees: the file keeps neither.
  c.v_segment.resize(2);
  c.v_segment[0].degree = 1;
  c.v_segment[0].v_frag_ref = {frag_ref{&a, 0, 1, 0, 1, false}};
  c.v_segment[1].degree = 2;
  c.v_segment[1].v_frag_ref = {frag_ref{&b, 0, 1, 0, 1, false}};
}

// Writes the layer into an in-memory binary stream and returns the bytes, which the tests inspect,
// patch and hand back to the reading constructor.
std::string bytes_of(const layer_graph& lg) {
  std::ostringstream out(std::ios::binary);
  lg.write(out);
  return out.str();
}

template <class T>
T pod_at(const std::string& s, std::size_t pos) {
  T v;
  std::memcpy(&v, s.data() + pos, sizeof v);
  return v;
}

// Eight 8-byte list counts take 64 bytes, then height and width are 4-byte ints at offsets 64 and
// 68: 64 + 4 + 4 = 72. After reading, owner and topo must point at the new graph itself.
TEST(GraphFile, EmptyLayerIs72Bytes) {
  layer_graph lg;
  lg.height = 7;
  lg.width = 9;
  const std::string s = bytes_of(lg);
  ASSERT_EQ(s.size(), 72u);
  EXPECT_EQ(pod_at<std::int32_t>(s, 64), 7);
  EXPECT_EQ(pod_at<std::int32_t>(s, 68), 9);
  std::istringstream in(s, std::ios::binary);
  layer_graph back(in);
  EXPECT_EQ(back.height, 7);
  EXPECT_EQ(back.width, 9);
  EXPECT_EQ(back.owner, &back);
  EXPECT_EQ(back.topo, static_cast<topo_graph*>(&back));
}

TEST(GraphFile, RoundTripKeepsFieldsAndLinksAndRebuildsOneCubic) {
  layer_graph lg;
  build_small_layer(lg);
  const std::string s = bytes_of(lg);
  // The first fragment's record: three vectors of 11 samples, four control points,
  // one curve, one edge, two junctions, two errors.
  const std::size_t first_fragment = 72 + 0;
  EXPECT_EQ(pod_at<std::uint64_t>(s, first_fragment), 11u);

  std::istringstream in(s, std::ios::binary);
  layer_graph back(in);
  // Writing the graph that was read gives the same number of bytes. The record has no segment
  // fields (see golden_layer_record), so the segment rebuilt on reading adds nothing.
  EXPECT_EQ(bytes_of(back).size(), s.size());
  ASSERT_EQ(back.f_curves.size(), 2u);
  ASSERT_EQ(back.curves.size(), 1u);
  // One empty network region per region.
  EXPECT_EQ(back.nregions.size(), 2u);
  for (const nregion& nr : back.nregions) EXPECT_TRUE(nr.v_curve_external.empty() && nr.v_region.empty());

  const f_curve& a = back.f_curves.front();
  const f_curve& b = back.f_curves.back();
  const f_curve& a0 = lg.f_curves.front();
  EXPECT_EQ(a.v_point, a0.v_point);
  EXPECT_EQ(a.v_weight, a0.v_weight);
  EXPECT_EQ(a.v_t, a0.v_t);
  EXPECT_EQ(a.v_ctrl_point, a0.v_ctrl_point);
  EXPECT_EQ(a.mean_error, 0.25f);
  EXPECT_EQ(b.total_error, 1.5f);
  EXPECT_EQ(b.v_weight, lg.f_curves.back().v_weight);

  const curve& c = back.curves.front();
  // Links come back as pointers into the new graph's own lists, so the comparison uses the address
  // of c from back, not from lg.
  EXPECT_EQ(a.v_curve, std::vector<curve*>{const_cast<curve*>(&c)});
  EXPECT_EQ(c.v_f_curve[1], &b);
  EXPECT_EQ(c.nb_point, 22u);
  EXPECT_EQ(c.class_score, -1);
  // The degree 1 and degree 2 segments written from lg are gone. Reading builds one cubic segment
  // that refers to both fragments.
  ASSERT_EQ(c.v_segment.size(), 1u);
  EXPECT_EQ(c.v_segment[0].degree, 3);
  EXPECT_EQ(c.v_segment[0].v_frag_ref.size(), 2u);
  EXPECT_NE(c.mean_error, 123.0);  // replaced by the refit

  // Junction 1 is the middle one: its first end is a's end 3, and its connection is likewise the
  // second one created.
  const frag_conn& j1 = *std::next(back.frag_conns.begin());
  ASSERT_EQ(j1.v_frag_end.size(), 2u);
  EXPECT_EQ(j1.v_frag_end[0].fragment, &a);
  EXPECT_EQ(j1.v_frag_end[0].end, 3);
  EXPECT_EQ(j1.v_nconnection[0], &*std::next(back.nconnections.begin()));
  const edge& e = back.edges.front();
  EXPECT_TRUE(e.on_background && e.display_mark && !e.display_mark_2);
  EXPECT_EQ(e.v_frag_conn.size(), 3u);
  const region& r0 = back.regions.front();
  EXPECT_TRUE(r0.background);
  EXPECT_EQ(r0.v_region_edge[0].edge, &e);
  EXPECT_EQ(r0.v_region_edge[0].other, &back.regions.back());
  // The reader leaves shared_fragments empty for this layer.
  EXPECT_TRUE(back.shared_fragments.empty());
}

// One closed fragment whose two ends meet at its one junction, held by one curve that
// ends twice at the one connection; two edges, three nodes, two regions and two network
// regions around them. Every link list of a record differs from the others of that
// record in its count or its indices, and every value is distinct, so that writing any
// two fields in each other's place changes the bytes.
void build_golden_layer(layer_graph& lg) {
  lg.height = 7;
  lg.width = 9;
  f_curve& f = lg.f_curves.emplace_back();
  frag_conn& j = lg.frag_conns.emplace_back();
  edge& e0 = lg.edges.emplace_back();
  edge& e1 = lg.edges.emplace_back();
  node& n0 = lg.nodes.emplace_back();
  node& n1 = lg.nodes.emplace_back();
  node& n2 = lg.nodes.emplace_back();
  region& r0 = lg.regions.emplace_back();
  region& r1 = lg.regions.emplace_back();
  nconnection& k = lg.nconnections.emplace_back();
  curve& c = lg.curves.emplace_back();
  nregion& nr0 = lg.nregions.emplace_back();
  nregion& nr1 = lg.nregions.emplace_back();

  f.v_point = {{1.5f, 2.5f}, {3.5f, 4.5f}, {5.5f, 6.5f}, {7.5f, 8.5f}};
  f.v_t = {0.0, 0.25, 0.75, 1.0};
  f.v_weight = {0.5f, 2.0f, 3.0f, 4.0f};
  f.v_ctrl_point = {{10, 20}, {30, 40}};
  f.v_curve = {&c};
  f.v_edge = {&e1};
  // The closed fragment lists its one junction twice, once for each end, matching j's two ends
  // below.
  f.v_frag_conn = {&j, &j};
  f.mean_error = 0.125f;
  f.total_error = 6.5f;

  // The ends are listed 3 then 0, out of ascending order, so a writer that sorted or swapped the
  // end fields would change the bytes.
  j.v_frag_end = {{&f, 3}, {&f, 0}};
  j.v_node = {&n2, &n0};
  j.v_edge = {&e1};
  j.v_nconnection = {&k};
  // The curve appears twice at j because it ends there twice; c.v_nconnection below likewise names
  // k twice.
  j.v_curve = {&c, &c};

  e0.v_node = {&n0};
  e0.v_region = {&r1, &r0};
  // Edge 0 has display_mark and on_background (flags 4 + 1 = 5). Edge 1 has only display_mark_2
  // (flags 2).
  e0.display_mark = true;
  e0.on_background = true;
  e1.v_node = {&n0, &n1};
  e1.v_region = {&r1, &r0};
  e1.v_f_curve = {&f};
  e1.v_frag_conn = {&j, &j};
  e1.display_mark_2 = true;

  n0.v_edge = {&e0, &e1};
  n0.v_region = {&r0};
  n1.v_edge = {&e1};
  n1.v_region = {&r1, &r0};
  n0.v_frag_conn = {&j};
  n2.v_frag_conn = {&j};

  r0.v_node = {&n1};
  r0.v_region_edge = {{&e1, &r1}};
  r0.background = true;
  r0.v_nregion = {&nr0};
  r1.v_node = {&n0, &n2};
  r1.v_region_edge = {{&e0, &r0}, {&e1, &r0}};
  r1.v_nregion = {&nr1};

  k.v_nregion = {&nr1, &nr0};
  k.v_curve = {&c, &c};
  k.v_frag_conn = {&j};

  c.v_nconnection = {&k, &k};
  c.v_nregion = {&nr1};
  c.v_f_curve = {&f};
  c.nb_point = 4;
  c.mean_error = 0.375;
  c.class_score = -2;

  // Kept only by the single-layer file.
  nr0.v_nconnection = {&k};
  nr0.v_region = {&r1};
  nr1.v_region = {&r0, &r1};
}

// The bytes of build_golden_layer's record, field by field: the .graph form, or the
// single-layer file form (4-byte counts, no weights, no class score, the network
// regions' links at the end).
golden_bytes golden_layer_record(bool single_file) {
  golden_bytes g;
  // The eight list counts in record order. The single-layer form writes them as 4-byte values and
  // the stream form as 8-byte values.
  const std::pair<const char*, std::uint64_t> counts[] = {
      {"fragments", 1}, {"junctions", 1}, {"edges", 2}, {"nodes", 3},
      {"regions", 2},   {"connections", 1}, {"curves", 1}, {"network regions", 2}};
  for (const auto& [list, n] : counts) {
    if (single_file)
      g.pod<std::uint32_t>(std::string(list) + " count", static_cast<std::uint32_t>(n));
    else
      g.u64(std::string(list) + " count", n);
  }
  // In both forms, height and width follow the counts as 4-byte ints.
  g.i32("height", 7).i32("width", 9);

  g.u64("fragment points count", 4);
  // Samples are written as float x, y pairs; parameters and control points as doubles.
  for (float v : {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f}) g.f32("fragment point", v);
  g.u64("fragment parameters count", 4);
  for (double v : {0.0, 0.25, 0.75, 1.0}) g.f64("fragment parameter", v);
  if (!single_file) {
    g.u64("fragment weights count", 4);
    for (float v : {0.5f, 2.0f, 3.0f, 4.0f}) g.f32("fragment weight", v);
  }
  g.u64("fragment control points count", 2);
  for (double v : {10.0, 20.0, 30.0, 40.0}) g.f64("fragment control point", v);
  // index_list writes a list's count and then its 4-byte indices. Fragment 0 names curve 0, edge
  // 1, and junction 0 twice.
  g.index_list("fragment curves", {0}).index_list("fragment edges", {1}).index_list("fragment junctions", {0, 0});
  g.f32("fragment mean error", 0.125f).f32("fragment total error", 6.5f);

  // A junction's ends are written after their count as pairs of 4-byte ints: the fragment index,
  // then the end number.
  g.u64("junction ends count", 2).i32("end fragment", 0).i32("end", 3).i32("end fragment", 0).i32("end", 0);
  g.index_list("junction nodes", {2, 0}).index_list("junction edges", {1});
  g.index_list("junction connections", {0}).index_list("junction curves", {0, 0});

  g.index_list("edge 0 nodes", {0}).index_list("edge 0 regions", {1, 0});
  // Each edge is its four index lists followed by a single flags word. An empty list still writes
  // its count.
  g.index_list("edge 0 fragments", {}).index_list("edge 0 junctions", {}).i32("edge 0 flags", 5);
  g.index_list("edge 1 nodes", {0, 1}).index_list("edge 1 regions", {1, 0});
  g.index_list("edge 1 fragments", {0}).index_list("edge 1 junctions", {0, 0}).i32("edge 1 flags", 2);

  g.index_list("node 0 edges", {0, 1}).index_list("node 0 regions", {0}).index_list("node 0 junctions", {0});
  g.index_list("node 1 edges", {1}).index_list("node 1 regions", {1, 0}).index_list("node 1 junctions", {});
  g.index_list("node 2 edges", {}).index_list("node 2 regions", {}).index_list("node 2 junctions", {0});

  g.index_list("region 0 nodes", {1});
  // Boundary entries are index pairs: the edge, then the region across it. Region 0's one pair is
  // edge 1 to region 1, and its background flag is the int 1.
  g.u64("region 0 boundary count", 1).i32("boundary edge", 1).i32("boundary region", 1);
  g.i32("region 0 background", 1).index_list("region 0 network regions", {0});
  g.index_list("region 1 nodes", {0, 2});
  g.u64("region 1 boundary count", 2).i32("boundary edge", 0).i32("boundary region", 0);
  g.i32("boundary edge", 1).i32("boundary region", 0);
  g.i32("region 1 background", 0).index_list("region 1 network regions", {1});

  g.index_list("connection network regions", {1, 0}).index_list("connection curves", {0, 0});
  g.index_list("connection junctions", {0});

  g.index_list("curve connections", {0, 0}).index_list("curve network regions", {1});
  g.index_list("curve fragments", {0});
  g.u64("curve sample count", 4).f64("curve mean error", 0.375);
  // Only the .graph form ends with the class score. Only the single-layer form ends with each
  // network region's connection and region lists.
  if (!single_file) {
    g.i32("curve class score", -2);
  } else {
    g.index_list("network region 0 connections", {0}).index_list("network region 0 regions", {1});
    g.index_list("network region 1 connections", {}).index_list("network region 1 regions", {0, 1});
  }

  return g;
}

TEST(GraphFile, GoldenRecordOfOneFragmentJunctionAndCurve) {
  // compare must return empty text for a match. The golden bytes are then read back, and one field
  // from each record is checked in its own place.
  const golden_bytes g = golden_layer_record(false);
  layer_graph lg;
  build_golden_layer(lg);
  EXPECT_EQ(g.compare(bytes_of(lg)), "");

  // The reader takes every field from its place in the same bytes.
  std::istringstream in(g.bytes(), std::ios::binary);
  layer_graph back(in);
  const f_curve& f = back.f_curves.front();
  EXPECT_EQ(f.v_point, lg.f_curves.front().v_point);
  EXPECT_EQ(f.v_t, lg.f_curves.front().v_t);
  EXPECT_EQ(f.v_weight, lg.f_curves.front().v_weight);
  EXPECT_EQ(f.v_ctrl_point, lg.f_curves.front().v_ctrl_point);
  EXPECT_EQ(f.mean_error, 0.125f);
  EXPECT_EQ(f.total_error, 6.5f);
  const edge& e1 = back.edges.back();
  EXPECT_EQ(f.v_edge, std::vector<edge*>{const_cast<edge*>(&e1)});
  EXPECT_EQ(f.v_frag_conn.size(), 2u);
  const frag_conn& j = back.frag_conns.front();
  EXPECT_EQ(j.v_frag_end[0].end, 3);
  EXPECT_EQ(j.v_node.front(), &back.nodes.back());
  EXPECT_EQ(j.v_curve.size(), 2u);
  EXPECT_EQ(j.v_nconnection.size(), 1u);
  EXPECT_TRUE(back.edges.front().display_mark && back.edges.front().on_background);
  EXPECT_TRUE(e1.display_mark_2 && !e1.display_mark && !e1.on_background);
  EXPECT_EQ(e1.v_node.size(), 2u);
  EXPECT_EQ(e1.v_frag_conn.size(), 2u);
  EXPECT_EQ(back.nodes.front().v_edge.size(), 2u);
  EXPECT_EQ(std::next(back.nodes.begin())->v_region.size(), 2u);
  const region& r0 = back.regions.front();
  const region& r1 = back.regions.back();
  EXPECT_EQ(r0.v_node, std::vector<node*>{&*std::next(back.nodes.begin())});
  EXPECT_EQ(r0.v_region_edge[0].other, &r1);
  EXPECT_TRUE(r0.background);
  EXPECT_FALSE(r1.background);
  EXPECT_EQ(r1.v_nregion, std::vector<nregion*>{&back.nregions.back()});
  const nconnection& k = back.nconnections.front();
  EXPECT_EQ(k.v_nregion.front(), &back.nregions.back());
  EXPECT_EQ(k.v_curve.size(), 2u);
  const curve& c = back.curves.front();
  EXPECT_EQ(c.v_nconnection.size(), 2u);
  EXPECT_EQ(c.v_nregion, std::vector<nregion*>{&back.nregions.back()});
  EXPECT_EQ(c.nb_point, 4u);
  EXPECT_EQ(c.class_score, -2);
}

TEST(GraphFile, GoldenSingleLayerFile) {
  const golden_bytes g = golden_layer_record(true);
  layer_graph lg;
  build_golden_layer(lg);
  // The process id in the name keeps concurrent runs of the suite from sharing one file.
  const std::string path = testing::TempDir() + "golden_single_layer_" + std::to_string(::getpid()) + ".bin";
  ASSERT_TRUE(lg.write_file(path));
  std::string written;
  {
    std::ifstream in(path, std::ios::binary);
    // istreambuf_iterator copies the file unformatted, so every byte is compared, including bytes
    // that look like whitespace.
    written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(g.compare(written), "");
  layer_graph back;
  ASSERT_TRUE(back.read_file(path));
  std::remove(path.c_str());
  ASSERT_EQ(back.nregions.size(), 2u);
  // Only this form carries the network regions' links, so the connection and region of nregion 0
  // come back here.
  EXPECT_EQ(back.nregions.front().v_nconnection, std::vector<nconnection*>{&back.nconnections.front()});
  EXPECT_EQ(back.nregions.front().v_region, std::vector<region*>{&back.regions.back()});
  EXPECT_EQ(back.nregions.back().v_region.size(), 2u);
  EXPECT_EQ(back.curves.front().nb_point, 4u);
}

TEST(GraphFile, CountsInRecordOrder) {
  // Lists of 1 to 8 elements: each count stands in its own place.
  layer_graph lg;
  lg.f_curves.resize(1);
  lg.frag_conns.resize(2);
  lg.edges.resize(3);
  lg.nodes.resize(4);
  lg.regions.resize(5);
  lg.nconnections.resize(6);
  lg.curves.resize(7);
  lg.nregions.resize(8);
  const std::string s = bytes_of(lg);
  for (std::uint64_t i = 0; i < 8; ++i) EXPECT_EQ(pod_at<std::uint64_t>(s, 8 * i), i + 1) << "count " << i;
}

TEST(GraphFile, ErasedCurveShiftsPositions) {
  // When writing, indices come from each list's current order. With the spare front curve popped
  // before bytes_of, the real curve is index 0, and the fragment's link must come back to back's
  // first curve.
  layer_graph lg;
  build_small_layer(lg);
  // A spare curve before the real one, then erased: the real one is written at 0.
  lg.curves.emplace_front();
  const std::string with_spare_erased = [&] {
    lg.curves.pop_front();
    return bytes_of(lg);
  }();
  std::istringstream in(with_spare_erased, std::ios::binary);
  layer_graph back(in);
  EXPECT_EQ(back.f_curves.front().v_curve[0], &back.curves.front());
}

// A layer of a 10 x 10 image with one fragment of one sample: the least a layer that
// holds anything else holds.
f_curve& with_one_sample(layer_graph& lg) {
  // One sample with parameter 0 and weight 1, and no control points or links. The edge tests
  // append an edge after it, so the edge's flags word is the last 4 bytes written.
  lg.height = lg.width = 10;
  f_curve& f = lg.f_curves.emplace_back();
  f.v_point = {glm::vec2(1, 1)};
  f.v_t = {0.0};
  f.v_weight = {1.0f};
  return f;
}

TEST(GraphFile, EdgeFlagsWord) {
  // The flags bits, as the cases give them: on_background 1, display_mark_2 2, display_mark 4. All
  // three set give 1 + 2 + 4 = 7.
  struct Case { bool mark, mark2, bg; std::int32_t word; };
  const Case cases[] = {{false, false, true, 1}, {true, true, true, 7}, {false, true, false, 2}, {true, false, false, 4}};
  for (const Case& c : cases) {
    layer_graph lg;
    with_one_sample(lg);
    edge& e = lg.edges.emplace_back();
    e.display_mark = c.mark;
    e.display_mark_2 = c.mark2;
    e.on_background = c.bg;
    const std::string s = bytes_of(lg);
    // With no regions, connections, curves or network regions after it, the edge's flags word ends
    // the stream.
    EXPECT_EQ(pod_at<std::int32_t>(s, s.size() - 4), c.word);
  }
  // Any of the upper bits sets the first flag.
  for (std::int32_t w : {4, 5, 6, 7, 8}) {
    // Values 4 to 7 have bit 2 set and 8 has only bit 3. Each must read back with display_mark
    // set, while on_background follows bit 0 alone.
    layer_graph lg;
    with_one_sample(lg);
    lg.edges.emplace_back();
    std::string s = bytes_of(lg);
    std::memcpy(&s[s.size() - 4], &w, 4);
    std::istringstream in(s, std::ios::binary);
    layer_graph back(in);
    EXPECT_TRUE(back.edges.front().display_mark) << w;
    EXPECT_EQ(back.edges.front().on_background, (w & 1) != 0) << w;
  }
}

// The fragment links to a curve that belongs to another graph, so the writer has no index for it.
// write must throw std::out_of_range with exactly this text.
TEST(GraphFile, WriterRefusesForeignLinks) {
  layer_graph lg, other;
  other.curves.emplace_back();
  lg.f_curves.emplace_back().v_curve = {&other.curves.front()};
  std::ostringstream out(std::ios::binary);
  try {
    lg.write(out);
    FAIL() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid map<K, T> key");
  }
}

TEST(GraphFile, EveryTruncationFailsCleanly) {
  // Every prefix of a valid record, from empty to one byte short, must raise graph_format_error.
  // Any other exception, or a successful read, fails the case named by its cut.
  layer_graph lg;
  build_small_layer(lg);
  const std::string s = bytes_of(lg);
  for (std::size_t n = 0; n < s.size(); ++n) {
    std::istringstream in(s.substr(0, n), std::ios::binary);
    EXPECT_THROW(layer_graph back(in), graph_format_error) << "cut at " << n;
  }
}

TEST(GraphFile, CorruptFilesFailCleanly) {
  layer_graph lg;
  build_small_layer(lg);
  const std::string good = bytes_of(lg);
  // The first fragment's curve link: after the counts, height, width and the four
  // value vectors of 11 samples (8 + 88, 8 + 88, 8 + 44) and 4 control points (8 + 64).
  const std::size_t curve_list = 72 + 96 + 96 + 52 + 72;
  ASSERT_EQ(pod_at<std::uint64_t>(good, curve_list), 1u);
  // The index follows its list's 8-byte count. Fragment a names curve 0, the only curve.
  const std::size_t curve_index = curve_list + 8;
  ASSERT_EQ(pod_at<std::int32_t>(good, curve_index), 0);

  // A link outside its list names its record, the link and the list.
  const char* const outside = "invalid vector<T> subscript: link ";
  // The first width bytes of value overwrite the bytes at pos. said is the expected
  // std::out_of_range text, or empty when a graph_format_error is expected instead.
  struct Case { const char* what; std::size_t pos; std::int64_t value; int width; std::string said; };
  // The huge counts sit in the header (fragments at 0, regions at 32), at the first sample count
  // (72) and at the fragment's curve list. The last case sets the curve's sample count to 5
  // instead of 22; that count lies before the 8-byte mean error and the 4-byte class score that
  // end the stream.
  const Case cases[] = {
      {"index equal to the count", curve_index, 1, 4,
       outside + std::string("1 of fragment 0 to its curves lies outside the 1 curves")},
      {"negative index", curve_index, -1, 4,
       outside + std::string("-1 of fragment 0 to its curves lies outside the 1 curves")},
      {"index at the int limit", curve_index, 2147483647, 4,
       outside + std::string("2147483647 of fragment 0 to its curves lies outside the 1 curves")},
      {"huge fragment count", 0, std::int64_t(1) << 60, 8, ""},
      {"huge region count", 32, std::int64_t(1) << 40, 8, ""},
      {"huge sample count", 72, std::int64_t(1) << 58, 8, ""},
      {"huge link count", curve_list, std::int64_t(1) << 61, 8, ""},
      {"wrong sample count of the curve", good.size() - 4 - 8 - 8, 5, 8, ""},
  };
  // Turns the outcome into one string: the out_of_range text when one is expected, empty text for
  // an expected graph_format_error, and a tagged text for the wrong exception or none, so a single
  // EXPECT_EQ reports every mismatch.
  const auto read_refusal = [](const std::string& bytes, bool out_of_range) -> std::string {
    std::istringstream in(bytes, std::ios::binary);
    try {
      layer_graph back(in);
    } catch (const std::out_of_range& e) {
      return out_of_range ? e.what() : "std::out_of_range: " + std::string(e.what());
    } catch (const graph_format_error& e) {
      return out_of_range ? "graph_format_error: " + std::string(e.what()) : "";
    }
    return "no exception";
  };
  for (const Case& c : cases) {
    std::string s = good;
    std::memcpy(&s[c.pos], &c.value, c.width);
    EXPECT_EQ(read_refusal(s, !c.said.empty()), c.said) << c.what;
  }
  // Two links swapped: the curve link of fragment 0 with its link to its second junction
  // (after the curve index: the edge list's count and index, the junction list's count
  // and first index).
  const std::size_t second_junction = curve_index + 4 + 8 + 4 + 8 + 4;
  // Fragment a's second junction is j1, index 1. Swapped into the curve slot it gives curve index
  // 1 in a list of one curve; the junction slot gets 0, which is still valid, so only the curve
  // link is named.
  ASSERT_EQ(pod_at<std::int32_t>(good, second_junction), 1);
  std::string swapped = good;
  std::memcpy(&swapped[curve_index], &good[second_junction], 4);
  std::memcpy(&swapped[second_junction], &good[curve_index], 4);
  EXPECT_EQ(read_refusal(swapped, true),
            outside + std::string("1 of fragment 0 to its curves lies outside the 1 curves"));
}

// Both indices of an index pair are links: each one outside its list names its record.
TEST(GraphFile, IndexPairLinksOutsideTheirListsAreNamed) {
  layer_graph lg;
  // In this layer the only index pairs are the junction's fragment end and the region's boundary
  // entry, whose region index points back at the region itself.
  f_curve& f = with_one_sample(lg);
  frag_conn& j = lg.frag_conns.emplace_back();
  j.v_frag_end = {{&f, 3}};
  f.v_frag_conn = {&j};
  edge& e = lg.edges.emplace_back();
  region& r = lg.regions.emplace_back();
  r.v_region_edge = {{&e, &r}};
  const std::string good = bytes_of(lg);
  // Counts and size (72); the fragment's sample, parameter and weight (three counts and
  // 20 bytes), empty control points, two empty index lists, its junction and two floats
  // (88); the junction's pair count; after the pair the junction's four empty lists, the
  // edge's four and its flags, the region's empty node list and its pair count.
  const std::size_t fragment_of_end = 72 + 88 + 8;
  const std::size_t pair = fragment_of_end + 8 + 4 * 8 + 4 * 8 + 4 + 8 + 8;
  // Checks the offset arithmetic: the end number stored just after the fragment index is 3.
  ASSERT_EQ(pod_at<std::int32_t>(good, fragment_of_end + 4), 3);
  const struct {
    std::size_t pos;
    const char* said;
  } cases[] = {
      {fragment_of_end, "link 7 of junction 0 to the fragments ending there lies outside the 1 fragments"},
      {pair, "link 7 of region 0 to its boundary edges lies outside the 1 edges"},
      {pair + 4, "link 7 of region 0 to the regions across its edges lies outside the 1 regions"},
  };
  for (const auto& c : cases) {
    // Each patched field holds 0 before patching, so 7 lies outside every one-element list it
    // could index.
    ASSERT_EQ(pod_at<std::int32_t>(good, c.pos), 0) << c.said;
    std::string s = good;
    const std::int32_t seven = 7;
    std::memcpy(&s[c.pos], &seven, 4);
    std::istringstream in(s, std::ios::binary);
    try {
      layer_graph back(in);
      ADD_FAILURE() << "read: " << c.said;
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(e.what(), "invalid vector<T> subscript: " + std::string(c.said));
    }
  }
}

// Files holding what no run saves: the reader refuses each, naming what is wrong.
TEST(GraphFile, ImpossibleNumbersAndLinksAreRefusedByName) {
  struct Case {
    const char* what;
    void (*spoil)(layer_graph&);
    const char* said;
  };
  const Case cases[] = {
      {"a NaN sample", [](layer_graph& lg) { lg.f_curves.front().v_point[3].y = std::nanf(""); },
       "non-finite sample of fragment 0"},
      {"an infinite control point",
       [](layer_graph& lg) { lg.f_curves.back().v_ctrl_point[1].x = -HUGE_VAL; },
       "non-finite control point of fragment 1"},
      {"an infinite weight", [](layer_graph& lg) { lg.f_curves.back().v_weight[0] = HUGE_VALF; },
       "non-finite weight of fragment 1"},
      {"a NaN curve error", [](layer_graph& lg) { lg.curves.front().mean_error = std::nan(""); },
       "non-finite mean error of curve 0"},
      // A fit spreads a fragment's parameters over [0, 1]; beyond, the end slide's sums
      // overflow (5.7e47, 1e10, 1e30) or the energy is not the file's own run's (40).
      {"a parameter of 5.7e47", [](layer_graph& lg) { lg.f_curves.front().v_t[4] = 5.7e47; },
       "parameter 5.7e+47 of fragment 0 lies outside 0 to 1"},
      {"a parameter of 1e10", [](layer_graph& lg) { lg.f_curves.back().v_t[10] = 1e10; },
       "parameter 1e+10 of fragment 1 lies outside 0 to 1"},
      {"a parameter of 1e30", [](layer_graph& lg) { lg.f_curves.front().v_t[0] = 1e30; },
       "parameter 1e+30 of fragment 0 lies outside 0 to 1"},
      {"a parameter of -1e30", [](layer_graph& lg) { lg.f_curves.back().v_t[1] = -1e30; },
       "parameter -1e+30 of fragment 1 lies outside 0 to 1"},
      {"a parameter of 40", [](layer_graph& lg) { lg.f_curves.front().v_t[5] = 40; },
       "parameter 40 of fragment 0 lies outside 0 to 1"},
      {"a parameter just below 0", [](layer_graph& lg) { lg.f_curves.front().v_t[0] = -1e-12; },
       "parameter -1e-12 of fragment 0 lies outside 0 to 1"},
      {"a parameter just above 1", [](layer_graph& lg) { lg.f_curves.front().v_t[3] = std::nextafter(1.0, 2.0); },
       "parameter 1.0000000000000002 of fragment 0 lies outside 0 to 1"},
      {"a parameter a denormal below 0", [](layer_graph& lg) { lg.f_curves.front().v_t[2] = -1e-320; },
       "parameter -9.99989e-321 of fragment 0 lies outside 0 to 1"},
      {"a NaN parameter", [](layer_graph& lg) { lg.f_curves.back().v_t[2] = std::nan(""); },
       "non-finite parameter of fragment 1"},
      {"a weight of -1", [](layer_graph& lg) { lg.f_curves.back().v_weight[3] = -1; },
       "negative weight -1 of fragment 1"},
      // The image is 30 x 40, counted as 100 a side: a cubic that stays in it keeps its
      // control points within 2.4 sides of it.
      {"a far sample", [](layer_graph& lg) { lg.f_curves.front().v_point[2].x = 1778812.6f; },
       "sample (1.77881e+06, 2) of fragment 0 lies far outside the image"},
      {"a far control point", [](layer_graph& lg) { lg.f_curves.front().v_ctrl_point[2].y = -301; },
       "control point (7, -301) of fragment 0 lies far outside the image"},
      {"a curve link to the wrong, existing curve",
       [](layer_graph& lg) { lg.f_curves.back().v_curve = {&lg.curves.back()}; },
       "broken network links: curve 0 holds fragment 1 1 time(s), the fragment lists it 0 time(s)"},
      {"a junction that lists a fragment not ending there",
       [](layer_graph& lg) { lg.frag_conns.front().v_frag_end[0].fragment = &lg.f_curves.back(); },
       "broken network links: fragment 0 lists junction 0 1 time(s), the junction lists 0 of its ends"},
      {"a connection naming another junction",
       [](layer_graph& lg) { lg.nconnections.front().v_frag_conn = {&lg.frag_conns.back()}; },
       "broken network links: junction 0 names connection 0, which is not built from it"},
      {"a sample count the fragments do not hold", [](layer_graph& lg) { lg.curves.front().nb_point = 21; },
       "broken network links: curve 0 has nb_point 21, its fragments hold 22 samples"},
      {"fewer parameters than samples", [](layer_graph& lg) { lg.f_curves.front().v_t.pop_back(); },
       "broken network links: fragment 0 has 11 samples, 10 parameters and 11 weights"},
      {"an edge naming a node that does not list it", [](layer_graph& lg) { lg.nodes.back().v_edge.clear(); },
       "broken network links: edge 0 names node 1, which does not list it"},
      {"a fragment on an edge that does not hold it",
       [](layer_graph& lg) { lg.edges.front().v_f_curve.pop_back(); },
       "broken network links: edge 0 has 1 fragments and 3 junctions"},
      {"a junction at a node that does not list it", [](layer_graph& lg) { lg.frag_conns.back().v_node = {&lg.nodes.front()}; },
       "broken network links: node 1 names junction 2, which does not list it"},
      {"a region across an edge that does not separate the two",
       [](layer_graph& lg) { lg.edges.front().v_region = {&lg.regions.front(), &lg.regions.front()}; },
       "broken network links: region 0 has edge 0 towards region 1, which does not separate the two"},
  };
  // Each case starts from the small layer plus a second curve that holds fragment 1, with 11
  // samples, and is listed by fragment 1 and by junctions 1 and 2, so a spoil can point a link at
  // a curve that exists.
  for (const Case& c : cases) {
    layer_graph lg;
    build_small_layer(lg);
    lg.curves.emplace_back();  // a second curve to link to by mistake
    lg.curves.back().v_f_curve = {&lg.f_curves.back()};
    lg.f_curves.back().v_curve.push_back(&lg.curves.back());
    lg.curves.back().nb_point = 11;
    for (frag_conn* j : {&*std::next(lg.frag_conns.begin()), &lg.frag_conns.back()}) j->v_curve.push_back(&lg.curves.back());
    {
      std::istringstream in(bytes_of(lg), std::ios::binary);
      // The unspoilt graph must read, so the refusal below comes from the spoil alone.
      ASSERT_NO_THROW(layer_graph back(in)) << "unspoilt, for " << c.what;
    }
    // The spoil is made in memory and then written. The case depends on write emitting the bad
    // values and links; only the reader checks them.
    c.spoil(lg);
    std::istringstream in(bytes_of(lg), std::ios::binary);
    try {
      layer_graph back(in);
      ADD_FAILURE() << c.what << ": read";
    } catch (const graph_format_error& e) {
      // Only graph_format_error is caught: an out_of_range escapes and fails the test. The message
      // must match exactly.
      EXPECT_EQ(std::string(e.what()), c.said) << c.what;
    }
  }
}

// What real runs store at the edges of those ranges reads: parameters 0 and 1 (every
// fragment's ends) and a weight of 0 (a pixel the weighting step left out).
TEST(GraphFile, ParametersAtTheEndsAndZeroWeightsRead) {
  layer_graph lg;
  build_small_layer(lg);
  f_curve& f = lg.f_curves.front();
  ASSERT_EQ(f.v_t.front(), 0.0);
  ASSERT_EQ(f.v_t.back(), 1.0);
  // Every weight set to zero. Together with the fragment's parameters at exactly 0 and 1, these
  // are the closed ends of the accepted ranges, and they must read back unchanged.
  for (float& w : f.v_weight) w = 0;
  std::istringstream in(bytes_of(lg), std::ios::binary);
  const layer_graph back(in);
  EXPECT_EQ(back.f_curves.front().v_weight, std::vector<float>(11, 0.0f));
  EXPECT_EQ(back.f_curves.front().v_t, f.v_t);
}

TEST(GraphFile, SingleLayerFileRoundTrip) {
  layer_graph lg;
  build_small_layer(lg);
  // The same path is written again below for the spoilt file and removed after each use.
  const std::string path = testing::TempDir() + "single_layer.bin";
  ASSERT_TRUE(lg.write_file(path));
  layer_graph back;
  ASSERT_TRUE(back.read_file(path));
  EXPECT_EQ(back.f_curves.size(), 2u);
  // The older form has no weights: every sample comes back with weight 1.
  EXPECT_EQ(back.f_curves.back().v_weight, std::vector<float>(11, 1.0f));
  EXPECT_EQ(back.curves.front().nb_point, 22u);
  EXPECT_EQ(back.nregions.size(), 2u);
  std::remove(path.c_str());
  layer_graph none;
  // A path that cannot be opened makes read_file return false, not throw.
  EXPECT_FALSE(none.read_file(testing::TempDir() + "no_such_dir/x.bin"));
  // A device is not read without end.
  const fixtures::hang_guard guard;
  // For the device, read_file must return false.
  EXPECT_FALSE(none.read_file("/dev/zero"));

  // The older form is held to the same numbers.
  lg.f_curves.back().v_t[6] = 5.7e47;
  ASSERT_TRUE(lg.write_file(path));
  layer_graph spoilt;
  try {
    // Bad content in a readable file is thrown as graph_format_error rather than reported through
    // read_file's false return, so the call sits in a try.
    spoilt.read_file(path);
    ADD_FAILURE() << "read a parameter of 5.7e47";
  } catch (const graph_format_error& e) {
    EXPECT_STREQ(e.what(), "parameter 5.7e+47 of fragment 1 lies outside 0 to 1");
  }
  std::remove(path.c_str());
}

}  // namespace
