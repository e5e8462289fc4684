/*
 * Checks read_recuit_config and read_recuit_v2_config: each reads its numbers in order, and any
 * value that is missing, unreadable or out of range keeps its default while the problem is
 * reported on standard error. Every case writes a temporary file with write_temp, captures
 * standard error around the read, and compares the result field by field with expect_same. The v1
 * text opens with a word before its five numbers; the v2 text has only numbers, for Ti, T_final
 * and mu. Read with no argument, the shipped files must give no message at all.
 */
#include "pipeline/recuit_config.h"

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Prefixing the process id keeps test processes that share TempDir apart; within one process, each
// call with the same name overwrites the same file.
std::string write_temp(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + std::to_string(::getpid()) + "_" + name;
  std::ofstream(path) << text;
  return path;
}

// Fields compare exactly: each expected value is a float literal spelled like the file's text, so
// reading that text gives the same float.
void expect_same(const recuit_config& c, const recuit_config& expected) {
  EXPECT_EQ(c.nb_it, expected.nb_it);
  EXPECT_EQ(c.T, expected.T);
  EXPECT_EQ(c.dt, expected.dt);
  EXPECT_EQ(c.lambda, expected.lambda);
  EXPECT_EQ(c.mu, expected.mu);
}

// An empty capture means every value in both shipped files was present and in range.
TEST(RecuitConfig, ShippedFilesAreComplete) {
  testing::internal::CaptureStderr();
  read_recuit_config();
  read_recuit_v2_config();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(RecuitConfig, ValuesInOrderAndDefaultsForWhatIsMissing) {
  const recuit_config d;
  struct row {
    std::string text;
    recuit_config expected;
    bool reported;
  };
  // The third row shows that reading stops at the first unreadable token: after "x", the three
  // values of 0.5 are not taken. An empty file gives all defaults and is reported.
  const std::vector<row> rows = {
      {"label 500 2.5 0.99 0.75 0.2\n", {500, 2.5f, 0.99f, 0.75f, 0.2f}, false},
      {"label 500 2.5\n", {500, 2.5f, d.dt, d.lambda, d.mu}, true},
      {"label 500 x 0.5 0.5 0.5", {500, d.T, d.dt, d.lambda, d.mu}, true},
      {"", d, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    testing::internal::CaptureStderr();
    const recuit_config c = read_recuit_config(write_temp("recuit.conf", r.text));
    // Only whether anything was said is checked here, not its wording; the wording is checked in
    // the next test.
    EXPECT_EQ(!testing::internal::GetCapturedStderr().empty(), r.reported);
    expect_same(c, r.expected);
  }

  const recuit_v2_config d2;
  testing::internal::CaptureStderr();
  // The v2 text holds two of its three values, so Ti and T_final are read, and the missing mu is
  // named in the message.
  const recuit_v2_config c2 = read_recuit_v2_config(write_temp("recuit_v2.conf", "2 0.01"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("mu"), std::string::npos);
  EXPECT_EQ(c2.Ti, 2.0f);
  EXPECT_EQ(c2.T_final, 0.01f);
  EXPECT_EQ(c2.mu, d2.mu);

  testing::internal::CaptureStderr();
  // A file that cannot be opened is not an error for the caller: it gets the full defaults and a
  // "cannot open" line.
  const recuit_v2_config missing = read_recuit_v2_config(testing::TempDir() + "no_such.conf");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot open"), std::string::npos);
  EXPECT_EQ(missing.Ti, d2.Ti);
  EXPECT_EQ(missing.T_final, d2.T_final);
}

// A number outside its range keeps that value's default, and only that one's, with a
// line naming the file and the value; the values after it are read.
TEST(RecuitConfig, ValuesOutOfRangeKeepTheirDefaultsOneByOne) {
  const recuit_config d;
  struct row {
    std::string text;
    recuit_config expected;
    std::vector<std::string> said;  // lines on standard error, after the file's name
  };
  // The rows give the ranges: nb_it 0 or more, T above 0, dt strictly between 0 and 1, lambda from
  // 0 to 1, mu 0 or more. Values are printed from the float that was read, so 1e30 shows as 1e+30.
  // The last two rows show the edges being taken: nb_it 0, lambda 0 and 1, mu 0, and a dt as small
  // as 1e-30.
  const std::vector<row> rows = {
      {"label 500 2.5 5 0.75 0.2", {500, 2.5f, d.dt, 0.75f, 0.2f},
       {"dt 5 is not a number above 0 and below 1; it keeps its default 0.9999"}},
      {"label 500 2.5 0.99 1e30 0.2", {500, 2.5f, 0.99f, d.lambda, 0.2f},
       {"lambda 1e+30 is not a number from 0 to 1; it keeps its default 0.25"}},
      {"label -5 -1 1 -0.5 -0.01", d,
       {"nb_it -5 is not a count of 0 or more; it keeps its default 69062",
        "initial temperature -1 is not a number above 0; it keeps its default 1",
        "dt 1 is not a number above 0 and below 1; it keeps its default 0.9999",
        "lambda -0.5 is not a number from 0 to 1; it keeps its default 0.25",
        "mu -0.01 is not a number of 0 or more; it keeps its default 0.01"}},
      // Read as the float it is kept in, 0.999999999 is 1.
      {"label 0 0.5 0.999999999 0 0", {0, 0.5f, d.dt, 0.0f, 0.0f},
       {"dt 1 is not a number above 0 and below 1; it keeps its default 0.9999"}},
      {"label 10 1e-3 1e-30 1 0", {10, 1e-3f, 1e-30f, 1.0f, 0.0f}, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    const std::string path = write_temp("recuit.conf", r.text);
    testing::internal::CaptureStderr();
    const recuit_config c = read_recuit_config(path);
    std::string said;
    // Each line is the file path, ": " and the message, one per refused value, in the order of the
    // file.
    for (const std::string& line : r.said) said += path + ": " + line + "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
    expect_same(c, r.expected);
  }

  const recuit_v2_config d2;
  // Both temperatures are refused and named one by one, yet the third value, 0.5, is still read
  // into mu.
  const std::string path = write_temp("recuit_v2.conf", "-1 0 0.5");
  testing::internal::CaptureStderr();
  const recuit_v2_config c2 = read_recuit_v2_config(path);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            path + ": Ti -1 is not a number above 0; it keeps its default 1\n" + path +
                ": T_final 0 is not a number above 0; it keeps its default 0.001\n");
  EXPECT_EQ(c2.Ti, d2.Ti);
  EXPECT_EQ(c2.T_final, d2.T_final);
  EXPECT_EQ(c2.mu, 0.5f);
}

}  // namespace
