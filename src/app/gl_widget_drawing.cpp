// GL set-up, frames, the named drawables and the copy of zoom and pan into them.
#include "app/gl_widget.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include <QCoreApplication>

#include <glm/gtc/matrix_transform.hpp>

#include "app/curve_vertex_arrays.h"
#include "gl/shader_registry.h"
#include "gl/texture.h"
#include "gl/vao.h"

namespace {

// Zoom and pan into the drawable; registered once in the draw list and the view transforms.
template <class T>
T* place_and_register(gl_widget& view, T* drawable) {
  // The scale and translation are overwritten on every call, so a drawable that is reused after a
  // zoom or pan starts from the view's current values, not the ones it had when it was created.
  drawable->s = view.zoom;
  drawable->t = glm::vec2(view.pan_x, view.pan_y);
  repere_2d* frame = drawable;
  // Only view_transforms is searched, and a frame and its drawable are appended to the two lists
  // together, so a drawable refreshed under the same name is neither drawn twice nor moved twice
  // by apply_view_to_drawables.
  if (std::find(view.view_transforms.begin(), view.view_transforms.end(), frame) == view.view_transforms.end()) {
    view.view_transforms.push_back(frame);
    view.draw_list.push_back(drawable);
  }
  return drawable;
}

// A curve drawable under `name`, drawing "ct_pt" from the buffer's array of that name.
template <class T>
T* make_curve_drawable(gl_widget& view, const std::string& name, VBO* buffer, float depth,
                       const glm::vec3& colour, int count) {
  // Drawables are looked up by name in scene, so a later call with the same name reuses the first
  // object; the static_cast below relies on each name always being created with one drawable type.
  auto found = view.scene.find(name);
  T* drawable;
  if (found == view.scene.end()) {
    Shader* shader = get_shader<T>();
    drawable = new T;
    // The shader's ct_pt attribute is bound to the buffer array called `name`, so the buffer must
    // already hold an array of exactly that name when the drawable is first made.
    drawable->vao = new VAO(shader, buffer, {{"ct_pt", name}});
    drawable->shader = shader;
    drawable->count = count;
    drawable->line_width = 5.0f;
    drawable->colour = colour;
    drawable->alpha = 1.0f;
    drawable->depth = depth;
    view.scene.emplace(name, drawable);
  } else {
    drawable = static_cast<T*>(found->second);
    drawable->vao->link_ini();  // the buffer was refilled
    // Only the count follows the refilled arrays: colour, depth, line width and alpha given on a
    // later call are ignored, so a refresh keeps whatever alpha a slider has set.
    drawable->count = count;
  }
  return place_and_register(view, drawable);
}

// The image drawable under `name`; Image_tex takes a grey or a colour image.
template <class Picture>
Image_tex* make_image_drawable(gl_widget& view, const Picture& image, const std::string& name, float depth,
                               void (Texture_opencv::*update)(const cv::Mat&)) {
  auto found = view.scene.find(name);
  Image_tex* drawable;
  if (found == view.scene.end()) {
    Shader* shader = get_shader<Image_tex>();
    // Every image drawable draws from the one quad in vbo_images, which initializeGL uploads, so
    // this must run after GL initialisation.
    VAO* vao = new VAO(shader, &view.vbo_images, {{"vertex", "vertex_images"}, {"tex", "tex_coord"}});
    drawable = new Image_tex(vao, image, depth);
    // Defined until a Display slider writes its own value.
    drawable->alpha = 1.0f;
    view.scene.emplace(name, drawable);
  } else {
    // The existing texture is refilled in place through the member pointer (update_gray or
    // update_color), so one helper serves both image kinds; depth is ignored on this path.
    drawable = static_cast<Image_tex*>(found->second);
    (static_cast<Texture_opencv*>(drawable->image.get())->*update)(image);
  }
  return place_and_register(view, drawable);
}

// The cubic that draws a stored curve of degree 0 to 3 (its four control points).
std::array<glm::dvec2, 4> as_cubic(const pick_control_points& p) {
  // The stored points are raised to the cubic of the same curve: a line's inner points sit at its
  // thirds, and a quadratic with middle point q gets P0 + 2/3(q − P0) and P2 + 2/3(q − P2). For
  // example (0,0),(3,3),(6,0) gives (0,0),(2,2),(4,2),(6,0).
  switch (p.size()) {
    case 0:
      // No points gives four zero points, a curve collapsed at the origin.
      return {};
    case 1:
      return {p[0], p[0], p[0], p[0]};
    case 2:
      return {p[0], p[0] + (p[1] - p[0]) / 3.0, p[0] + (p[1] - p[0]) * (2.0 / 3.0), p[1]};
    case 3:
      return {p[0], p[0] + (p[1] - p[0]) * (2.0 / 3.0), p[2] + (p[1] - p[2]) * (2.0 / 3.0), p[2]};
    default:
      // Four or more points: only the first four are used.
      return {p[0], p[1], p[2], p[3]};
  }
}

// Shader paths are relative to the working folder.
std::string how_to_start() {
  std::error_code error;
  // The error_code overload does not throw when the working folder cannot be read; the path is
  // then empty and the message leaves the folder out.
  const std::string here = std::filesystem::current_path(error).string();
  return "vellumtrace reads config/ and shader/ in the folder it is started in" +
         (here.empty() ? std::string() : " (here " + here + ")") +
         ": start it from the repository root, or with scripts/gui.";
}

}  // namespace

// ---- GL overrides ------------------------------------------------------------------

void gl_widget::initializeGL() {
  // The sizes are recorded before glewInit, so they hold even when GL fails; the framebuffer below
  // is allocated at this first size, and resizeGL resizes it later.
  image_view_width = static_cast<float>(width());
  image_view_height = static_cast<float>(height());
  widget_width = static_cast<float>(width());
  widget_height = static_cast<float>(height());

  if (glewInit() != GLEW_OK) {
    // Without the entry points nothing can be drawn: the view stays blank.
    std::cout << "glewInit failed, aborting." << std::endl;
    return;
  }
  // Set only after glewInit succeeds; resizeGL, paintGL and the selection drawables return early
  // while it is false.
  gl_ready_ = true;
  build_shader_programs();

  glClearColor(1, 1, 1, 0);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);

  // The scene is drawn off screen into this framebuffer, with a colour texture and a 24-bit depth
  // renderbuffer, and paintGL blits the result to the widget.
  glGenFramebuffers(1, &fbo.id);
  fbo.add_texture("color", std::make_shared<Texture_opencv>(glm::vec2(image_view_width, image_view_height)),
                  GL_COLOR_ATTACHMENT0);
  GLuint depth_id = 0;
  glGenRenderbuffers(1, &depth_id);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_id);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, static_cast<int>(image_view_width),
                        static_cast<int>(image_view_height));
  fbo.add_render_buffer("depth", std::make_shared<RenderBuffer>(depth_id, GL_DEPTH_COMPONENT24, image_view_width,
                                                                image_view_height, GL_DEPTH_ATTACHMENT));
  fbo.draw_buffers = {GL_COLOR_ATTACHMENT0};

  glUseProgram(0);
  glBindVertexArray(0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);

  vbo_images.clear();
  // A quad covering the whole of normalised device coordinates, with texture coordinate (0,0) at
  // the bottom-left corner (-1,-1); every image drawable shares it.
  vbo_images.add_array("vertex_images", std::vector<glm::vec3>{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
  vbo_images.add_array("tex_coord", std::vector<glm::vec2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  vbo_images.upload();

  // Scheduled: a repaint from inside the initialisation would initialise again.
  QGLWidget::update();
}

void gl_widget::build_shader_programs() {
  // An empty text means every shader built; otherwise the text names the problem.
  const std::string problem = build_shader_registry();
  if (problem.empty()) return;
  // From the event loop: a message box inside the initialisation would let a resize
  // initialise again.
  QMetaObject::invokeMethod(this, [this, problem] { refuse_to_start(problem); }, Qt::QueuedConnection);
}

// The box is modal, so nothing can be opened before the event loop ends.
void gl_widget::refuse_to_start(const std::string& problem) {
  show_problem("The window cannot draw: " + problem + "\n" + how_to_start());
  // The application leaves with shaders_failed_status once the box is closed, so the exit status
  // tells this failure apart from a normal exit.
  QCoreApplication::exit(shaders_failed_status);
}

void gl_widget::resizeGL(int w, int h) {
  if (input_image.empty() || input_image.rows == 0) {
    // No image yet: the whole widget, not the 0 / 0 aspect of an empty one.
    viewport[0] = 0;
    viewport[1] = 0;
    viewport[2] = static_cast<float>(w);
    viewport[3] = static_cast<float>(h);
  } else {
    // The viewport keeps the image's aspect a = cols / rows and always covers the whole widget,
    // centred, cutting the overflowing side equally at both ends. For a 200×100 image in a 300×300
    // widget, a = 2 and e = 600 > 300, so the viewport is x −150, y 0, 600 by 300.
    const float a = static_cast<float>(static_cast<double>(input_image.cols) / input_image.rows);
    const float e = h * a;
    if (e > w) {
      viewport[0] = (w - e) / 2;
      viewport[1] = 0;
      viewport[2] = e;
      viewport[3] = static_cast<float>(h);
    } else {
      viewport[0] = 0;
      viewport[1] = (h - w / a) / 2;
      viewport[2] = static_cast<float>(w);
      viewport[3] = w / a;
    }
  }
  // view_scale is the widget size over the drawn image size and never exceeds 1, since the
  // viewport covers the widget; in the example above view_scale_x = 300 / 600 = 0.5 and
  // view_scale_y = 1.
  image_view_width = viewport[2];
  image_view_height = viewport[3];
  view_scale_x = w / image_view_width;
  view_scale_y = h / image_view_height;
  widget_width = static_cast<float>(w);
  widget_height = static_cast<float>(h);
  // The sizes above are recorded even without GL; only the GL viewport and the framebuffer wait
  // for gl_ready_.
  if (!gl_ready_) return;
  makeCurrent();
  glViewport(static_cast<int>(viewport[0]), static_cast<int>(viewport[1]), static_cast<int>(viewport[2]),
             static_cast<int>(viewport[3]));
  // The framebuffer follows the widget size, not the viewport, because paintGL blits a
  // widget-sized area out of it.
  fbo.resize(static_cast<unsigned>(w), static_cast<unsigned>(h));
}

void gl_widget::paintGL() {
  if (!gl_ready_) return;
  // The colour texture is attached again on each frame: here under the draw target for rendering,
  // and below under the read target for the blit.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo.id);
  glDrawBuffers(static_cast<GLsizei>(fbo.draw_buffers.size()), fbo.draw_buffers.data());
  fbo.target = GL_DRAW_FRAMEBUFFER;
  fbo.attach_texture("color");
  fbo.attach_render_buffer("depth");
  // An incomplete framebuffer is only reported; drawing goes on.
  if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    std::cerr << "There is a problem with the FBO" << std::endl;

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glm::mat4 identity(1.0f);
  draw_scene(identity);

  // Both targets are unbound before the framebuffer is bound for reading alone, so the blit writes
  // into the default framebuffer, the widget.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.id);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  fbo.target = GL_READ_FRAMEBUFFER;
  fbo.attach_texture("color");

  const int w = static_cast<int>(widget_width);
  const int h = static_cast<int>(widget_height);
  // Source and destination rectangles are equal, so the copy is one to one and the filter changes
  // nothing.
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void gl_widget::draw_scene(glm::mat4& m) {
  // A widget not yet sized has no aspect; the view's drawables ignore the matrix anyway.
  const float aspect = widget_height > 0 ? widget_width / widget_height : 1.0f;
  // glm::perspective takes the field of view in radians, so 0.5235988 is 30 degrees; near 0.1, far
  // 1000.
  const glm::mat4 projection = glm::perspective(0.5235988f, aspect, 0.1f, 1000.0f);
  // The model matrix is applied first, then m, then the projection; paintGL passes the identity,
  // so the drawables receive projection · model.
  const glm::mat4 matrix = projection * (m * model);
  // Drawables are drawn in the order they were first registered by place_and_register.
  for (object* drawable : draw_list) drawable->draw(matrix);
}

// ---- factories ---------------------------------------------------------------------

gl_bezier_deg_1* gl_widget::make_bezier_deg_1(const std::string& name, VBO* buffer, float depth,
                                              const glm::vec3& colour, int count) {
  return make_curve_drawable<gl_bezier_deg_1>(*this, name, buffer, depth, colour, count);
}

gl_bezier_deg_2* gl_widget::make_bezier_deg_2(const std::string& name, VBO* buffer, float depth,
                                              const glm::vec3& colour, int count) {
  return make_curve_drawable<gl_bezier_deg_2>(*this, name, buffer, depth, colour, count);
}

gl_bezier_deg_3* gl_widget::make_bezier_deg_3(const std::string& name, VBO* buffer, float depth,
                                              const glm::vec3& colour, int count) {
  return make_curve_drawable<gl_bezier_deg_3>(*this, name, buffer, depth, colour, count);
}

gl_bezier_node* gl_widget::make_bezier_node(const std::string& name, VBO* buffer, float depth,
                                            const glm::vec3& colour, int count, float ratio) {
  // The ratio is set after the lookup, so a reused node drawable receives the new ratio just as a
  // new one does.
  gl_bezier_node* nodes = make_curve_drawable<gl_bezier_node>(*this, name, buffer, depth, colour, count);
  nodes->ratio = ratio;
  return nodes;
}

Image_tex* gl_widget::make_image_tex(const cv::Mat& image, const std::string& name, float depth) {
  // update_gray is used only when the drawable already exists; on first creation the Image_tex
  // constructor takes the image directly.
  return make_image_drawable(*this, image, name, depth, &Texture_opencv::update_gray);
}

Image_tex* gl_widget::make_image_tex_colour(const cv::Mat& image, const std::string& name, float depth) {
  // A byte picture is uploaded as it is: a float copy of it would be 12 bytes a pixel.
  if (image.type() == CV_8UC3)
    return make_image_drawable(*this, cv::Mat_<cv::Vec3b>(image), name, depth, &Texture_opencv::update_color);
  return make_image_drawable(*this, cv::Mat_<cv::Vec3f>(image), name, depth, &Texture_opencv::update_color);
}

std::array<float*, 4> gl_widget::add_curve_drawables(const std::string& name, VBO* buffer, float depth,
                                                     const glm::vec3& colour, int nb_cubic, int nb_quadratic,
                                                     int nb_straight, int nb_node) {
  // The suffixes _1, _2, _3 and _node are the array names build_curve_drawables gives the buffer,
  // so each drawable's VAO finds its own array.
  gl_bezier_deg_1* straight = make_bezier_deg_1(name + "_1", buffer, depth, colour, nb_straight);
  gl_bezier_deg_2* quadratic = make_bezier_deg_2(name + "_2", buffer, depth, colour, nb_quadratic);
  gl_bezier_deg_3* cubic = make_bezier_deg_3(name + "_3", buffer, depth, colour, nb_cubic);
  // Nodes sit at a depth 0.01 below the curves, in a colour lightened by 0.5 per channel (red
  // becomes (1, 0.5, 0.5)); their ratio is the drawn image's width over its height.
  gl_bezier_node* nodes = make_bezier_node(name + "_node", buffer, depth - 0.01f, colour + glm::vec3(0.5f),
                                           nb_node, image_view_width / image_view_height);
  // The alphas come back in the order straight, quadratic, cubic, node, so that a slider can set
  // all four together; the pointers refer to fields of the drawables held in scene.
  return {&straight->alpha, &quadratic->alpha, &cubic->alpha, &nodes->alpha};
}

std::array<float*, 4> gl_widget::build_curve_drawables(VBO* buffer, const std::string& name, float depth,
                                                       const glm::vec3& colour) {
  const curve_vertex_arrays arrays = make_curve_vertex_arrays(
      network, static_cast<float>(input_image.cols), static_cast<float>(input_image.rows));
  // The buffer is emptied and refilled before the drawables are looked up, so reused drawables
  // relink to the new arrays through link_ini.
  buffer->clear();
  buffer->add_array(name + "_3", arrays.cubic);
  buffer->add_array(name + "_2", arrays.quadratic);
  buffer->add_array(name + "_1", arrays.straight);
  buffer->add_array(name + "_node", arrays.nodes);
  buffer->upload();
  return add_curve_drawables(name, buffer, depth, colour, static_cast<int>(arrays.cubic.size()),
                             static_cast<int>(arrays.quadratic.size()), static_cast<int>(arrays.straight.size()),
                             static_cast<int>(arrays.nodes.size()));
}

gl_bezier_deg_3* gl_widget::update_selected_drawable(VBO* buffer) {
  // Without GL entry points (GLEW failed) nothing is drawn, the selection itself stands.
  if (!gl_ready_) return nullptr;
  const float w = static_cast<float>(input_image.cols);
  const float h = static_cast<float>(input_image.rows);
  std::vector<glm::vec4> cubics;
  cubics.reserve(2 * selection.size());
  for (const auto& picked : selection) {
    auto layer = pick_index.find(picked.first);
    // A selected key missing from pick_index throws std::out_of_range with the text map::at would
    // give, instead of being skipped.
    if (layer == pick_index.end()) throw std::out_of_range("invalid map<K, T> key");
    auto entry = layer->second.find(picked.second);
    if (entry == layer->second.end()) throw std::out_of_range("invalid map<K, T> key");
    // Straight and quadratic curves (from a .graph file) are drawn as the same cubic.
    const std::array<glm::dvec2, 4> p = as_cubic(entry->second);
    // Points are divided by the image's width and height, so a point on a 200×100 image at (100,
    // 50) becomes (0.5, 0.5); each cubic takes two vec4 entries, holding P0 and P1, then P2 and
    // P3.
    const auto u = [w](double x) { return static_cast<float>(x / w); };
    const auto v = [h](double y) { return static_cast<float>(y / h); };
    cubics.emplace_back(u(p[0].x), v(p[0].y), u(p[1].x), v(p[1].y));
    cubics.emplace_back(u(p[2].x), v(p[2].y), u(p[3].x), v(p[3].y));
  }
  buffer->clear();
  buffer->add_array("bezier_selected", cubics);
  buffer->upload();
  return make_selected_drawable("bezier_selected", buffer);
}

gl_bezier_deg_3* gl_widget::make_selected_drawable(const std::string& name, VBO* buffer) {
  if (!gl_ready_) return nullptr;
  gl_bezier_deg_3* selected = make_curve_drawable<gl_bezier_deg_3>(
      *this, name, buffer, 0.0f, glm::vec3(0, 1, 0), 2 * static_cast<int>(selection.size()));
  // updateGL repaints at once, so the new selection shows without waiting for another event.
  updateGL();
  return selected;
}

void gl_widget::apply_view_to_drawables() {
  for (repere_2d* frame : view_transforms) {
    // Frames registered later receive zoom and pan in place_and_register, so together the two keep
    // every registered drawable at the view's current zoom and pan.
    frame->s = zoom;
    frame->t = glm::vec2(pan_x, pan_y);
  }
}
