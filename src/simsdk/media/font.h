// Built-in 5x7 bitmap font for text burnt into the test pattern.
#ifndef SIMSDK_MEDIA_FONT_H
#define SIMSDK_MEDIA_FONT_H

#include <string>
#include <string_view>

namespace orvane::sim::media {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// Whether the glyph of `c` has ink at (column, row), both counted from the
// top-left corner. Any character outside printable ASCII (32..126) is drawn
// as '?'.
bool glyph_has_ink(char c, int column, int row);

// The characters the font will actually draw for `text`: printable ASCII is
// kept, every UTF-8 sequence of a non-ASCII character becomes one '?' (so a
// name in another script keeps its length in characters), and any other byte
// (control characters, stray continuation bytes) becomes '?' too.
std::string to_drawable_text(std::string_view text);

} // namespace orvane::sim::media

#endif
