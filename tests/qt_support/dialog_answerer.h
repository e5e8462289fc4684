#pragma once
// Answers the modal dialogs that a Qt test opens, from a timer, so that a test can drive a
// window through its file dialogs and message boxes as a user would.

#include <deque>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace qt_test {

// A file dialog takes the next queued path (an empty one cancels it), a message box is
// closed and its text kept. A dialog is answered once, again only if it stays open.
class dialog_answerer : public QObject {
 public:
  std::deque<std::string> files;      // answers for the next file dialogs
  std::vector<std::string> messages;  // texts of the message boxes closed so far
  // Milliseconds on the answerer's clock (now_ms) when a file dialog was last accepted
  // and when the last message box was first seen, within one poll (20 ms): how long a
  // window took to answer what was chosen; -1 before the first.
  qint64 file_accepted_ms = -1;
  qint64 message_seen_ms = -1;

  dialog_answerer();
  qint64 now_ms() const { return clock_.elapsed(); }

 private:
  void poll();
  QTimer timer_;
  QPointer<QWidget> answered_;  // the dialog answered last
  std::string answer_;          // its answer
  QElapsedTimer since_answer_;
  QElapsedTimer clock_;
};

}  // namespace qt_test
