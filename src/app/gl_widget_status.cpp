// The status line: the notes and problems the view tells the user, on the main window's
// status bar, standard output or error and, for a problem, a message box.
#include "app/gl_widget.h"

#include <iostream>

#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

// Shown before it is printed, so that whoever reads the line on standard output finds it
// on the status bar; it stays there until the next note (the window shows it again after
// a menu's status tip).
void gl_widget::show_on_status_bar(const std::string& text) {
  status_note_ = text;
  auto* main_window = qobject_cast<QMainWindow*>(window());
  if (main_window == nullptr) return;
  QStatusBar* bar = main_window->statusBar();
  bar->showMessage(QString::fromStdString(text));
  bar->repaint();
}

void gl_widget::show_status(const std::string& text) {
  show_on_status_bar(text);
  std::cout << text << std::endl;
}

// A problem the user must see: the status bar (so that it shows no older outcome), one
// line on standard error and a message box.
void gl_widget::show_problem(const std::string& text) {
  show_on_status_bar(QString::fromStdString(text).replace('\n', ' ').toStdString());
  std::cerr << text << std::endl;
  QMessageBox::warning(parentWidget(), "Vellumtrace", QString::fromStdString(text));
}
