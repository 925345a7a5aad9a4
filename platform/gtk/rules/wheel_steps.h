#pragma once
// Turning the wheel with Ctrl held zooms the page one step a notch. A mouse wheel reports whole
// notches (GDK's scroll directions, or smooth deltas of 1); a touchpad reports many small deltas,
// which add up to a notch before they zoom. A plain value, tested without a display.

namespace quovan::gtk {

class WheelSteps {
  public:
    static constexpr int kMostSteps = 16;
    // A scroll of `delta` notches, down (positive) or up (negative). Answers the whole notches it
    // completes, with their sign; what is left counts towards the next, in the same direction
    // only: turning back starts anew. At most kMostSteps either way.
    int add(double delta);

  private:
    double pending_ = 0;
};

}  // namespace quovan::gtk
