/*
 * Tests the shader layer: get_shader builds one Shader per drawing class and keeps it in
 * shader_registry, and build_shader_registry builds all five ahead of time, returning an empty
 * string on success or a message naming the failing file. A Shader compiles its stages from files
 * or text, links them into a program, validates only on the first use() in the process and checks
 * GL errors in use() and its destructor. It also files textures by uniform location and binds them
 * to units. Several tests chdir into a scratch folder so that shader/ paths resolve to missing or
 * spoilt files, then chdir back to VELLUMTRACE_SOURCE_DIR before building again.
 */
#include "gl/gl_bezier.h"
#include "gl/gl_context.h"
#include "gl/image_tex.h"
#include "gl/shader_registry.h"
#include "gl/texture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

class shader_test : public gl_test {};

// Every shader file compiles and every program links: nothing is printed.
TEST_F(shader_test, each_drawing_class_builds_its_program_once) {
  // Stderr is captured around the builds because a failed compile or link prints there instead of
  // throwing; an empty capture means every stage compiled and every program linked.
  testing::internal::CaptureStderr();
  Shader* image = get_shader<Image_tex>();
  Shader* straight = get_shader<gl_bezier_deg_1>();
  Shader* quadratic = get_shader<gl_bezier_deg_2>();
  Shader* cubic = get_shader<gl_bezier_deg_3>();
  Shader* nodes = get_shader<gl_bezier_node>();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Five classes give five entries. The same count after the repeated request below shows that a
  // second get_shader finds the entry and adds nothing.
  EXPECT_EQ(shader_registry.size(), 5u);
  for (Shader* shader : {image, straight, quadratic, cubic, nodes}) {
    GLint linked = 0;
    glGetProgramiv(shader->getProgram(), GL_LINK_STATUS, &linked);
    EXPECT_TRUE(linked) << shader->name;
    EXPECT_NE(shader->vertex_shader, 0u);
    EXPECT_NE(shader->fragment_shader, 0u);
  }
  // Image_tex has no geometry stage, so its geometry handle stays 0, while the cubic Bézier
  // program has one.
  EXPECT_EQ(image->geometry_shader, 0u);
  EXPECT_NE(cubic->geometry_shader, 0u);
  // A program is named after its vertex file.
  EXPECT_EQ(cubic->name, "shader/shader_bezier_from_ctpt_deg3.vert");
  EXPECT_EQ(get_shader<gl_bezier_deg_3>(), cubic);
  EXPECT_EQ(shader_registry.size(), 5u);
}

// A missing geometry file throws after the vertex stage; no entry is kept, so a later
// request, with the file back, builds the program.
TEST_F(shader_test, a_missing_file_throws_and_leaves_no_entry) {
  // The folder holds only the deg2 vertex file. The error naming the .geom file therefore shows
  // the vertex stage loaded before the geometry stage failed.
  fs::path folder = scratch_folder("vt_gl_missing");
  fs::create_directories(folder / "shader");
  fs::copy_file("shader/shader_bezier_from_ctpt_deg2.vert", folder / "shader/shader_bezier_from_ctpt_deg2.vert");
  ASSERT_EQ(chdir(folder.c_str()), 0);
  try {
    get_shader<gl_bezier_deg_2>();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Error: Unable to load shader file shader/shader_bezier_from_ctpt_deg2.geom");
  }
  // A throwing build leaves no half-built entry behind, so the same type can be requested again.
  EXPECT_EQ(shader_registry.count(std::type_index(typeid(gl_bezier_deg_2))), 0u);
  // A FIFO in its place is refused, not waited on.
  ASSERT_EQ(::mkfifo("shader/shader_bezier_from_ctpt_deg2.geom", 0666), 0);
  try {
    get_shader<gl_bezier_deg_2>();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Error: Unable to load shader file shader/shader_bezier_from_ctpt_deg2.geom: it is a "
                               "FIFO (named pipe), not a shader file");
  }
  EXPECT_EQ(shader_registry.count(std::type_index(typeid(gl_bezier_deg_2))), 0u);
  // Back in the source folder the real files are found again; the failed attempts must not have
  // left a GL error pending.
  ASSERT_EQ(chdir(VELLUMTRACE_SOURCE_DIR), 0);
  fs::remove_all(folder);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  Shader* quadratic = get_shader<gl_bezier_deg_2>();
  EXPECT_NE(quadratic->geometry_shader, 0u);
  // Only the rebuilt entry is present, so the two failed attempts added nothing to the registry.
  EXPECT_EQ(shader_registry.size(), 1u);
}

TEST_F(shader_test, a_stage_that_does_not_compile_prints_its_source_and_log) {
  Shader shader;
  testing::internal::CaptureStderr();
  // The broken source is printed in full inside the message, between "Shader " and " failed
  // compilation.".
  shader.setVertexShader("#version 450\nvoid main() { not glsl; }\n");
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("Shader::createSharedObjects: Shader #version 450\nvoid main() { not glsl; }\n failed "
                         "compilation.\n"),
            std::string::npos)
      << printed;
  // The fixed text alone is shorter than 120 bytes, so a longer capture means the compiler's info
  // log was printed as well.
  EXPECT_GT(printed.size(), 120u) << "the compiler's log is missing";
  // A failed stage leaves its handle at 0, but the program object exists anyway.
  EXPECT_EQ(shader.vertex_shader, 0u);
  EXPECT_NE(shader.getProgram(), 0u);
}

TEST_F(shader_test, move_takes_the_gl_objects_and_leaves_the_source_owning_nothing) {
  Shader source;
  source.loadVertexShader("shader/shader_bezier_from_ctpt_deg1.vert");
  source.setTexture("texture", std::make_shared<Texture_opencv>());
  GLuint program = source.getProgram();
  GLuint vertex = source.vertex_shader;
  // The move carries the program, the stage handles and the name, and zeroes them in the source.
  // Otherwise both objects would delete the same GL objects when destroyed.
  Shader moved(std::move(source));
  EXPECT_EQ(moved.getProgram(), program);
  EXPECT_EQ(moved.vertex_shader, vertex);
  EXPECT_EQ(moved.name, "shader/shader_bezier_from_ctpt_deg1.vert");
  EXPECT_TRUE(moved.textures.empty());
  EXPECT_EQ(source.getProgram(), 0u);
  EXPECT_EQ(source.vertex_shader, 0u);
  EXPECT_TRUE(source.name.empty());
  // With program 0, a uniform lookup on the moved-from shader gives -1, the value GL uses for "no
  // such uniform".
  EXPECT_EQ(source.getUniformLocation("t"), -1);
}

TEST_F(shader_test, destructor_reports_a_pending_error) {
  auto shader = std::make_unique<Shader>();
  // 1280 in the expected text below is the numeric value of GL_INVALID_ENUM.
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS + 12345);  // GL_INVALID_ENUM
  testing::internal::CaptureStderr();
  // Destruction checks glGetError and prints any pending code on stderr instead of throwing.
  shader.reset();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "SHADER_DESTRUCTOR_ERROR: error begin: 1280\n");
}

// Only the very first use of the process validates, whichever program it is.
TEST_F(shader_test, only_the_first_use_validates) {
  // validation_count counts validations done by use() across the process; it is reset here so the
  // count below starts from this test's first use().
  validation_count = 0;
  Shader* first = get_shader<gl_bezier_deg_1>();
  Shader* second = get_shader<gl_bezier_node>();
  first->use();
  second->use();
  Shader::unbind();
  GLint first_valid = 0, second_valid = 0;
  glGetProgramiv(first->getProgram(), GL_VALIDATE_STATUS, &first_valid);
  glGetProgramiv(second->getProgram(), GL_VALIDATE_STATUS, &second_valid);
  EXPECT_TRUE(first_valid);
  // GL_VALIDATE_STATUS stays false until glValidateProgram runs, so the second program shows it
  // was never validated.
  EXPECT_FALSE(second_valid);
  EXPECT_EQ(validation_count, 1);
}

TEST_F(shader_test, use_consumes_any_pending_error_but_invalid_operation) {
  Shader* shader = get_shader<gl_bezier_deg_1>();
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS + 12345);  // GL_INVALID_ENUM
  // use() consumes the pending GL_INVALID_ENUM, so the next glGetError sees none, and it still
  // makes the program current.
  shader->use();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(GLuint(current), shader->getProgram());
  Shader::unbind();
}

TEST_F(shader_test, use_ends_the_process_on_a_pending_invalid_operation) {
  // The threadsafe style re-runs the test binary in the child rather than forking alone, so the
  // child sets up its own GL context.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Shader* shader = get_shader<gl_bezier_deg_1>();
  // A pending GL_INVALID_OPERATION makes use() print the GL descriptions of that error and exit
  // with code 1. The pattern matches the first two of those lines.
  EXPECT_EXIT(
      {
        glUseProgram(0);
        glUniform1f(0, 1.0f);  // no current program: GL_INVALID_OPERATION
        shader->use();
      },
      testing::ExitedWithCode(1),
      "GL_INVALID_OPERATION is generated if a geometry shader is active[^\n]*\n"
      "GL_INVALID_OPERATION is generated if a non-zero buffer object name");
}

// One texture per location: a second texture under the same name replaces the first; a
// name the program lacks files the texture under -1, which still gets a unit.
TEST_F(shader_test, textures_are_kept_per_location_and_bound_to_units_in_order) {
  // Textures are keyed by uniform location. A second setTexture under the same name replaces the
  // first, and an unknown sampler name lands under -1.
  Shader* shader = get_shader<Image_tex>();
  auto first = std::make_shared<Texture_opencv>(cv::Mat(2, 2, CV_32FC1, cv::Scalar(0.5f)));
  auto second = std::make_shared<Texture_opencv>(cv::Mat(2, 2, CV_32FC1, cv::Scalar(0.25f)));
  auto stray = std::make_shared<Texture_opencv>(cv::Mat(2, 2, CV_32FC1, cv::Scalar(1.0f)));
  shader->setTexture("texture", first);
  shader->setTexture("texture", second);
  shader->setTexture("no_such_sampler", stray);
  ASSERT_EQ(shader->textures.size(), 2u);
  EXPECT_EQ(shader->textures.at(-1), stray);
  EXPECT_EQ(shader->textures.at(shader->getUniformLocation("texture")), second);
  // The program is made current before binding, since the sampler uniforms that bindTextures sets
  // apply to the current program.
  glUseProgram(shader->getProgram());
  shader->bindTextures();
  GLint bound = 0;
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  // Units follow ascending key order: -1 gets unit 0, and "texture", whose location is at least 0,
  // gets unit 1.
  EXPECT_EQ(GLuint(bound), stray->get_id());
  glActiveTexture(GL_TEXTURE1);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), second->get_id());
  glActiveTexture(GL_TEXTURE0);
  GLint unit = -1;
  glGetUniformiv(shader->getProgram(), shader->getUniformLocation("texture"), &unit);
  // The sampler uniform now holds unit 1, matching where its texture was bound.
  EXPECT_EQ(unit, 1);
  Shader::unbind();
  shader->clearTextures();
  EXPECT_TRUE(shader->textures.empty());
}

TEST_F(shader_test, add_texture_wraps_and_owns_an_existing_texture_name) {
  Shader shader;
  GLuint name = 0;
  glGenTextures(1, &name);
  // addTexture wraps a bare GL texture name in a texture object that takes ownership of it.
  shader.addTexture("texture", name);
  ASSERT_EQ(shader.textures.size(), 1u);
  EXPECT_EQ(shader.textures.begin()->second->get_id(), name);
  EXPECT_EQ(shader.textures.begin()->second->name, "Texture from id: " + std::to_string(name));
  shader.clearTextures();
  // Clearing drops the wrapper, which deletes the GL texture, so the name is no longer a texture.
  EXPECT_FALSE(glIsTexture(name));
}

TEST_F(shader_test, loading_both_files_links_a_program) {
  Shader shader("shader/shader_bezier_from_ctpt_deg1.vert", "shader/shader_bezier_from_ctpt_deg1.frag");
  GLint linked = 0;
  glGetProgramiv(shader.getProgram(), GL_LINK_STATUS, &linked);
  EXPECT_TRUE(linked);
  EXPECT_TRUE(Shader::isSupported());
  // color_curve is looked up in the linked program, so it must be an active uniform of the
  // fragment stage.
  EXPECT_NE(shader.getUniformLocation("color_curve"), -1);
}

// The view's start-up build: every program at once, so that later requests read no file
// (here from a folder without shader/).
TEST_F(shader_test, the_start_up_build_makes_every_program_and_later_requests_read_no_file) {
  testing::internal::CaptureStderr();
  // An empty string means every program was built; a failure would come back as the message and
  // not be thrown.
  EXPECT_EQ(build_shader_registry(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(shader_registry.size(), 5u);
  std::vector<const Shader*> built;
  // The entries' addresses are recorded to prove below that later requests return these same
  // objects. This requires registry entries not to move while the map is unchanged.
  for (const auto& entry : shader_registry) built.push_back(&entry.second);
  fs::path folder = scratch_folder("vt_gl_no_shader_folder");
  // The scratch folder has no shader/ directory, so any file read from here would fail.
  ASSERT_EQ(chdir(folder.c_str()), 0);
  const std::vector<const Shader*> requested = {get_shader<Image_tex>(), get_shader<gl_bezier_deg_1>(),
                                                get_shader<gl_bezier_deg_2>(), get_shader<gl_bezier_deg_3>(),
                                                get_shader<gl_bezier_node>()};
  // Building again from here also succeeds, so entries already present are kept and not rebuilt.
  EXPECT_EQ(build_shader_registry(), "");
  ASSERT_EQ(chdir(VELLUMTRACE_SOURCE_DIR), 0);
  fs::remove_all(folder);
  for (const Shader* shader : requested)
    EXPECT_NE(std::find(built.begin(), built.end(), shader), built.end());
  EXPECT_EQ(shader_registry.size(), 5u);
}

namespace {

// Each kind is one way a shader path can fail to be a usable shader: absent, a special file, too
// large, unreadable or text that does not compile or link.
enum class spoil { missing, fifo, folder, device, too_large, unreadable, text };

// Puts something that is no good shader in place of the file.
void spoil_file(const fs::path& file, spoil how, const std::string& text) {
  // The copied good file is removed first, so each kind replaces it instead of adding to it.
  fs::remove(file);
  switch (how) {
    case spoil::missing:
      break;
    case spoil::fifo:
      ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0);
      break;
    case spoil::folder:
      fs::create_directory(file);
      break;
    case spoil::device:
      // The link points at a character device; the expected message names the device, so the
      // loader checks the type of the file the link leads to.
      fs::create_symlink("/dev/zero", file);
      break;
    case spoil::too_large:
      // This writes 1048577 bytes, one more than the 1048576-byte limit named in the expected
      // message.
      std::ofstream(file) << std::string((1 << 20) + 1, ' ');
      break;
    case spoil::unreadable:
      std::ofstream(file) << "void main() {}\n";
      // With no permission bits the open fails with EACCES for any user except root (see the skip
      // in the test below).
      fs::permissions(file, fs::perms::none);
      break;
    case spoil::text:
      std::ofstream(file) << text;
      break;
  }
}

}  // namespace

// A program that cannot be built is named by its file with the reason: the reading
// layer's, the compiler's log or the linker's log.
TEST_F(shader_test, the_start_up_build_names_the_file_that_cannot_be_built_and_why) {
  struct failure {
    const char* file;
    spoil how;
    const char* text;     // the file's text, for spoil::text
    const char* message;  // the whole message, or its start when a log follows
    bool log_follows;
  };
  // Each case spoils one file in a fresh copy of shader/, so the message can name only that file.
  // The last case compiles but has no main, so it fails only at link time, where both files of the
  // program are named.
  const failure cases[] = {
      {"shader_tex.frag", spoil::missing, "", "Error: Unable to load shader file shader/shader_tex.frag", false},
      {"shader_bezier_from_ctpt_deg2.geom", spoil::fifo, "",
       "Error: Unable to load shader file shader/shader_bezier_from_ctpt_deg2.geom: it is a FIFO (named pipe), not "
       "a shader file",
       false},
      {"shader_bezier_from_ctpt_deg1.frag", spoil::folder, "",
       "Error: Unable to load shader file shader/shader_bezier_from_ctpt_deg1.frag: it is a folder, not a shader file",
       false},
      {"shader_bezier_node.geom", spoil::device, "",
       "Error: Unable to load shader file shader/shader_bezier_node.geom: it is a character device, not a shader file",
       false},
      {"shader_bezier_from_ctpt_deg3.frag", spoil::too_large, "",
       "Error: Unable to load shader file shader/shader_bezier_from_ctpt_deg3.frag: it holds more than 1048576 bytes",
       false},
      {"shader_tex.vert", spoil::unreadable, "",
       "Error: Unable to load shader file shader/shader_tex.vert: it cannot be opened: Permission denied", false},
      {"shader_bezier_from_ctpt_deg2.vert", spoil::text, "", "shader/shader_bezier_from_ctpt_deg2.vert does not compile: ",
       true},
      {"shader_bezier_from_ctpt_deg3.vert", spoil::text, "", "shader/shader_bezier_from_ctpt_deg3.vert does not compile: ",
       true},
      {"shader_bezier_node.frag", spoil::text, "#version 150 compatibility\nvoid main() { nonsense; }\n",
       "shader/shader_bezier_node.frag does not compile: ", true},
      {"shader_bezier_from_ctpt_deg1.vert", spoil::text, "#version 150 compatibility\nvoid not_main() {}\n",
       "shader/shader_bezier_from_ctpt_deg1.vert, shader/shader_bezier_from_ctpt_deg1.frag do not link into a "
       "program: ",
       true},
  };
  const fs::path root = scratch_folder("vt_gl_spoilt_shader");
  for (const failure& c : cases) {
    SCOPED_TRACE(c.file);
    // Root ignores permission bits and would read the file, so that case cannot fail for root.
    if (c.how == spoil::unreadable && geteuid() == 0) continue;  // root reads it all the same
    fs::remove_all(root / "shader");
    fs::copy(fs::path(VELLUMTRACE_SOURCE_DIR) / "shader", root / "shader");
    spoil_file(root / "shader" / c.file, c.how, c.text);
    // The registry is emptied so every program is built again from the spoilt copy and none is
    // served from a previous case.
    shader_registry.clear();
    ASSERT_EQ(chdir(root.c_str()), 0);
    testing::internal::CaptureStderr();
    const std::string problem = build_shader_registry();
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(chdir(VELLUMTRACE_SOURCE_DIR), 0);
    const std::string message = c.message;
    if (!c.log_follows) {
      EXPECT_EQ(problem, message);
    } else {
      // rfind at position 0 checks that the problem starts with the expected text, which is
      // followed by the compiler's or linker's log.
      EXPECT_EQ(problem.rfind(message, 0), 0u) << problem;
      ASSERT_GT(problem.size(), message.size()) << "no log";
      // The log is returned with its trailing newline removed.
      EXPECT_NE(problem.back(), '\n');
    }
    // Compile failures are also printed on stderr with the file's text, the same message the
    // Shader class prints for set sources.
    if (message.find("does not compile") != std::string::npos) {
      EXPECT_NE(printed.find("Shader::createSharedObjects: Shader " + std::string(c.text) + " failed compilation."),
                std::string::npos)
          << printed;
    }
    // Each failed build must leave no GL error pending for the next case.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  fs::remove_all(root);
}
