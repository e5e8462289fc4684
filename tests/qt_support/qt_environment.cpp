// One QApplication per Qt test process, made before the first test and kept to the end.

#include <errno.h>
#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// A test process that aborts (once under a loaded machine, Qt's or a library's fatal
// error, a failed check at exit) leaves its stack on standard error, which ctest shows
// with the test's output; nothing else would say where it stopped.
void print_stack_and_abort(int sig) {
  const char line[] = "\nabort: the stack at the signal:\n";
  if (write(STDERR_FILENO, line, sizeof line - 1) < 0) {}
  void* frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
  signal(sig, SIG_DFL);
  raise(sig);
}

class qt_environment : public testing::Environment {
 public:
  void SetUp() override {
    // Loads libgcc's unwinder now: backtrace may not load it inside the handler.
    void* warm[1];
    backtrace(warm, 1);
    signal(SIGABRT, print_stack_and_abort);
    // Qt's own dialogs, which the answerer can reach, whatever the desktop offers.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    static int argc = 1;
    static char* argv[] = {program_invocation_short_name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

testing::Environment* const qt_env = testing::AddGlobalTestEnvironment(new qt_environment);

}  // namespace
