/*
 * Builds a frame by painting over one canvas from back to front: bars, ramp, box, then text panel,
 * so a later layer covers what lies beneath it. Positions are computed from the picture size and
 * the stream time passed in, and nothing is kept between calls. Both public functions check the
 * sides before doing anything else, and the helpers count on that. They also share one text
 * layout, so the reported panel is the area the renderer fills.
 */
#include "pattern.h"

#include <algorithm>

#include "font.h"

namespace orvane::sim::media {
namespace {

constexpr Rgb kBarColours[] = {
    {191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0}, {191, 0, 191}, {191, 0, 0}, {0, 0, 191},
};
constexpr int kBarCount = sizeof(kBarColours) / sizeof(kBarColours[0]);

constexpr Rgb kBoxFill = {255, 128, 0};
constexpr Rgb kBoxBorder = {255, 255, 255};
constexpr Rgb kPanelColour = {16, 16, 16};
constexpr Rgb kTextColour = {255, 255, 255};

// Different periods on the two axes make the box wander over the whole
// picture instead of retracing one diagonal.
constexpr int64_t kBoxCrossingXMs = 4000;
constexpr int64_t kBoxCrossingYMs = 2600;

// Spacing in font pixels, scaled with the glyphs.
constexpr int kCharGap = 1;
constexpr int kLineGap = 3;
constexpr int kPanelPadding = 2;

struct TextLayout {
    // Holds the result of to_drawable_text, so the panel is measured on the same characters that
    // draw_text later receives.
    std::vector<std::string> lines; // as drawn
    int scale;
    // Includes the gap below the glyphs, so it is the step from one line's top to the next.
    int line_height;
    Rect panel;
};

// Largest whole scale that keeps 4 lines of about 33 characters inside the
// picture: 3 at 640x480, 4 at 1280x720.
int text_scale(int width, int height) { return std::max(1, std::min(height / 150, width / 200)); }

TextLayout lay_out_text(int width, int height, const std::vector<std::string> &text_lines) {
    TextLayout layout;
    layout.scale = text_scale(width, height);
    layout.line_height = (kGlyphHeight + kLineGap) * layout.scale;
    size_t longest = 0;
    for (const std::string &line : text_lines) {
        layout.lines.push_back(to_drawable_text(line));
        longest = std::max(longest, layout.lines.back().size());
    }
    // With no lines, or only empty ones, the zero width is what tells draw_text_panel to paint
    // nothing.
    if (longest == 0) {
        layout.panel = {0, 0, 0, 0};
        return layout;
    }
    // The sums are 64-bit, so a very long line is cut to the picture by std::min before it is
    // narrowed to int. The last character and last line have no gap after them: 10 characters of
    // width 5 at scale 3 take 10 * 6 * 3 - 3 = 177 pixels.
    const int64_t padding = int64_t{kPanelPadding} * layout.scale;
    const int64_t text_width =
        static_cast<int64_t>(longest) * (kGlyphWidth + kCharGap) * layout.scale - int64_t{kCharGap} * layout.scale;
    const int64_t text_height =
        static_cast<int64_t>(layout.lines.size()) * layout.line_height - int64_t{kLineGap} * layout.scale;
    // The panel starts at the margin, so width - margin is the room left up to the right edge: 634
    // pixels at 640x480, where the margin is 6.
    const int margin = layout.scale * 2;
    layout.panel = {margin, margin, static_cast<int>(std::min<int64_t>(text_width + 2 * padding, width - margin)),
                    static_cast<int>(std::min<int64_t>(text_height + 2 * padding, height - margin))};
    return layout;
}

// Position along a span of `range` pixels that goes there and back, taking
// `crossing_ms` each way; floor modulo keeps negative times on the path.
int bounce(int64_t time_ms, int range, int64_t crossing_ms) {
    // In a very tall, narrow picture the box is wider than the picture: 16x8192 gives a side of
    // 1638 and a negative range, so the box stays at 0.
    if (range <= 0) {
        return 0;
    }
    const int64_t round_trip = 2 * crossing_ms;
    const int64_t phase = ((time_ms % round_trip) + round_trip) % round_trip;
    // With a crossing of 4000 ms and a range of 544, time 5000 is 1000 ms into the way back, so
    // outward is 3000 and the position 408.
    const int64_t outward = phase < crossing_ms ? phase : round_trip - phase;
    return static_cast<int>(outward * range / crossing_ms);
}

void draw_colour_bars(Canvas &canvas, int bars_height) {
    for (int i = 0; i < kBarCount; ++i) {
        // Each edge is computed from the full width, so neighbours meet without gaps and the last
        // bar ends exactly at the right edge. At width 640 the first edges are 0, 91, 182 and 274.
        const int left = i * canvas.width() / kBarCount;
        const int right = (i + 1) * canvas.width() / kBarCount;
        canvas.fill({left, 0, right - left, bars_height}, kBarColours[i]);
    }
}

void draw_grey_ramp(Canvas &canvas, int top) {
    const int last_column = canvas.width() - 1;
    for (int x = 0; x <= last_column; ++x) {
        // The smallest supported width, 16, keeps the divisor at 15 or more. Dividing by the last
        // column rather than the width lets the ramp reach 255.
        const auto level = static_cast<uint8_t>(x * 255 / last_column);
        canvas.fill({x, top, 1, canvas.height() - top}, {level, level, level});
    }
}

void draw_bouncing_box(Canvas &canvas, int64_t time_ms) {
    const int side = std::max(4, canvas.height() / 5);
    const int border = std::max(1, side / 16);
    const int x = bounce(time_ms, canvas.width() - side, kBoxCrossingXMs);
    const int y = bounce(time_ms, canvas.height() - side, kBoxCrossingYMs);
    // The border is a full square whose middle the second fill covers. At height 480 the side is
    // 96 and the border 6, which leaves 84x84 orange pixels.
    canvas.fill({x, y, side, side}, kBoxBorder);
    canvas.fill({x + border, y + border, side - 2 * border, side - 2 * border}, kBoxFill);
}

void draw_text_panel(Canvas &canvas, const TextLayout &layout) {
    if (layout.panel.width == 0) {
        return;
    }
    canvas.fill(layout.panel, kPanelColour);
    const int padding = kPanelPadding * layout.scale;
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        const int64_t y = layout.panel.y + padding + static_cast<int64_t>(i) * layout.line_height;
        // Lines run downwards, so once one starts below the picture the rest do too.
        if (y >= canvas.height()) {
            break;
        }
        canvas.draw_text(layout.panel.x + padding, static_cast<int>(y), layout.scale, layout.lines[i], kTextColour);
    }
}

bool side_supported(int side) { return side >= kPatternMinSide && side <= kPatternMaxSide; }

} // namespace

std::vector<uint8_t> render_test_pattern(int width, int height, int64_t stream_time_ms,
                                         const std::vector<std::string> &text_lines) {
    if (!side_supported(width) || !side_supported(height)) {
        return {};
    }
    Canvas canvas(width, height);
    const int bars_height = height * 2 / 3;
    draw_colour_bars(canvas, bars_height);
    draw_grey_ramp(canvas, bars_height);
    draw_bouncing_box(canvas, stream_time_ms);
    // Last, so that the box never hides the text.
    draw_text_panel(canvas, lay_out_text(width, height, text_lines));
    return canvas.take_pixels();
}

Rect text_panel_area(int width, int height, const std::vector<std::string> &text_lines) {
    if (!side_supported(width) || !side_supported(height)) {
        return {0, 0, 0, 0};
    }
    return lay_out_text(width, height, text_lines).panel;
}

} // namespace orvane::sim::media
