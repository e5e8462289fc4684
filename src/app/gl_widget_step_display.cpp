// What the view shows of each stage of a drawing: the sketch, the regions once the node
// step has run, the initial curves once the network is linked, the refined curves from
// the optimiser's set-up on, each bound to its Display slider.
#include "app/gl_widget.h"

#include "app/q_slider_change_alpha.h"
#include "app/worker_steps.h"

namespace {

// Display sliders in the order the main window appends them.
enum display_slider { input_slider = 0, region_slider = 1, initial_slider = 2, output_slider = 3 };

const glm::vec3 red(1, 0, 0);
const glm::vec3 blue(0, 0, 1);

}  // namespace

void gl_widget::show_input_image() {
  // The view's keys work on the new drawing at once, whichever control had the focus. The
  // window may not be active yet (the file dialog has just closed): it gives the view
  // the focus once it is.
  setFocus(Qt::OtherFocusReason);
  resizeGL(width(), height());
  if (gl_ready_) {
    makeCurrent();
    Image_tex* image = make_image_tex(input_image, "input_image", 0.9f);
    if (alpha_sliders.size() > input_slider) alpha_sliders[input_slider]->set_target(&image->alpha);
  }
  updateGL();
}

void gl_widget::show_initial_curves() {
  if (!gl_ready_) return;
  makeCurrent();
  const std::array<float*, 4> alphas = build_curve_drawables(&vbo_initial, "bezier_ctp_ini", 0.8f, red);
  if (alpha_sliders.size() > initial_slider) alpha_sliders[initial_slider]->set_targets(alphas);
}

// Whichever refresh makes the set first (a drawing reopened past its first slice makes
// it at a later one), it is drawn blue over the initial curves and follows Output.
void gl_widget::show_refined_curves() {
  if (!gl_ready_) return;
  makeCurrent();
  const std::array<float*, 4> alphas = build_curve_drawables(&vbo_result, "bezier_ctp_rec", 0.78f, blue);
  if (alpha_sliders.size() > output_slider) alpha_sliders[output_slider]->set_targets(alphas);
}

void gl_widget::refresh_step_display(int finished_step) {
  if (gl_ready_) makeCurrent();
  switch (finished_step) {
    case step_nodes:
      if (gl_ready_) {
        Image_tex* regions = make_image_tex_colour(region_image, "img_region_color_border", 0.84f);
        if (alpha_sliders.size() > region_slider) alpha_sliders[region_slider]->set_target(&regions->alpha);
        // The texture is what is shown from now on; the later steps' painting into the
        // picture (the nodes of step 6) is never shown, and the picture holds 12 bytes a
        // pixel of the doubled sketch through the network's build.
        region_image.release();
      }
      break;
    case step_network_link:
      for (layer_graph& lg : network) lg.fit_joined_curves();
      show_initial_curves();
      rebuild_pick_index();
      break;
    default:
      if (finished_step >= step_optimiser_set_up) show_refined_curves();
      break;
  }
}

void gl_widget::rebuild_pick_index() { pick_index = build_pick_index(network); }
