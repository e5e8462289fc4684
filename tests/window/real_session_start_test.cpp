// The real program started where it cannot build its shader programs: from a build
// folder, or with a shader file that cannot be read or compiled. It says which file and
// why, and how to start it, in a box; Return dismisses the box and the program ends with
// its status, not by a signal.

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "window/real_session.h"

namespace {

using namespace real_x;

constexpr int shaders_failed_status = 1;  // as the README gives it

TEST_F(real_session, AShaderThatCannotBeBuiltIsNamedInABoxAndTheProgramExitsWithItsStatus) {
  // The session's own start, from a folder with config/ and shader/, builds them all.
  pause_ms(500);
  EXPECT_FALSE(box_open()) << log();
  key("Escape");
  ASSERT_TRUE(wait_until([&] { return app.exited(); }, 15000));
  EXPECT_TRUE(WIFEXITED(app.status) && WEXITSTATUS(app.status) == 0) << app.status;

  struct start {
    const char* folder;
    const char* spoilt;  // the shader file spoilt in the folder's copy of shader/; null: no shader/
    bool fifo;           // the file is a FIFO, else empty
    const char* said;    // what standard error and the box say of it
  };
  const start starts[] = {
      {"build", nullptr, false, "Error: Unable to load shader file shader/shader_tex.vert\n"},
      {"fifo", "shader_bezier_from_ctpt_deg2.geom", true,
       "Error: Unable to load shader file shader/shader_bezier_from_ctpt_deg2.geom: it is a FIFO (named pipe), not a "
       "shader file\n"},
      {"empty", "shader_bezier_from_ctpt_deg2.vert", false, "shader/shader_bezier_from_ctpt_deg2.vert does not compile: "},
  };
  for (const start& s : starts) {
    SCOPED_TRACE(s.folder);
    const fs::path folder = dir / s.folder;
    fs::create_directory(folder);
    if (s.spoilt != nullptr) {
      fs::create_directory_symlink(dir / "config", folder / "config");
      fs::copy(fs::path(VELLUMTRACE_SOURCE_DIR) / "shader", folder / "shader");
      const fs::path spoilt = folder / "shader" / s.spoilt;
      fs::remove(spoilt);
      if (s.fifo)
        ASSERT_EQ(::mkfifo(spoilt.c_str(), 0666), 0);
      else
        std::ofstream{spoilt};
    }
    const fs::path log_file = dir / (std::string(s.folder) + ".log");
    app.start({VELLUMTRACE_GUI_EXE}, display, folder, log_file);
    ASSERT_TRUE(wait_until([&] { return box_open() || app.exited(); }, 60000)) << "no box";
    ASSERT_FALSE(app.exited()) << read_file(log_file);
    pause_ms(300);
    run(display, "import -window root png:" + (dir / (std::string(s.folder) + ".png")).string());
    run(display, "xdotool key Return");
    ASSERT_TRUE(wait_until([&] { return app.exited(); }, 15000)) << "Return did not end the program";
    const std::string said = read_file(log_file);
    ASSERT_TRUE(WIFEXITED(app.status)) << "ended by signal " << WTERMSIG(app.status) << "\n" << said;
    EXPECT_EQ(WEXITSTATUS(app.status), shaders_failed_status) << said;
    EXPECT_NE(said.find("The window cannot draw: " + std::string(s.said)), std::string::npos) << said;
    EXPECT_NE(said.find("vellumtrace reads config/ and shader/ in the folder it is started in (here " +
                        folder.string() + "): start it from the repository root, or with scripts/gui."),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("terminate called"), std::string::npos) << said;
    EXPECT_EQ(said.find("GL_INVALID_OPERATION"), std::string::npos) << said;
  }
}

}  // namespace
