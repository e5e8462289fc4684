/*
 * Checks each optimiser value against its range and reads the two annealing configuration files
 * into recuit_config and recuit_v2_config. Each refusal function returns an empty string for a
 * value in range, or the end of a sentence that the caller puts after the value's name. Both
 * readers start from the struct defaults and fill the values in file order. They use an else-if
 * chain, so the first value that cannot be read stops every read after it, and the file is named
 * once on standard error.
 */
#include "pipeline/recuit_config.h"

#include "graph/config_values.h"

#include <cmath>
#include <iostream>

const char* const recuit_config_path = "config/recuit.conf";
const char* const recuit_v2_config_path = "config/recuit_v2.conf";

std::string lambda_refusal(double lambda) {
  return lambda >= 0 && lambda <= 1 ? "" : " is not a number from 0 to 1";
}

// A NaN fails both comparisons, so the first test refuses it. The float tests then catch a double
// such as 0.99999999, which is below 1 as a double but rounds to 1 when stored as a float.
std::string dt_refusal(double dt) {
  if (!(dt > 0 && dt < 1)) return " is not a number above 0 and below 1";
  const float stored = static_cast<float>(dt);
  if (stored >= 1) return " rounds to 1 as the program stores dt, and must be below 1";
  if (stored <= 0) return " rounds to 0 as the program stores dt, and must be above 0";
  return "";
}

// A comparison alone would let positive infinity through, so isfinite is also required. NaN fails
// both tests.
std::string temperature_refusal(double T) {
  return T > 0 && std::isfinite(T) ? "" : " is not a number above 0";
}

std::string reached_temperature_refusal(double T) {
  return T >= 0 && std::isfinite(T) ? "" : " is not a number of 0 or more";
}

std::string mu_refusal(double mu) { return mu >= 0 && std::isfinite(mu) ? "" : " is not a number of 0 or more"; }

// The count is tested as a double, so a NaN also fails the test.
std::string iteration_count_refusal(double nb_it) { return nb_it >= 0 ? "" : " is not a count of 0 or more"; }

recuit_config read_recuit_config(const std::string& path) {
  recuit_config c;
  std::istringstream in;
  if (!open_config_file(path, in)) {
    std::cerr << path << ": cannot open; using the default annealing settings" << std::endl;
    return c;
  }
  std::string label;
  const char* missing = nullptr;
  // The recuit.conf file starts with a label word, which is read and dropped. If there is no such
  // word, every value keeps its default.
  if (!(in >> label)) missing = "leading word";
  else if (!read_in_range(in, path, "nb_it", c.nb_it, iteration_count_refusal)) missing = "nb_it";
  else if (!read_in_range(in, path, "initial temperature", c.T, temperature_refusal)) missing = "initial temperature";
  else if (!read_in_range(in, path, "dt", c.dt, dt_refusal)) missing = "dt";
  else if (!read_in_range(in, path, "lambda", c.lambda, lambda_refusal)) missing = "lambda";
  else if (!read_in_range(in, path, "mu", c.mu, mu_refusal)) missing = "mu";
  if (missing) report_missing_config_value(path, missing);
  return c;
}

recuit_v2_config read_recuit_v2_config(const std::string& path) {
  recuit_v2_config c;
  std::istringstream in;
  if (!open_config_file(path, in)) {
    std::cerr << path << ": cannot open; using the default annealing settings" << std::endl;
    return c;
  }
  const char* missing = nullptr;
  // The recuit_v2.conf file has no leading word, so its first token is Ti.
  if (!read_in_range(in, path, "Ti", c.Ti, temperature_refusal)) missing = "Ti";
  else if (!read_in_range(in, path, "T_final", c.T_final, temperature_refusal)) missing = "T_final";
  else if (!read_in_range(in, path, "mu", c.mu, mu_refusal)) missing = "mu";
  if (missing) report_missing_config_value(path, missing);
  return c;
}
