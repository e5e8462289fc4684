#include <cmath>
#include <cstring>
#include <string>
#include <sstream>

#include <gtest/gtest.h>

#include "graph/curve_network.h"
#include "io/graph_stream.h"
#include "pipeline/recuit.h"

namespace {

std::string bytes_of(const recuit& r) {
  std::ostringstream out(std::ios::binary);
  r.write(out);
  return out.str();
}

// Two layers of 3 and 2 fragments and 4 connections, with the tables a set-up makes.
void two_layers(curve_network& net, recuit& r) {
  net.resize(2);
  net.front().f_curves.resize(3);
  net.back().f_curves.resize(2);
  net.front().nconnections.resize(4);
  r.cumulative_fcurves = {3, 5};
  r.fragment_dist.param(std::uniform_int_distribution<int>::param_type(0, 4));
  r.end_dist.param(std::uniform_int_distribution<int>::param_type(0, 3));
}

TEST(RecuitFile, RoundTripAndSize) {
  curve_network net;
  recuit r(&net);
  two_layers(net, r);
  r.progress_scale = 0.5;
  r.E = 12.25f;
  r.nb_it = 200;
  r.Ti = 2;
  r.T = 1.5f;
  r.dt = 0.99f;
  r.lambda = 0.3f;
  r.mu = 0.02f;
  r.print_interval = 2;
  r.k = 17;
  const std::string s = bytes_of(r);
  EXPECT_EQ(s.size(), 140u + 4 * 2);

  curve_network net2;
  recuit back(&net2);
  two_layers(net2, back);
  back.cumulative_fcurves.clear();
  std::istringstream in(s, std::ios::binary);
  back.read(in);
  EXPECT_EQ(bytes_of(back), s);
  EXPECT_EQ(back.k, 17);
  EXPECT_EQ(back.E, 12.25f);
  EXPECT_EQ(back.cumulative_fcurves, (std::vector<int>{3, 5}));
  EXPECT_EQ(back.fragment_dist.b(), 4);
  EXPECT_EQ(back.end_dist.b(), 3);
  EXPECT_EQ(back.network, &net2);
}

TEST(RecuitFile, RefusesBadBoundsShortBlocksAndForeignTables) {
  curve_network net;
  recuit r(&net);
  two_layers(net, r);
  const std::string good = bytes_of(r);
  const std::size_t bounds = 8 + 4 + 32 + 8 * 4 + 8 + 8 + 4 * 2;  // the eight i32 bounds
  struct Case { const char* what; std::size_t pos; int32_t value; };
  const Case cases[] = {
      {"move bounds reversed", bounds, 9},
      {"fragment bound beyond the fragments", bounds + 12, 7},
      {"a table entry not matching the layers", bounds - 4, 6},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    std::memcpy(&bad[c.pos], &c.value, 4);
    recuit back(&net);
    std::istringstream in(bad, std::ios::binary);
    EXPECT_THROW(back.read(in), graph_format_error) << c.what;
  }
  for (std::size_t n = 0; n < good.size(); n += 3) {
    recuit back(&net);
    std::istringstream in(good.substr(0, n), std::ios::binary);
    EXPECT_THROW(back.read(in), graph_format_error) << "cut at " << n;
  }
}

// Values no run saves, each in its place of the block: the reader refuses each, naming the
// field and the value, where the resumed run would go wrong (a dt of 5 heats it without
// end, a lambda of 1e30 gives an energy of -2e34, a negative temperature is resumed).
TEST(RecuitFile, RefusesSettingsOutsideTheirRanges) {
  curve_network net;
  recuit r(&net);
  two_layers(net, r);
  r.nb_it = 200;
  r.k = 17;
  r.Ti = 1;
  r.T = 0.5f;
  // Offsets in the block: progress scale 8, E 4, text 32, nb_it, Ti, T, dt, lambda, mu.
  const std::size_t nb_it_at = 8 + 4 + 32, Ti_at = nb_it_at + 4, T_at = Ti_at + 4, dt_at = T_at + 4,
                    lambda_at = dt_at + 4, mu_at = lambda_at + 4, k_at = mu_at + 8;
  const std::string good = bytes_of(r);
  struct Case {
    std::size_t at;
    float value;  // an int32 for nb_it and k
    const char* said;  // empty: it reads
  };
  const Case cases[] = {
      {dt_at, 5, "optimiser dt 5 is not a number above 0 and below 1"},
      {dt_at, 1, "optimiser dt 1 is not a number above 0 and below 1"},
      {dt_at, 0, "optimiser dt 0 is not a number above 0 and below 1"},
      {dt_at, -0.5f, "optimiser dt -0.5 is not a number above 0 and below 1"},
      {lambda_at, 1e30f, "optimiser lambda 1e+30 is not a number from 0 to 1"},
      {lambda_at, -0.25f, "optimiser lambda -0.25 is not a number from 0 to 1"},
      {lambda_at, 1.5f, "optimiser lambda 1.5 is not a number from 0 to 1"},
      {Ti_at, -1, "optimiser start temperature -1 is not a number above 0"},
      {Ti_at, 0, "optimiser start temperature 0 is not a number above 0"},
      {T_at, -1, "optimiser temperature -1 is not a number of 0 or more"},
      {mu_at, -0.01f, "optimiser mu -0.01 is not a number of 0 or more"},
      {nb_it_at, -5, "optimiser iteration count nb_it -5 is not a count of 0 or more"},
      {k_at, 201, "optimiser iteration counter k = 201 outside 0 .. nb_it = 200"},
      {dt_at, std::nanf(""), "non-finite optimiser dt"},
      // What runs save at the ends of the ranges: a long run cools T below the smallest
      // float, the balance slider's ends, no price on shared fragments, a run's last k.
      {T_at, 0, ""},
      {lambda_at, 0, ""},
      {lambda_at, 1, ""},
      {mu_at, 0, ""},
      {dt_at, 1e-30f, ""},
      {dt_at, 0.99999994f, ""},
      {k_at, 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at) + ": " + std::to_string(c.value));
    std::string bad = good;
    if (c.at == nb_it_at || c.at == k_at) {
      const int32_t v = static_cast<int32_t>(c.value);
      std::memcpy(&bad[c.at], &v, 4);
    } else {
      std::memcpy(&bad[c.at], &c.value, 4);
    }
    recuit back(&net);
    std::istringstream in(bad, std::ios::binary);
    if (*c.said == '\0') {
      EXPECT_NO_THROW(back.read(in));
      continue;
    }
    try {
      back.read(in);
      ADD_FAILURE() << "read";
    } catch (const graph_format_error& e) {
      EXPECT_STREQ(e.what(), c.said);
    }
  }
}

}  // namespace
