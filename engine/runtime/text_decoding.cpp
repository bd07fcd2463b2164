/*
 * Turns the bytes of a text file into UTF-8 by trying the surest evidence first: a byte-order
 * mark, then well-formedness as UTF-8, and last a legacy character set picked from the process
 * locale. The legacy step goes through iconv when the locale names another set than Windows-1252,
 * and the built-in table takes over when iconv does not know the set or cannot read the text. The
 * table has to come last because it accepts every byte and so cannot report a wrong guess.
 */
#include "engine/runtime/text_decoding.h"

#include "engine/runtime/text.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace vemo {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kHighSurrogateFirst = 0xD800;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr char32_t kSurrogateEnd = 0xE000;
constexpr char32_t kSupplementaryFirst = 0x10000;
constexpr std::size_t kSurrogateBits = 10;

// Windows-1252's bytes 0x80..0x9F; the rest of the set is ISO 8859-1, which is Unicode itself.
constexpr std::array<char32_t, 32> kCp1252High{
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
constexpr unsigned char kCp1252HighFirst = 0x80;
constexpr unsigned char kCp1252HighLast = 0x9F;

std::string cp1252_to_utf8(std::string_view bytes) {
    std::string out;
    // An estimate only: ASCII stays one byte, while the other characters take two or three.
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < kCp1252HighFirst)
            out += c;
        else if (byte <= kCp1252HighLast)
            append_utf8(out, kCp1252High[byte - kCp1252HighFirst]);
        else
            append_utf8(out, byte);
    }
    return out;
}

// Owns one iconv descriptor; copying is deleted because two owners would close it twice. An
// unknown set does not throw, so valid() must be checked before convert() is called.
class Converter {
public:
    explicit Converter(const std::string& from) : cd_(iconv_open("UTF-8", from.c_str())) {}
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() {
        if (valid())
            iconv_close(cd_);
    }
    // iconv_open reports failure as -1 and not as null.
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // False when the text holds a byte sequence the set does not have.
    bool convert(std::string_view bytes, std::string& out) {
        constexpr std::size_t kChunk = 4096;
        out.clear();
        char* in = const_cast<char*>(bytes.data());
        std::size_t in_left = bytes.size();
        std::array<char, kChunk> buffer{};
        while (in_left > 0) {
            char* put = buffer.data();
            std::size_t put_left = buffer.size();
            // iconv moves `in` and `in_left` itself, so each pass resumes where the last one
            // stopped. What it produced is appended before the error check, since E2BIG only means
            // that the buffer is full. Any other error, including a sequence cut off at the end,
            // returns false and leaves a partial `out`.
            const std::size_t done = iconv(cd_, &in, &in_left, &put, &put_left);
            out.append(buffer.data(), buffer.size() - put_left);
            if (done == static_cast<std::size_t>(-1) && errno != E2BIG)
                return false;
        }
        return true;
    }

private:
    iconv_t cd_;
};

std::string utf16_to_utf8(std::string_view bytes, bool little_endian) {
    std::string out;
    out.reserve(bytes.size());
    const auto unit_at = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(little_endian ? (b << 8 | a) : (a << 8 | b));
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t unit = unit_at(i);
        if (unit < kHighSurrogateFirst || unit >= kSurrogateEnd) {
            append_utf8(out, unit);
            continue;
        }
        // The size test makes sure that a whole second unit follows before it is read.
        if (unit < kLowSurrogateFirst && i + 3 < bytes.size()) {
            const char32_t low = unit_at(i + 2);
            if (low >= kLowSurrogateFirst && low < kSurrogateEnd) {
                append_utf8(out, kSupplementaryFirst +
                                     ((unit - kHighSurrogateFirst) << kSurrogateBits) +
                                     (low - kLowSurrogateFirst));
                // Together with the loop's own step this passes all four bytes of the pair.
                i += 2;
                continue;
            }
        }
        // Only the unpaired unit is replaced; the unit after it is read on its own in the next
        // round.
        append_utf8(out, kReplacement);
    }
    if (i < bytes.size())
        append_utf8(out, kReplacement);
    return out;
}

} // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Char c = decode_utf8(bytes, i);
        if (!c.valid)
            return false;
        i += c.length;
    }
    return true;
}

std::string legacy_text_charset(std::string_view locale_codeset) {
    // Folding case and dropping punctuation lets "UTF-8" and "utf8" compare equal, and
    // "ANSI_X3.4-1968" become "ansix341968". The name is returned in its original spelling for
    // iconv.
    std::string name;
    for (const char c : locale_codeset)
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.empty() || name == "utf8" || name == "ansix341968" || name == "ascii" ||
        name == "usascii")
        return "cp1252";
    return std::string(locale_codeset);
}

std::string legacy_text_to_utf8(std::string_view bytes) {
    const char* codeset = nl_langinfo(CODESET);
    const std::string charset = legacy_text_charset(codeset ? codeset : "");
    if (charset != "cp1252") {
        Converter converter(charset);
        std::string out;
        // After a failure the partial result is dropped and the table decodes the whole input from
        // its start.
        if (converter.valid() && converter.convert(bytes, out))
            return out;
    }
    return cp1252_to_utf8(bytes);
}

std::string decode_text_file_bytes(std::string_view bytes) {
    // Unlike the UTF-16 marks, this one does not settle the matter: the rest must still pass the
    // validity check below, or it is read as legacy text.
    if (bytes.starts_with(kUtf8Mark))
        bytes.remove_prefix(kUtf8Mark.size());
    else if (bytes.starts_with("\xFF\xFE"))
        return utf16_to_utf8(bytes.substr(2), true);
    else if (bytes.starts_with("\xFE\xFF"))
        return utf16_to_utf8(bytes.substr(2), false);
    if (is_valid_utf8(bytes))
        return std::string(bytes);
    return legacy_text_to_utf8(bytes);
}

} // namespace vemo
