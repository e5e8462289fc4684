/*
 * Builds the program of every drawing class up front and turns the first failure into one message.
 * For each class, build_program gets the Shader through get_shader, which reads and compiles its
 * files on first request; a thrown read or support error becomes its text. Otherwise the stages
 * are checked in vertex, geometry, fragment order for a 0 object, then the program's link status.
 * build_shader_registry tries the classes in a fixed order and stops at the first message.
 */
#include "gl/shader_registry.h"

#include <stdexcept>

#include "gl/gl_bezier.h"
#include "gl/image_tex.h"

// Keyed by the drawing class's type; std::map keeps each Shader at a fixed address, which lets
// get_shader hand out pointers.
std::map<std::type_index, Shader> shader_registry;

namespace {

// What failed, then the compiler's or linker's log without the line ends that close it.
std::string with_log(const std::string& what, std::string log) {
  while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
  // A log "error: x\n" gives "what: error: x"; a log of only spaces and line ends gives what
  // alone.
  return log.empty() ? what : what + ": " + log;
}

template <class T>
std::string files_of_program() {
  using files = shader_files<T>;
  std::string named = std::string(files::vertex) + ", ";
  if (files::geometry != nullptr) named += std::string(files::geometry) + ", ";
  return named + files::fragment;
}

// The first stage of T's program that did not compile, with the compiler's log.
template <class T>
std::string stage_problem(const Shader& shader) {
  using files = shader_files<T>;
  // The geometry entry has a null path for classes without that stage and is skipped. The log
  // reported is compile_log, the first failure's log whichever stage failed.
  const std::pair<GLuint, const char*> stages[] = {
      {shader.vertex_shader, files::vertex}, {shader.geometry_shader, files::geometry},
      {shader.fragment_shader, files::fragment}};
  for (const auto& [object, path] : stages)
    if (path != nullptr && object == 0) return with_log(std::string(path) + " does not compile", shader.compile_log);
  return "";
}

template <class T>
std::string link_problem(Shader& shader) {
  GLint linked = 0;
  glGetProgramiv(shader.getProgram(), GL_LINK_STATUS, &linked);
  if (linked) return "";
  return with_log(files_of_program<T>() + " do not link into a program", Shader::getLog(shader.getProgram()));
}

template <class T>
std::string build_program() {
  Shader* shader = nullptr;
  // Both the file read and the support check throw std::runtime_error, the only type caught here.
  try {
    shader = get_shader<T>();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  if (std::string problem = stage_problem<T>(*shader); !problem.empty()) return problem;
  return link_problem<T>(*shader);
}

}  // namespace

std::string build_shader_registry() {
  for (std::string (*build)() : {build_program<Image_tex>, build_program<gl_bezier_deg_1>,
                                 build_program<gl_bezier_deg_2>, build_program<gl_bezier_deg_3>,
                                 build_program<gl_bezier_node>})
    if (std::string problem = build(); !problem.empty()) return problem;
  return "";
}
