#include "app/batch_entry.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <new>
#include <sstream>
#include <string>

#include "app/batch_tests.h"
#include "app/blas_threads.h"
#include "app/heap_reuse.h"
#include "graph/config_values.h"
#include "io/output_names.h"
#include "pipeline/recuit_config.h"

const char* const batch_usage =
    "parameter: thickness, lambda, dt, numero test ini, numero test end, [file.graph], [ref.svg]";

namespace {

// Why `word` is no whole number (0, 1, 2, ...) that fits an int: "" when it is one,
// which is then in `value`.
std::string whole_number_refusal(const char* word, int& value) {
  if (*word < '0' || *word > '9') return " is not a whole number (0, 1, 2, ...)";
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(word, &end, 10);
  if (*end != '\0') return " is not a whole number (0, 1, 2, ...)";
  if (errno == ERANGE || v > std::numeric_limits<int>::max())
    return " is too large: the largest whole number it takes is " + std::to_string(std::numeric_limits<int>::max());
  value = static_cast<int>(v);
  return "";
}

// A finite decimal number, the whole word.
bool read_number(const char* word, double& value) {
  if (*word == '\0' || std::isspace(static_cast<unsigned char>(*word))) return false;
  char* end = nullptr;
  value = std::strtod(word, &end);
  return *end == '\0' && std::isfinite(value);
}

// The optimiser's rule for a number argument, or the rule's first words for a word that
// is no number.
std::string number_refusal(const char* word, double& value, std::string (*refusal)(double)) {
  if (!read_number(word, value)) value = std::nan("");
  return refusal(value);
}

// One line on standard error for an argument that is refused; true when it is not.
bool accepted(const char* argument, const char* word, const std::string& refusal) {
  if (refusal.empty()) return true;
  std::cerr << argument << " \"" << word << "\"" << refusal << std::endl;
  return false;
}

// The five numbers of the command line. False, after one line on standard error for
// each that is refused, when any is: atoi and atof would run them as 0, and a lambda or
// dt out of its range runs a meaningless annealing.
bool read_batch_numbers(char** argv, int& thickness, double& lambda, double& dt, int& first, int& last) {
  bool ok = accepted("thickness", argv[1], whole_number_refusal(argv[1], thickness));
  ok = accepted("lambda", argv[2], number_refusal(argv[2], lambda, lambda_refusal)) && ok;
  ok = accepted("dt", argv[3], number_refusal(argv[3], dt, dt_refusal)) && ok;
  ok = accepted("first test", argv[4], whole_number_refusal(argv[4], first)) && ok;
  ok = accepted("last test", argv[5], whole_number_refusal(argv[5], last)) && ok;
  return ok;
}

// The optional names by the argument count: 7 the graph name, 8 and 9 both, any other
// neither. With 9 the eighth argument is dropped, with 10 or more all from the sixth:
// one line on standard error names what is dropped, so that no word is lost unsaid.
void pick_optional_names(int argc, char** argv, const char*& graph_name, const char*& reference_svg_name,
                         bool& flag) {
  graph_name = argc >= 7 && argc <= 9 ? argv[6] : nullptr;
  reference_svg_name = argc == 8 || argc == 9 ? argv[7] : nullptr;
  flag = argc != 9;
  if (argc < 9) return;
  const int first_ignored = argc == 9 ? 8 : 6;
  std::string words;
  for (int i = first_ignored; i < argc; ++i) words += std::string(i > first_ignored ? " " : "") + "\"" + argv[i] + "\"";
  if (argc == 9)
    std::cerr << "argument ignored: " << words << " (the command line takes at most seven)" << std::endl;
  else
    std::cerr << "arguments ignored: " << words
              << " (with more than eight, the .graph and reference SVG names are ignored too)" << std::endl;
}

// One line on standard error per kind of failure; the exit status of the gravest.
int report_outcome(const batch_outcome& outcome) {
  auto say = [](int n, const char* one, const char* many, const char* what) {
    if (n > 0) std::cerr << n << (n == 1 ? one : many) << what << std::endl;
  };
  say(outcome.skipped, " test was", " tests were", " skipped because the input could not be read or was refused");
  say(outcome.unusable, " test was", " tests were", " skipped because the input gives nothing to optimise");
  say(outcome.out_of_memory, " test was", " tests were", " not run because memory ran out");
  say(outcome.unwritten, " result file", " result files", " could not be written");
  if (outcome.out_of_memory > 0) return out_of_memory_status;
  if (outcome.unwritten > 0) return unwritten_result_status;
  if (outcome.skipped + outcome.unusable > 0) return skipped_input_status;
  return 0;
}

// The batch input loop under timed_call. Each test catches its own lack of memory; one
// elsewhere (between sketches, in a statistics file) ends the run.
batch_outcome timed_run(int thickness, double lambda, double dt, int first, int last, const char* graph_name,
                        const char* reference_svg_name, bool flag) {
  try {
    return timed_call(run_batch_inputs, thickness, lambda, dt, first, last, graph_name, reference_svg_name, flag);
  } catch (const std::bad_alloc&) {
    std::cerr << "not enough memory to go on" << std::endl;
    batch_outcome outcome;
    outcome.out_of_memory = 1;
    return outcome;
  }
}

}  // namespace

int batch_main(int argc, char** argv) {
  use_single_threaded_blas();
  reuse_heap_memory();
  read_input_sketch_conf();
  if (argc < 6) {
    std::cout << batch_usage << std::endl;
    return 1;
  }
  int thickness = 0, first = 0, last = 0;
  double lambda = 0, dt = 0;
  if (!read_batch_numbers(argv, thickness, lambda, dt, first, last)) {
    std::cerr << batch_usage << std::endl;
    return 1;
  }
  std::srand(static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));

  const char* graph_name = nullptr;
  const char* reference_svg_name = nullptr;
  bool flag = true;
  pick_optional_names(argc, argv, graph_name, reference_svg_name, flag);
  return report_outcome(timed_run(thickness, lambda, dt, first, last, graph_name, reference_svg_name, flag));
}

batch_outcome timed_call(batch_run fn, int thickness, double lambda, double dt, int first, int last,
                         const char* graph_name, const char* reference_svg_name, bool flag) {
  // Wall time: clock() would add up the CPU time of the fitting's OpenMP threads, and its
  // ticks are not milliseconds on every platform.
  const auto t0 = std::chrono::steady_clock::now();
  const batch_outcome outcome = fn(thickness, lambda, dt, first, last, graph_name, reference_svg_name, flag);
  const auto t1 = std::chrono::steady_clock::now();
  std::cout << "total time: " << std::chrono::duration<float>(t1 - t0).count() << "s" << std::endl;
  return outcome;
}

std::vector<std::string> read_listed_sketches(const char* path) {
  std::vector<std::string> names;
  std::istringstream in;
  if (!open_config_file(path, in)) {
    std::cerr << path << ": cannot open; no sketch listed" << std::endl;
    return names;
  }
  std::string root;
  int count = 0;
  if (!(in >> root >> count)) {
    std::cerr << path << ": no sketch count after the output folder; no sketch listed" << std::endl;
    return names;
  }
  std::string name;
  for (int i = 0; i < count && in >> name; ++i) names.push_back(name);
  if (count > 0 && names.size() < static_cast<std::size_t>(count))
    std::cerr << path << ": lists " << names.size() << " sketch names, not " << count << std::endl;
  return names;
}

batch_outcome run_batch_inputs(int thickness, double lambda, double dt, int first, int last,
                               const char* graph_name, const char* reference_svg_name, bool flag) {
  clear_current_sketch();
  const std::vector<std::string> names = read_listed_sketches();
  if (names.empty() || graph_name != nullptr)
    return run_batch_tests(thickness, static_cast<float>(lambda), static_cast<float>(dt), first, last,
                           true, graph_name, reference_svg_name, flag);
  batch_outcome outcome;
  for (const std::string& name : names) {
    set_current_sketch(name);
    outcome += run_batch_tests(thickness, static_cast<float>(lambda), static_cast<float>(dt), first,
                               last, false, nullptr, reference_svg_name, flag);
  }
  return outcome;
}
