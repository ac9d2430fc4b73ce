#include "jpeg.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE declared first
#include <limits>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

namespace orvane::sim::media {
namespace {

// libjpeg's default error handler ends the process. This one jumps back to
// run_trapped instead, keeping libjpeg's text for the caller.
struct ErrorTrap {
    jpeg_error_mgr manager; // first, so libjpeg's pointer to it is a pointer to the trap
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jump_to_trap(j_common_ptr codec) {
    auto *trap = reinterpret_cast<ErrorTrap *>(codec->err);
    codec->err->format_message(codec, trap->message);
    std::longjmp(trap->jump, 1);
}

// Warnings about odd but decodable data go nowhere: a library must not write
// to the program's stderr.
void discard_message(j_common_ptr) {}

jpeg_error_mgr *install_trap(ErrorTrap &trap) {
    jpeg_std_error(&trap.manager);
    trap.manager.error_exit = jump_to_trap;
    trap.manager.output_message = discard_message;
    trap.message[0] = '\0';
    return &trap.manager;
}

// Runs `work` so that a libjpeg error lands back here as `false`. The jump
// skips the frames of `work` and of libjpeg, so `work` must not own anything
// with a destructor; everything it changes lives in the caller's frame.
#ifdef _MSC_VER
#pragma warning(disable : 4611) // setjmp next to C++ objects: safe for the reason above
#endif
template <typename Work> bool run_trapped(ErrorTrap &trap, Work &&work) {
    if (setjmp(trap.jump) != 0) {
        return false;
    }
    work();
    return true;
}

void report(std::string *error, const char *reason) {
    if (error != nullptr) {
        *error = reason;
    }
}

// Compressed bytes go straight into a std::vector, so the result needs no
// buffer allocated and freed by the codec's C runtime (which differs from the
// program's on Windows).
struct VectorDestination {
    jpeg_destination_mgr manager; // first, as with ErrorTrap
    std::vector<uint8_t> *bytes;
};

constexpr size_t kFirstOutputBlock = 64 * 1024;

// Makes room for `new_size` bytes, keeps the first `used`, and hands libjpeg
// the rest.
void resize_output(j_compress_ptr codec, size_t new_size, size_t used) {
    auto &destination = *reinterpret_cast<VectorDestination *>(codec->dest);
    bool allocated = true;
    try {
        destination.bytes->resize(new_size);
    } catch (const std::bad_alloc &) {
        allocated = false;
    }
    // Outside the catch block: jumping out of a handler would leak the exception.
    if (!allocated) {
        codec->err->msg_code = JERR_OUT_OF_MEMORY;
        codec->err->error_exit(reinterpret_cast<j_common_ptr>(codec));
    }
    destination.manager.next_output_byte = destination.bytes->data() + used;
    destination.manager.free_in_buffer = new_size - used;
}

void start_output(j_compress_ptr codec) { resize_output(codec, kFirstOutputBlock, 0); }

// libjpeg calls this only once the whole buffer is full.
boolean grow_output(j_compress_ptr codec) {
    const size_t used = reinterpret_cast<VectorDestination *>(codec->dest)->bytes->size();
    resize_output(codec, used * 2, used);
    return TRUE;
}

void finish_output(j_compress_ptr codec) {
    auto &destination = *reinterpret_cast<VectorDestination *>(codec->dest);
    destination.bytes->resize(destination.bytes->size() - destination.manager.free_in_buffer);
}

} // namespace

std::vector<uint8_t> encode_jpeg(const uint8_t *rgb, size_t size, int width, int height, int quality,
                                 std::string *error) {
    std::vector<uint8_t> bytes;
    if (rgb == nullptr || width <= 0 || height <= 0 ||
        size != static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
        report(error, "the buffer does not hold width x height RGB24 pixels");
        return bytes;
    }
    ErrorTrap trap;
    jpeg_compress_struct codec{};
    VectorDestination destination{};
    destination.bytes = &bytes;
    destination.manager.init_destination = start_output;
    destination.manager.empty_output_buffer = grow_output;
    destination.manager.term_destination = finish_output;
    codec.err = install_trap(trap);

    const bool encoded = run_trapped(trap, [&] {
        jpeg_create_compress(&codec);
        codec.dest = &destination.manager;
        codec.image_width = static_cast<JDIMENSION>(width);
        codec.image_height = static_cast<JDIMENSION>(height);
        codec.input_components = 3;
        codec.in_color_space = JCS_RGB;
        jpeg_set_defaults(&codec);
        jpeg_set_quality(&codec, std::clamp(quality, 1, 100), TRUE);
        jpeg_start_compress(&codec, TRUE);
        const size_t stride = static_cast<size_t>(width) * 3;
        while (codec.next_scanline < codec.image_height) {
            // libjpeg takes rows as non-const but only reads them.
            JSAMPROW row = const_cast<uint8_t *>(rgb) + codec.next_scanline * stride;
            jpeg_write_scanlines(&codec, &row, 1);
        }
        jpeg_finish_compress(&codec);
    });
    jpeg_destroy_compress(&codec);
    if (!encoded) {
        report(error, trap.message);
        bytes.clear();
    }
    return bytes;
}

DecodedJpeg decode_jpeg(const uint8_t *data, size_t size, std::string *error) {
    constexpr uint64_t kMaxPixels = uint64_t{64} * 1024 * 1024;
    DecodedJpeg image;
    if (data == nullptr || size == 0 || size > std::numeric_limits<unsigned long>::max()) {
        report(error, "no JPEG data");
        return image;
    }
    ErrorTrap trap;
    jpeg_decompress_struct codec{};
    codec.err = install_trap(trap);
    bool too_large = false;

    const bool decoded = run_trapped(trap, [&] {
        jpeg_create_decompress(&codec);
        jpeg_mem_src(&codec, data, static_cast<unsigned long>(size));
        jpeg_read_header(&codec, TRUE);
        // Before the codec sizes its own buffers from the header.
        if (uint64_t{codec.image_width} * codec.image_height > kMaxPixels) {
            too_large = true;
            return;
        }
        codec.out_color_space = JCS_RGB;
        jpeg_start_decompress(&codec);
        image.width = static_cast<int>(codec.output_width);
        image.height = static_cast<int>(codec.output_height);
        try {
            image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
        } catch (const std::bad_alloc &) {
            too_large = true;
            return;
        }
        const size_t stride = static_cast<size_t>(image.width) * 3;
        while (codec.output_scanline < codec.output_height) {
            JSAMPROW row = image.rgb.data() + codec.output_scanline * stride;
            jpeg_read_scanlines(&codec, &row, 1);
        }
        jpeg_finish_decompress(&codec);
    });
    jpeg_destroy_decompress(&codec);
    if (!decoded || too_large) {
        report(error, too_large ? "the picture is too large" : trap.message);
        image = DecodedJpeg{};
    }
    return image;
}

PictureSize jpeg_picture_size(const uint8_t *data, size_t size) {
    PictureSize found;
    if (data == nullptr || size == 0 || size > std::numeric_limits<unsigned long>::max()) {
        return found;
    }
    ErrorTrap trap;
    jpeg_decompress_struct codec{};
    codec.err = install_trap(trap);
    const bool read = run_trapped(trap, [&] {
        jpeg_create_decompress(&codec);
        jpeg_mem_src(&codec, data, static_cast<unsigned long>(size));
        jpeg_read_header(&codec, TRUE);
    });
    if (read) {
        found = PictureSize{static_cast<int>(codec.image_width), static_cast<int>(codec.image_height)};
    }
    jpeg_destroy_decompress(&codec);
    return found;
}

std::vector<uint8_t> scale_jpeg(const uint8_t *data, size_t size, int width, int height, int quality) {
    const DecodedJpeg source = decode_jpeg(data, size);
    if (source.rgb.empty() || width <= 0 || height <= 0) {
        return {};
    }
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    } catch (const std::bad_alloc &) {
        return {};
    }
    // Each target pixel samples the source at its centre, between the four
    // nearest source pixels.
    const auto sample_at = [](int target, int target_size, int source_size, int &low, int &high, double &weight) {
        const double position =
            std::clamp((target + 0.5) * source_size / target_size - 0.5, 0.0, static_cast<double>(source_size - 1));
        low = static_cast<int>(position);
        high = std::min(low + 1, source_size - 1);
        weight = position - low;
    };
    const size_t stride = static_cast<size_t>(source.width) * 3;
    for (int y = 0; y < height; ++y) {
        int top = 0, bottom = 0;
        double down = 0;
        sample_at(y, height, source.height, top, bottom, down);
        for (int x = 0; x < width; ++x) {
            int left = 0, right = 0;
            double across = 0;
            sample_at(x, width, source.width, left, right, across);
            for (int channel = 0; channel < 3; ++channel) {
                const auto at = [&](int row, int column) {
                    return static_cast<double>(source.rgb[row * stride + static_cast<size_t>(column) * 3 + channel]);
                };
                const double upper = at(top, left) + (at(top, right) - at(top, left)) * across;
                const double lower = at(bottom, left) + (at(bottom, right) - at(bottom, left)) * across;
                pixels[(static_cast<size_t>(y) * width + x) * 3 + channel] =
                    static_cast<uint8_t>(std::lround(upper + (lower - upper) * down));
            }
        }
    }
    return encode_jpeg(pixels.data(), pixels.size(), width, height, quality);
}

} // namespace orvane::sim::media
