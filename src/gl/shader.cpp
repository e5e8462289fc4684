/*
 * Implements Shader: one program object created at construction, stage shaders compiled from files
 * or strings and attached to it, and use(), which makes the program current with its textures and
 * vertex array. Loading runs loadFile, then set*Shader, then createSharedObjects, then link, so
 * the program is relinked after every stage: with vertex and fragment files it is linked once with
 * the vertex stage alone, whose log is printed if that link fails. Textures are kept by uniform
 * location and get units in ascending location order on each use. Only a file that cannot be read
 * and missing shader support throw; other failures are printed, and a GL_INVALID_OPERATION pending
 * at use ends the process.
 */
#include "gl/shader.h"

#include "gl/texture.h"
#include "gl/vao.h"
#include "gl/vbo.h"
#include "io/input_file.h"

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

int validation_count = 0;

// Printed whatever the actual cause; the lines list two conditions under which GL reports the
// error, not a diagnosis of this one.
void print_gl_invalid_operation_lines() {
  std::cerr << "GL_INVALID_OPERATION is generated if a geometry shader is active and mode is "
               "incompatible with the input primitive type of the geometry shader in the "
               "currently installed program object."
            << std::endl;
  std::cerr << "GL_INVALID_OPERATION is generated if a non-zero buffer object name is bound to "
               "an enabled array or the element array and the buffer object's data store is "
               "currently mapped."
            << std::endl;
}

namespace {

// Detaching before deleting lets the shader object be freed now rather than kept alive by its
// attachment; a 0 stage is skipped, and zeroing the handle makes a second call do nothing.
void delete_stage(GLuint program, GLuint& stage) {
  if (stage == 0) return;
  glDetachShader(program, stage);
  glDeleteShader(stage);
  stage = 0;
}

}  // namespace

Shader::Shader() { init(); }

Shader::Shader(const std::string& vertex_path, const std::string& fragment_path) {
  init();
  loadFiles(vertex_path, fragment_path);
}

// Zeroing the source's names below makes its destructor skip every delete, so only this object
// frees the GL objects.
Shader::Shader(Shader&& other)
    : current_vao(other.current_vao),
      name(other.name),
      vertex_shader(other.vertex_shader),
      fragment_shader(other.fragment_shader),
      geometry_shader(other.geometry_shader),
      program(other.program),
      compile_log(other.compile_log) {
  other.current_vao = nullptr;
  other.name.clear();
  other.compile_log.clear();
  other.vertex_shader = 0;
  other.fragment_shader = 0;
  other.geometry_shader = 0;
  other.program = 0;
}

// Stages are deleted before the program, each detached first; errors are read before and after, so
// one left by earlier drawing shows apart from one the deletes raise.
Shader::~Shader() {
  if (GLenum error = glGetError(); error != GL_NO_ERROR)
    std::cerr << "SHADER_DESTRUCTOR_ERROR: error begin: " << error << std::endl;
  delete_stage(program, vertex_shader);
  delete_stage(program, fragment_shader);
  delete_stage(program, geometry_shader);
  if (program != 0) {
    glDeleteProgram(program);
    program = 0;
  }
  if (GLenum error = glGetError(); error != GL_NO_ERROR)
    std::cerr << "SHADER_DESTRUCTOR_ERROR: error end: " << error << std::endl;
}

// The names are zeroed before the support check, so a Shader whose check throws holds no GL
// object.
void Shader::init() {
  vertex_shader = 0;
  fragment_shader = 0;
  geometry_shader = 0;
  program = 0;
  if (!isSupported())
    throw std::runtime_error("Error: GL Shaders not supported or Glew not initialized properly!");
  program = glCreateProgram();
}

// Reads GLEW's extension flags, so glewInit must already have run with a GL context current.
bool Shader::isSupported() { return GLEW_ARB_vertex_shader && GLEW_ARB_fragment_shader; }

std::string Shader::loadFile(const std::string& path) {
  // Read as input_file reads: a FIFO or device in the shader's place would hold the first
  // frame for ever.
  std::vector<unsigned char> bytes;
  std::string why;
  // The read is capped at 1 << 20 bytes; a missing file gets no reason appended, any other failure
  // gets why after a colon.
  if (!read_whole_file(path, "a shader file", 1 << 20, bytes, why))
    throw std::runtime_error("Error: Unable to load shader file " + path + (why == no_such_file ? "" : ": " + why));
  // Only the first file loaded names the Shader; later stages' paths never replace it.
  if (name.empty()) name = path;
  return std::string(bytes.begin(), bytes.end());
}

// On success the stage is attached and its name returned. On failure the whole source and the log
// are printed, the log is kept in compile_log only if none was kept before, and the object is
// deleted, so the stage member holds 0, which the registry reads as a stage that did not compile.
GLuint Shader::createSharedObjects(std::string source, GLenum type) {
  GLuint object = glCreateShader(type);
  if (object == 0) std::cerr << "Shader::createSharedObjects: Failed creating shader object";
  const char* text = source.c_str();
  glShaderSource(object, 1, &text, nullptr);
  glCompileShader(object);
  GLint status = 0;
  glGetShaderiv(object, GL_COMPILE_STATUS, &status);
  if (status) {
    glAttachShader(program, object);
    return object;
  }
  std::cerr << "Shader::createSharedObjects: Shader " + source + " failed compilation." << std::endl;
  if (compile_log.empty()) compile_log = getLog(object);
  printLog(object);
  glDeleteShader(object);
  return 0;
}

// Each setter links straight after compiling, so the program is relinked with whatever stages are
// attached so far.
void Shader::setVertexShader(const std::string& source) {
  vertex_shader = createSharedObjects(source, GL_VERTEX_SHADER);
  link();
}

void Shader::setFragmentShader(const std::string& source) {
  fragment_shader = createSharedObjects(source, GL_FRAGMENT_SHADER);
  link();
}

void Shader::setGeometryShader(const std::string& source) {
  geometry_shader = createSharedObjects(source, GL_GEOMETRY_SHADER);
  link();
}

void Shader::loadVertexShader(const std::string& path) { setVertexShader(loadFile(path)); }
void Shader::loadFragmentShader(const std::string& path) { setFragmentShader(loadFile(path)); }
void Shader::loadGeometryShader(const std::string& path) { setGeometryShader(loadFile(path)); }

// Both files are read before anything compiles, so an unreadable fragment file throws with no
// stage compiled.
void Shader::loadFiles(const std::string& vertex_path, const std::string& fragment_path) {
  std::string vertex_source = loadFile(vertex_path);
  std::string fragment_source = loadFile(fragment_path);
  setSources(vertex_source, fragment_source);
}

void Shader::setSources(const std::string& vertex_source, const std::string& fragment_source) {
  setVertexShader(vertex_source);
  setFragmentShader(fragment_source);
}

// The status is only printed here; a caller that must know queries GL_LINK_STATUS itself, as
// link_problem does.
void Shader::link() {
  glLinkProgram(program);
  GLint status = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  if (!status) printLog(program);
}

void Shader::printLog(GLuint object) {
  if (!glIsShader(object) && !glIsProgram(object)) {
    std::cerr << "Shader::printLog: Not a shader or a program" << std::endl;
    return;
  }
  std::cerr << getLog(object) << std::endl;
}

// The buffer is one char longer than the reported length and zero-filled, so the text ends even
// when length is 0, which yields an empty string.
std::string Shader::getLog(GLuint object) {
  GLint length = 0;
  std::vector<char> log;
  if (glIsShader(object)) {
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    log.assign(static_cast<size_t>(length) + 1, '\0');
    glGetShaderInfoLog(object, length, nullptr, log.data());
  } else if (glIsProgram(object)) {
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    log.assign(static_cast<size_t>(length) + 1, '\0');
    glGetProgramInfoLog(object, length, nullptr, log.data());
  } else {
    return "";
  }
  return log.data();
}

// Location -1 makes the glUniform calls that follow do nothing, as GL ignores that location.
GLint Shader::getUniformLocation(const std::string& uniform_name) {
  if (program == 0) return -1;
  return glGetUniformLocation(program, uniform_name.c_str());
}

// A second texture for the same location replaces the first; names without a location all share
// key -1.
void Shader::setTexture(const std::string& uniform_name, std::shared_ptr<base_texture> texture) {
  textures[getUniformLocation(uniform_name)] = std::move(texture);
}

void Shader::addTexture(const std::string& uniform_name, GLuint texture_name) {
  setTexture(uniform_name, std::make_shared<Texture_opencv>(texture_name));
}

void Shader::clearTextures() { textures.clear(); }

// Units follow map order: with locations 3 and 1, the texture at 1 gets unit 0 and the one at 3
// unit 1. Unit 0 is left active at the end.
void Shader::bindTextures() {
  GLint unit = 0;
  for (auto& [location, texture] : textures) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(texture->target, texture->get_id());
    glUniform1i(location, unit);
    ++unit;
  }
  glActiveTexture(GL_TEXTURE0);
}

void Shader::use() {
  // Validation runs once per process, on whichever program is used first.
  if (validation_count == 0) {
    glValidateProgram(program);
    validation_count = 1;
  }
  // The error read here is the one the previous draw left behind.
  if (glGetError() == GL_INVALID_OPERATION) {
    print_gl_invalid_operation_lines();
    std::exit(1);
  }
  glUseProgram(program);
  bindTextures();
  // Without a current vertex array only program and textures are bound. A nonzero vertex array id
  // is bound as such; with id 0 only its vertex buffer is bound.
  if (current_vao == nullptr) return;
  if (current_vao->indices != nullptr)
    glBindBuffer(current_vao->indices->target, current_vao->indices->id);
  if (current_vao->id != 0)
    glBindVertexArray(current_vao->id);
  else if (current_vao->vertices != nullptr)
    glBindBuffer(current_vao->vertices->target, current_vao->vertices->id);
}

void Shader::unbind() {
  glBindVertexArray(0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glUseProgram(0);
}

GLuint Shader::getProgram() { return program; }

void Shader::setUniform(const char* uniform_name, const float& value) {
  glUniform1f(getUniformLocation(uniform_name), value);
}

void Shader::setUniform(const char* uniform_name, const glm::vec2& value) {
  glUniform2f(getUniformLocation(uniform_name), value.x, value.y);
}

void Shader::setUniform(const char* uniform_name, const glm::vec3& value) {
  glUniform3f(getUniformLocation(uniform_name), value.x, value.y, value.z);
}

void Shader::setUniform(const char* uniform_name, const glm::mat4& value) {
  glUniformMatrix4fv(getUniformLocation(uniform_name), 1, GL_FALSE, &value[0][0]);
}
