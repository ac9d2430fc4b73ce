#include "canvas.h"

#include <algorithm>

#include "font.h"

namespace orvane::sim::media {

// The factors are widened before multiplying, so a large picture does not overflow int.
Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0) {}

void Canvas::fill(const Rect &area, Rgb colour) {
    // 64-bit ends: a shape laid out far off the picture must not overflow.
    const int64_t left = std::max<int64_t>(area.x, 0);
    const int64_t top = std::max<int64_t>(area.y, 0);
    const int64_t right = std::min<int64_t>(int64_t{area.x} + area.width, width_);
    const int64_t bottom = std::min<int64_t>(int64_t{area.y} + area.height, height_);
    for (int64_t y = top; y < bottom; ++y) {
        const size_t row_start = static_cast<size_t>(y) * static_cast<size_t>(width_);
        uint8_t *pixel = &pixels_[(row_start + static_cast<size_t>(left)) * 3];
        for (int64_t x = left; x < right; ++x) {
            *pixel++ = colour.r;
            *pixel++ = colour.g;
            *pixel++ = colour.b;
        }
    }
}

void Canvas::draw_text(int x, int y, int scale, std::string_view text, Rgb colour) {
    // At scale 2 characters start 12 pixels apart, the sixth font column staying blank.
    const int advance = (kGlyphWidth + 1) * scale;
    for (size_t i = 0; i < text.size(); ++i) {
        const int64_t glyph_x = x + static_cast<int64_t>(i) * advance;
        // Later characters lie further right still. Stopping here also keeps glyph_x small enough
        // for the cast to int below.
        if (glyph_x >= width_) {
            break;
        }
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int column = 0; column < kGlyphWidth; ++column) {
                if (glyph_has_ink(text[i], column, row)) {
                    fill({static_cast<int>(glyph_x) + column * scale, y + row * scale, scale, scale}, colour);
                }
            }
        }
    }
}

} // namespace orvane::sim::media
