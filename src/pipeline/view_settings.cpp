/*
 * Answers whether the user froze a curve or merged two of its fragments in the view, and lets a
 * thread hide those sets for a scope. A thread-local flag makes constraints_here return null; each
 * scope saves the flag it found and restores it on destruction, so scopes nest.
 */
#include "pipeline/view_settings.h"

#include <algorithm>

#include "graph/curve.h"

view_settings* main_gl_widget = nullptr;

namespace {

// Per thread, so one thread's scope leaves other threads reading the view's sets.
thread_local bool constraints_set_aside = false;

// The view's constraint sets as this thread may read them; null when there are none.
const view_settings* constraints_here() { return constraints_set_aside ? nullptr : main_gl_widget; }

}  // namespace

without_view_constraints::without_view_constraints() : outer_(constraints_set_aside) {
  constraints_set_aside = true;
}

without_view_constraints::~without_view_constraints() { constraints_set_aside = outer_; }

bool frozen_in_view(curve* c) {
  const view_settings* view = constraints_here();
  return view && view->fixed_curves.count(c) != 0;
}

bool merged_in_view(const curve* c) {
  const view_settings* view = constraints_here();
  if (!view || view->must_merge.empty()) return false;
  const std::vector<f_curve*>& held = c->v_f_curve;
  for (f_curve* f : held) {
    // find rather than operator[], so the lookup adds no entry to must_merge.
    const auto pairs = view->must_merge.find(f);
    if (pairs == view->must_merge.end()) continue;
    // A fragment paired with itself does not count; only a different partner that c also holds
    // makes c merged.
    for (f_curve* g : pairs->second)
      if (g != f && std::find(held.begin(), held.end(), g) != held.end()) return true;
  }
  return false;
}
