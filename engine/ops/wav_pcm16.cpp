/*
 * Writes and reads 16-bit PCM WAV files through C stdio. Header numbers are packed and unpacked
 * byte by byte as little-endian by small helpers shared in both directions. The writer checks its
 * arguments, builds the whole header in memory, then sends header and samples and reports a
 * failure from any write, flush or close. The reader walks the chunks until it meets the sample
 * data, remembers the format seen on the way, and compares the declared size with the real file
 * before allocating.
 */
#include "engine/ops/wav_pcm16.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vemo {
namespace {

// unique_ptr calls this only for a non-null handle, so a failed fopen needs no special case. The
// result of fclose is lost here, which is why the writer closes by hand.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The largest data size whose RIFF size (data + 36) still fits 32 bits.
constexpr std::uint64_t max_data_bytes = 0xFFFFFFFFull - 36;

// Shifts make the stored order independent of the host: 0x1234 becomes the bytes 34 12.
void put_u16(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

void put_u32(unsigned char* p, std::uint32_t v) {
    put_u16(p, v & 0xFFFF);
    put_u16(p + 2, v >> 16);
}

std::uint32_t get_u16(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
}

std::uint32_t get_u32(const unsigned char* p) {
    return get_u16(p) | (get_u16(p + 2) << 16);
}

bool read_exact(std::FILE* f, void* buffer, std::size_t n) {
    return std::fread(buffer, 1, n, f) == n;
}

// Bytes between the read position and the end of the file; -1 when it cannot be told.
std::int64_t bytes_left(std::FILE* f) {
    // The position is put back after measuring, because the caller goes on to read the samples
    // from it.
    const off_t here = ftello(f);
    if (here < 0 || fseeko(f, 0, SEEK_END) != 0)
        return -1;
    const off_t end = ftello(f);
    if (fseeko(f, here, SEEK_SET) != 0 || end < here)
        return -1;
    return static_cast<std::int64_t>(end - here);
}

} // namespace

bool write_wav_pcm16(const std::filesystem::path& file, int rate, int channels,
                     const std::int16_t* samples, std::uint64_t frames, std::string& error) {
    error.clear();
    if (rate < 1 || channels < 1) {
        error = "invalid WAV format";
        return false;
    }
    // A bad rate or channel count is refused before this point and leaves an existing file
    // untouched; from here on the old content is gone.
    FilePtr f(std::fopen(file.c_str(), "wb"));
    if (!f) {
        error = "cannot create the WAV file";
        return false;
    }
    // frames * channels * 2 overflows 64 bits only far beyond the limit; check by division.
    const std::uint64_t frame_bytes = static_cast<std::uint64_t>(channels) * 2;
    // For stereo a frame is 4 bytes, so at most 1073741814 frames pass. This also keeps the 32-bit
    // cast below and bytes + 36 from wrapping.
    if (frames > max_data_bytes / frame_bytes) {
        error = "the audio is too long for a WAV file";
        return false;
    }
    const auto bytes = static_cast<std::uint32_t>(frames * frame_bytes);

    std::array<unsigned char, 44> header{};
    std::memcpy(header.data(), "RIFF", 4);
    put_u32(header.data() + 4, bytes + 36);
    std::memcpy(header.data() + 8, "WAVE", 4);
    std::memcpy(header.data() + 12, "fmt ", 4);
    put_u32(header.data() + 16, 16);
    put_u16(header.data() + 20, 1);
    put_u16(header.data() + 22, static_cast<std::uint32_t>(channels));
    put_u32(header.data() + 24, static_cast<std::uint32_t>(rate));
    // Bytes per second: 44100 Hz stereo gives 44100 * 2 * 2 = 176400.
    put_u32(header.data() + 28,
            static_cast<std::uint32_t>(rate) * static_cast<std::uint32_t>(channels) * 2);
    put_u16(header.data() + 32, static_cast<std::uint32_t>(channels) * 2);
    put_u16(header.data() + 34, 16);
    std::memcpy(header.data() + 36, "data", 4);
    put_u32(header.data() + 40, bytes);

    bool ok = std::fwrite(header.data(), 1, header.size(), f.get()) == header.size();
    // Zero frames leave just the 44-byte header, which read_wav_pcm16 refuses as having no audio.
    if (ok && bytes > 0 && samples)
        ok = std::fwrite(samples, 1, bytes, f.get()) == bytes;
    // The call stands before the && so that it runs even after a failed write.
    ok = std::fflush(f.get()) == 0 && ok;
    // Buffered data may fail only at closing, so the result counts. release() keeps FileCloser
    // from closing the handle a second time.
    ok = std::fclose(f.release()) == 0 && ok;
    if (!ok) {
        error = "cannot write the WAV file";
        return false;
    }
    return true;
}

bool read_wav_pcm16(const std::filesystem::path& file, std::vector<std::int16_t>& samples,
                    int& rate, int& channels, std::string& error) {
    error.clear();
    samples.clear();
    FilePtr f(std::fopen(file.c_str(), "rb"));
    if (!f) {
        error = "cannot open the WAV file";
        return false;
    }
    unsigned char riff[12];
    if (!read_exact(f.get(), riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        error = "the file is not a RIFF/WAVE file";
        return false;
    }

    // Reset only once the RIFF header is accepted; an earlier failure leaves the caller's values
    // as they were.
    rate = 0;
    channels = 0;
    bool have_format = false;
    bool have_data = false;
    std::uint32_t data_size = 0;
    unsigned char chunk[8];
    // Stops at the data chunk with the read position on its first sample, or when fewer than 8
    // bytes remain. A format chunk placed after the data is therefore not seen.
    while (read_exact(f.get(), chunk, sizeof chunk)) {
        const std::uint32_t size = get_u32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            have_data = true;
            data_size = size;
            break;
        }
        // RIFF pads odd chunks to even length, so an unknown chunk of 5 bytes is skipped as 6. The
        // sum is 64-bit so that the largest size cannot wrap.
        std::int64_t skip = static_cast<std::int64_t>(size) + (size & 1u);
        // A format chunk shorter than its 16 fixed bytes is not a format; it is skipped as
        // an unknown chunk rather than read into the next chunk's header.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            unsigned char fmt[16];
            if (!read_exact(f.get(), fmt, sizeof fmt))
                break;
            if (get_u16(fmt) != 1 || get_u16(fmt + 14) != 16) {
                error = "only 16-bit PCM WAV files are supported";
                return false;
            }
            channels = static_cast<int>(get_u16(fmt + 2));
            rate = static_cast<int>(get_u32(fmt + 4));
            have_format = true;
            skip = static_cast<std::int64_t>(size) - 16;
        }
        if (skip > 0 && fseeko(f.get(), skip, SEEK_CUR) != 0)
            break;
    }

    if (!have_format || !have_data || data_size == 0) {
        error = "the WAV file has no 16-bit PCM audio";
        return false;
    }
    // The declared size is checked against the file before it sizes an allocation, so a damaged
    // header cannot ask for 4 GiB.
    const std::int64_t needed = static_cast<std::int64_t>(data_size / 2) * 2; // odd byte ignored
    // An unknown length comes back as -1, which is below any needed size and so is refused too.
    const std::int64_t left = bytes_left(f.get());
    if (left < needed) {
        error = "the WAV file ends in the middle of a sample";
        return false;
    }
    samples.resize(data_size / 2);
    if (!read_exact(f.get(), samples.data(), samples.size() * sizeof(std::int16_t))) {
        samples.clear();
        error = "the WAV file ends in the middle of a sample";
        return false;
    }
    return true;
}

} // namespace vemo
