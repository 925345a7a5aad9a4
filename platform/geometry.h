#pragma once
// Points and rectangles in points (logical pixels). Window frames are in screen coordinates with
// y growing downward from the top of the virtual screen; view rectangles have their origin at the
// view's top-left corner.

namespace quovan::platform {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    // The same area with a width and a height that are not negative: a rectangle given as
    // {300, 0, -100, 40} spans x 200 to 300.
    Rect standardized() const {
        Rect r = *this;
        if (r.width < 0) {
            r.x += r.width;
            r.width = -r.width;
        }
        if (r.height < 0) {
            r.y += r.height;
            r.height = -r.height;
        }
        return r;
    }
    // A point on the minimum edges is inside; one on the maximum edges is outside. Negative
    // sizes count as their standardized rectangle.
    bool contains(Point p) const {
        const Rect r = standardized();
        return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace quovan::platform
