/*
 * Checks the drawn test pattern and its font by comparing rendered frames with each other rather
 * than with stored pictures. Two frames are drawn that differ in one input, the time or the text,
 * and differing_area gives the rectangle of pixels that changed. That rectangle is then held
 * against the text panel's area or an expected glyph height. The font test reads the glyphs
 * directly, without drawing a frame.
 */
#include "pattern.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "font.h"

namespace {

using orvane::sim::media::Rect;
using orvane::sim::media::render_test_pattern;
using orvane::sim::media::text_panel_area;

using Lines = std::vector<std::string>;

const Lines kLabels = {"Front door", "Channel 1", "VGA", "2024-05-01 12:34:56.789"};

struct Size {
    int width;
    int height;
};

// The smallest rectangle holding every pixel inside `within` (the whole
// picture by default) that differs between two frames of one size; zero width
// when there is none.
Rect differing_area(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, Size size, Rect within = {}) {
    // Zero width stands for "no limit given", so a caller that passes a real area must make sure
    // it is not empty, or the whole picture is compared.
    if (within.width == 0) {
        within = {0, 0, size.width, size.height};
    }
    // The bounds start inside out, so the first differing pixel sets all four. `right` stays at -1
    // only if no pixel differs, which is what the check after the loops relies on.
    int left = size.width, top = size.height, right = -1, bottom = -1;
    for (int y = within.y; y < within.y + within.height; ++y) {
        for (int x = within.x; x < within.x + within.width; ++x) {
            // Rows follow each other without padding, three bytes a pixel: x = 2, y = 1 in a 640
            // wide picture starts at byte (640 + 2) * 3 = 1926.
            const size_t at = (static_cast<size_t>(y) * size.width + x) * 3;
            if (!std::equal(a.begin() + at, a.begin() + at + 3, b.begin() + at)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return {0, 0, 0, 0};
    }
    // Both ends are inclusive, hence the + 1: columns 5 to 9 are 5 wide.
    return {left, top, right - left + 1, bottom - top + 1};
}

// Shared edges count as inside, so a rectangle contains itself.
bool contains(const Rect &outer, const Rect &inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

TEST(TestPattern, IsOneRgbBufferOfTheRequestedSize) {
    for (const Size size : {Size{16, 16}, Size{17, 31}, Size{640, 480}, Size{1280, 720}, Size{2000, 16}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        // Text far too long for small pictures must clip, not spill.
        const Lines text = {std::string(300, 'W'), "x", "y", "z", "more lines than fit", "and more"};
        EXPECT_EQ(render_test_pattern(size.width, size.height, 0, text).size(),
                  static_cast<size_t>(size.width) * size.height * 3);
        // The panel is computed from the same overlong text, so its area has to be cut to the
        // picture as well as the drawing.
        const Rect panel = text_panel_area(size.width, size.height, text);
        EXPECT_TRUE(contains({0, 0, size.width, size.height}, panel));
    }
}

TEST(TestPattern, RefusesSidesOutsideTheSupportedRange) {
    // 15 is tried on each side in turn with the other side at 16, a size the test above accepts;
    // 8193 tries the upper end. Refusal is an empty buffer.
    for (const Size size : {Size{15, 16}, Size{16, 15}, Size{0, 0}, Size{-640, 480}, Size{8193, 16}}) {
        EXPECT_TRUE(render_test_pattern(size.width, size.height, 0, kLabels).empty())
            << size.width << "x" << size.height;
    }
}

TEST(TestPattern, ConsecutiveFramesDifferAndEqualInputsGiveEqualFrames) {
    for (const Size size : {Size{640, 480}, Size{1280, 720}}) {
        // 40 and 33 ms: one frame at 25 and at 30 frames per second; the
        // negative and the huge times exercise the wrap-around of the motion.
        for (const int64_t time : {int64_t{0}, int64_t{1999}, int64_t{-40}, int64_t{1} << 40}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " at " +
                         std::to_string(time));
            const auto frame = render_test_pattern(size.width, size.height, time, kLabels);
            // Guards against hidden state such as a frame counter or a clock: the picture may
            // depend only on the arguments.
            EXPECT_EQ(frame, render_test_pattern(size.width, size.height, time, kLabels));
            EXPECT_NE(frame, render_test_pattern(size.width, size.height, time + 40, kLabels));
            EXPECT_NE(frame, render_test_pattern(size.width, size.height, time + 33, kLabels));
        }
    }
}

TEST(TestPattern, TextChangesOnlyItsPanelAndThePanelStaysOnTop) {
    const Size vga{640, 480};
    const Lines other = {"Back yard", "Channel 12", "HD", "2024-05-01 12:34:57.000"};
    const Rect panel_a = text_panel_area(vga.width, vga.height, kLabels);
    const Rect panel_b = text_panel_area(vga.width, vga.height, other);
    // The panel's area depends on its text, so changes are allowed anywhere from the picture's
    // corner to the further right and bottom edge of the two panels.
    const Rect either = {0, 0, std::max(panel_a.x + panel_a.width, panel_b.x + panel_b.width),
                         std::max(panel_a.y + panel_a.height, panel_b.y + panel_b.height)};
    // At time 0 the box sits in the top-left corner, under the panel.
    for (const int64_t time : {0, 1000}) {
        SCOPED_TRACE(time);
        const Rect changed = differing_area(render_test_pattern(vga.width, vga.height, time, kLabels),
                                            render_test_pattern(vga.width, vga.height, time, other), vga);
        // Without this an unchanged picture would pass, since the zero-sized rectangle at the
        // corner lies inside `either`.
        EXPECT_GT(changed.width, 0);
        EXPECT_TRUE(contains(either, changed));
    }
    // Same text at two times, looked at only inside the panel: a pixel that differs there can only
    // come from the motion behind it.
    const Rect moved_under_panel =
        differing_area(render_test_pattern(vga.width, vga.height, 0, kLabels),
                       render_test_pattern(vga.width, vga.height, 1000, kLabels), vga, panel_a);
    EXPECT_EQ(moved_under_panel.width, 0) << "the box shows through the panel";
}

TEST(TestPattern, GlyphsAreTallEnoughToRead) {
    // A capital fills the glyph's full height; a space draws no ink.
    struct Case {
        Size size;
        int min_height;
    };
    // Both bounds are a thirtieth of the picture's height: 480 / 30 = 16 and 720 / 30 = 24.
    for (const Case c : {Case{{640, 480}, 16}, Case{{1280, 720}, 24}}) {
        // Both texts are one character long, so what differs between the frames is the ink of the
        // H, and the height of that area is the height of the glyph.
        const auto letter = render_test_pattern(c.size.width, c.size.height, 0, {"H"});
        const auto blank = render_test_pattern(c.size.width, c.size.height, 0, {" "});
        EXPECT_GE(differing_area(letter, blank, c.size).height, c.min_height) << c.size.width;
    }
}

TEST(TestPattern, CharactersOutsideAsciiAreDrawnAsQuestionMarks) {
    struct Case {
        const char *text;
        const char *drawn_as;
    };
    // One question mark stands for one character, not one byte: the two bytes of an accented e
    // give one, two three-byte characters give two. Bytes that cannot start a sequence count
    // singly, a sequence cut off at the end counts once, and control characters such as tab and
    // 0x7F are replaced too.
    for (const Case c :
         {Case{"caf\xc3\xa9", "caf?"}, Case{"\xe6\x97\xa5\xe6\x9c\xac", "??"}, Case{"tab\there", "tab?here"},
          Case{"\x7f", "?"}, Case{"\x80\xff", "??"}, Case{"cut \xe6\x97", "cut ?"}}) {
        SCOPED_TRACE(c.drawn_as);
        EXPECT_EQ(orvane::sim::media::to_drawable_text(c.text), c.drawn_as);
        // The renderer has to make the same replacement itself, as it is given the raw text here.
        EXPECT_EQ(render_test_pattern(640, 480, 0, {c.text}), render_test_pattern(640, 480, 0, {c.drawn_as}));
    }
}

TEST(Font, EveryPrintableCharacterHasItsOwnGlyph) {
    using orvane::sim::media::glyph_has_ink;
    using orvane::sim::media::kGlyphHeight;
    using orvane::sim::media::kGlyphWidth;
    // Flattens a glyph row by row into a string, so two glyphs can be compared with one string
    // comparison.
    auto bitmap = [](char c) {
        std::string bits;
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int column = 0; column < kGlyphWidth; ++column) {
                bits.push_back(glyph_has_ink(c, column, row) ? '#' : '.');
            }
        }
        return bits;
    };
    EXPECT_EQ(bitmap(' '), std::string(kGlyphWidth * kGlyphHeight, '.'));
    // Covers the 94 characters from 33 to 126. The loop can end because 127 still fits in a signed
    // char.
    for (char c = '!'; c <= '~'; ++c) {
        EXPECT_NE(bitmap(c), bitmap(' ')) << c;
        // Starting at c + 1 compares each pair once and never a character with itself.
        for (char other = static_cast<char>(c + 1); other <= '~'; ++other) {
            EXPECT_NE(bitmap(c), bitmap(other)) << c << " and " << other;
        }
    }
}

} // namespace
