#include "app/view_config.h"

#include <sstream>

#include "graph/config_values.h"
#include "pipeline/view_settings.h"

namespace {

// Formatted extraction writes 0 on a failed parse; keep the old value instead.
template <class T>
void read_value(std::istream& in, T& target) {
  T value{};
  if (in >> value) target = value;
}

}  // namespace

region_params read_view_config(view_settings& settings, std::string* region_refusals) {
  const region_params params = read_region_params(region_config_path, region_refusals);

  std::istringstream in;
  if (open_config_file("config/min_nb_pixel_in_layer.conf", in)) read_value(in, settings.min_nb_pixel_in_layer);

  // The file says "merge"; the setting says "separate". Without the file all ink is
  // one layer.
  bool merge_all = true;
  if (open_config_file("config/merge_all_layer.conf", in)) read_value(in, merge_all);
  settings.separate_layers = !merge_all;

  settings.nb_edge_one_node = 1;
  settings.size_edge_one_node = 30;
  if (open_config_file("config/do_some_stuff.conf", in)) read_value(in, settings.nb_edge_one_node);
  return params;
}
