#include "app/reopened_drawing.h"

#include "app/drawing_file.h"
#include "app/worker_steps.h"
#include "pipeline/view_settings.h"

namespace {

std::string read_file_records(const std::string& path, reopened_drawing& opened) {
  const drawing_file_refusal refused =
      read_drawing_file(path, opened.network, opened.worker, opened.image_path, opened.stem);
  if (refused.why.empty()) return {};
  if (!refused.opened) return "Cannot open the graph file " + path + ": " + refused.why + ".";
  return "Cannot read the graph file " + path + " (" + refused.why + ").";
}

// The layers' windows and the region picture are cut from the sketch the drawing was
// made on: a sketch that cannot be read, or has changed, opens nothing.
std::string reload_sketch(const std::string& path, reopened_drawing& opened) {
  std::string why;
  const data_thread& w = opened.worker;
  switch (reload_saved_sketch(opened.image_path, w.rows, w.cols, w.layers, opened.input_image, why)) {
    case saved_sketch::same: return {};
    case saved_sketch::changed:
      return "The sketch " + opened.image_path + " of the graph file " + path +
             " has changed since the drawing was saved: " + why + ".";
    case saved_sketch::missing:
    case saved_sketch::unreadable: break;
  }
  return "Cannot read the image " + opened.image_path + " of the graph file " + path + ": " + why + ".";
}

// The file holds no region picture: a drawing saved before its regions were shown
// resumes painting on a blank one, held in the bytes it shows.
void make_region_picture(reopened_drawing& opened) {
  if (opened.worker.step <= step_nodes)
    opened.region_image = cv::Mat(opened.input_image.size(), CV_8UC3, cv::Scalar(0, 0, 0));
  else
    opened.region_image = cv::Mat(0, 0, CV_32FC3);
}

void refit_at_junctions(curve_network& network) {
  const without_view_constraints none;
  for (layer_graph& lg : network) lg.fit_joined_curves();
}

}  // namespace

reopen_outcome reopen_drawing(const std::string& path, reopened_drawing& opened) {
  reopen_outcome outcome;
  outcome.refusal = read_file_records(path, opened);
  if (!outcome.refusal.empty()) return outcome;
  outcome.read = true;
  outcome.refusal = reload_sketch(path, opened);
  if (!outcome.refusal.empty()) return outcome;
  make_region_picture(opened);
  refit_at_junctions(opened.network);
  return outcome;
}
