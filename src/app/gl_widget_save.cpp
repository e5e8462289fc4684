// Saving: Save Graph writes the .graph file once the worker waits, in place of the file
// only when the new one is complete.
#include "app/gl_widget.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>

#include "app/drawing_file.h"
#include "io/replacing_file.h"

void gl_widget::save_graph() {
  // Without a drawing the file would hold no image path and could not be reopened.
  if (image_path.empty()) {
    show_status("Nothing to save: open a sketch or a graph first.");
    return;
  }
  if (drawing_held()) return;
  const QString answer = QFileDialog::getSaveFileName(parentWidget(), tr("Save File"), start_folder(),
                                                      tr("Graph (*.graph *.graph);;All (*.*)"));
  if (answer.isEmpty()) return;
  // The open dialog lists only names ending in ".graph".
  const std::string path = answer.toStdString() + (QFileInfo(answer).suffix().isEmpty() ? ".graph" : "");
  bool written = false, changed = false;
  std::string why;
  if (!with_worker_waiting([&] { written = write_graph_file(path, why, changed); })) return;
  // Changed: a node found at the path could not be put back, and why says where each now is.
  if (!written)
    show_problem("Cannot write the graph file " + path + ". " + why +
                 (changed ? "." : "; nothing on disk was changed."));
  else
    show_status("Saved the drawing to " + path + ".");
}

// A step in progress changes the network and the layers: let it finish, and hold the
// worker at its confirmation until the file is written.
void gl_widget::wait_for_worker_to_wait() {
  if (threads.empty() || !worker_released_) return;
  holding_for_save_ = true;
  while (worker_released_ && !threads.empty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A save that fails half way must not cost the drawing saved there before.
bool gl_widget::write_graph_file(const std::string& path, std::string& why, bool& disk_changed) {
  replacing_file file(path);
  write_drawing(file.out(), image_path, image_stem, network, worker);
  const bool written = file.commit();
  why = file.error();
  disk_changed = file.disk_changed();
  return written;
}
