#include "graph/config_values.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "pipeline/recuit_config.h"
#include "support/special_files.h"
#include "support/temp_folder.h"

namespace {

// The programs read config/ at start and at every step: a FIFO or a device put in a
// file's place is refused with one line naming it, and the reader keeps its defaults,
// where before the program waited for ever (a FIFO) or read without end (/dev/zero).
TEST(ConfigFile, WhatIsNoRegularFileIsRefusedAndTheDefaultsStay) {
  const fixtures::temp_working_folder here("config_file");
  const fixtures::special_files special("config");
  const fixtures::hang_guard guard;
  std::ofstream("config/recuit.conf") << "recuit 500 2 0.5 0.3 0.02\n";
  std::istringstream in;
  ASSERT_TRUE(open_config_file("config/recuit.conf", in));
  EXPECT_EQ(read_recuit_config("config/recuit.conf").nb_it, 500);

  testing::internal::CaptureStderr();
  EXPECT_FALSE(open_config_file("config/missing.conf", in));
  EXPECT_FALSE(in);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  const recuit_config defaults;
  for (const fixtures::special_file& f : special.all()) {
    SCOPED_TRACE(f.what);
    std::filesystem::remove("config/recuit.conf");
    std::filesystem::create_symlink(std::filesystem::absolute(f.path), "config/recuit.conf");
    testing::internal::CaptureStderr();
    const recuit_config read = read_recuit_config("config/recuit.conf");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read.nb_it, defaults.nb_it);
    const std::string reason = f.reason.rfind("it is ", 0) == 0 ? f.reason + "a configuration file" : f.reason;
    EXPECT_EQ(said.rfind("config/recuit.conf: " + reason + "\n", 0), 0u) << said;
  }
}

}  // namespace
