#include "core/players/frame_picture.h"

#include "QZOpenSDK_C.h"
#include "core/players/utc_text.h"
#include "media/jpeg.h"
#include "media/pattern.h"

namespace orvane::sim {

namespace {

constexpr QualityFormat kVga{640, 480, "VGA"};
constexpr QualityFormat kHd{1280, 720, "HD"};

} // namespace

const QualityFormat *quality_format(int32_t quality) {
    switch (quality) {
    case QZPLAYER_PLAY_QUALITY_VGA:
        return &kVga;
    case QZPLAYER_PLAY_QUALITY_HD:
        return &kHd;
    default:
        return nullptr;
    }
}

std::vector<std::string> frame_text(const FrameContent &content) {
    const QualityFormat &format = *quality_format(content.quality);
    return {content.alias, "Channel " + std::to_string(content.channel),
            std::string(format.name) + " " + std::to_string(format.width) + "x" + std::to_string(format.height),
            utc_text(content.time_ms)};
}

std::vector<uint8_t> frame_jpeg(const FrameContent &content) {
    const QualityFormat &format = *quality_format(content.quality);
    const std::vector<uint8_t> pixels =
        media::render_test_pattern(format.width, format.height, content.time_ms, frame_text(content));
    return media::encode_jpeg(pixels.data(), pixels.size(), format.width, format.height);
}

} // namespace orvane::sim
