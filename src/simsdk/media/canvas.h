// An RGB24 picture under construction, with the few clipped drawing
// operations the test pattern is made of.
#ifndef SIMSDK_MEDIA_CANVAS_H
#define SIMSDK_MEDIA_CANVAS_H

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::sim::media {

struct Rgb {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

struct Rect {
    int x;
    int y;
    int width;
    int height;
};

class Canvas {
public:
    // Starts black. Sizes must be positive.
    Canvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    // Every drawing call clips to the picture, so callers may lay out shapes
    // without checking the picture's size first.
    void fill(const Rect &area, Rgb colour);

    // Draws `text` (already passed through to_drawable_text) with its top-left
    // corner at (x, y), each font pixel a `scale` x `scale` square, one blank
    // font column between characters. Only the ink is drawn.
    void draw_text(int x, int y, int scale, std::string_view text, Rgb colour);

    // Row-major, 3 bytes per pixel, no row padding.
    std::vector<uint8_t> take_pixels() { return std::move(pixels_); }

private:
    int width_;
    int height_;
    std::vector<uint8_t> pixels_;
};

} // namespace orvane::sim::media

#endif
