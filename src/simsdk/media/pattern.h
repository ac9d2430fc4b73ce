// The simulated camera's picture: a test pattern rendered from the stream time.
//
// What it shows, top to bottom:
//   - seven vertical colour bars at 75% intensity (white, yellow, cyan, green,
//     magenta, red, blue) over the upper two thirds;
//   - a grey ramp from black on the left to white on the right below them;
//   - an orange box with a white border that bounces diagonally off the
//     picture's edges, its position a function of the stream time alone, so
//     that consecutive frames differ and a frozen or looping stream is seen at
//     a glance;
//   - in the top-left corner, on a near-black panel, the caller's text lines
//     in white (normally the device alias, the channel, the quality name and
//     the time). The font is 5x7 pixels scaled to the picture: 21 px high at
//     640x480, 28 px at 1280x720.
// The same size, time and text always give the same picture.
#ifndef SIMSDK_MEDIA_PATTERN_H
#define SIMSDK_MEDIA_PATTERN_H

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"

namespace orvane::sim::media {

constexpr int kPatternMinSide = 16;
// Keeps a frame's buffer far below any size arithmetic limit.
constexpr int kPatternMaxSide = 8192;

// One RGB24 frame (row-major, 3 bytes per pixel, no row padding) of the
// pattern at `stream_time_ms` (any value; negative times are fine). Text is
// drawn as by to_drawable_text and clipped at the picture's edges. Empty when
// a side lies outside [kPatternMinSide, kPatternMaxSide].
std::vector<uint8_t> render_test_pattern(int width, int height, int64_t stream_time_ms,
                                         const std::vector<std::string> &text_lines);

// Where the text panel of such a frame lies, clipped to the picture; zero
// width and height when there is no text.
Rect text_panel_area(int width, int height, const std::vector<std::string> &text_lines);

} // namespace orvane::sim::media

#endif
