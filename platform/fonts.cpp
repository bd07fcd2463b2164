#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace vemo::platform {
namespace {

// These deleters let unique_ptr free the fontconfig objects on each early return below.
struct ConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

// A face as listed, plus what matching needs beyond the public record: every family name the
// font carries (localised and secondary names too) and its width.
struct Entry {
    std::vector<std::string> families;
    int width = FC_WIDTH_NORMAL;
};

// Index i must describe the same face in both lists, so they are only appended to together.
struct Catalog {
    std::vector<FontFace> faces;
    std::vector<Entry> entries; // parallel to faces
};

// Works without the locale and leaves bytes outside A to Z alone, so UTF-8 names pass through
// unharmed.
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

// The string fontconfig hands out belongs to the pattern, so it is copied before the font set is
// freed. A missing value or an index past the last one gives an empty string, which ends the loop
// over family names in read_catalog.
std::string string_at(FcPattern* pattern, const char* object, int index) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, index, &value) != FcResultMatch || value == nullptr)
        return {};
    return reinterpret_cast<const char*>(value);
}

// Tries the property as an integer, then as a double cut towards zero, and falls back when it is
// missing or of another type.
int int_or(FcPattern* pattern, const char* object, int fallback) {
    int value = 0;
    if (FcPatternGetInteger(pattern, object, 0, &value) == FcResultMatch)
        return value;
    double real = 0;
    if (FcPatternGetDouble(pattern, object, 0, &real) == FcResultMatch)
        return static_cast<int>(real);
    return fallback;
}

Catalog read_catalog() {
    Catalog catalog;
    // A private configuration: it reads the same files as everyone's, but leaves the
    // process-wide one (which Qt uses) alone.
    std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
    // An empty catalogue from a failure here is kept by catalog() for the rest of the run.
    if (!config)
        return catalog;
    // A pattern with no properties matches every font.
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    // The listed fonts carry only the properties named here, so one that is read below must be
    // added here as well, or its fallback is used.
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_WEIGHT, FC_SLANT, FC_SPACING, FC_WIDTH,
                         static_cast<char*>(nullptr)));
    if (!pattern || !objects)
        return catalog;
    std::unique_ptr<FcFontSet, FontSetDeleter> set(
        FcFontList(config.get(), pattern.get(), objects.get()));
    if (!set)
        return catalog;
    catalog.faces.reserve(static_cast<std::size_t>(set->nfont));
    catalog.entries.reserve(static_cast<std::size_t>(set->nfont));
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FontFace face;
        face.family = string_at(font, FC_FAMILY, 0);
        face.file = string_at(font, FC_FILE, 0);
        // Skipped before either list grows, which keeps them parallel. A face needs a family to be
        // matched and a file to be used.
        if (face.family.empty() || face.file.empty())
            continue;
        face.style = string_at(font, FC_STYLE, 0);
        // Fontconfig has its own weight scale: its regular 80 becomes 400 and its bold 200 becomes
        // 700. A weight it cannot convert comes back negative and is taken as 400.
        face.weight = FcWeightToOpenType(int_or(font, FC_WEIGHT, FC_WEIGHT_REGULAR));
        if (face.weight <= 0)
            face.weight = 400;
        // Oblique faces count as italic too.
        face.italic = int_or(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
        const int spacing = int_or(font, FC_SPACING, FC_PROPORTIONAL);
        // Dual-width fonts are not counted as fixed pitch.
        face.fixed_pitch = spacing == FC_MONO || spacing == FC_CHARCELL;
        Entry entry;
        entry.width = int_or(font, FC_WIDTH, FC_WIDTH_NORMAL);
        // Index 0 is the family already read above; the names after it are the secondary and
        // localised ones.
        for (int n = 0;; ++n) {
            std::string name = string_at(font, FC_FAMILY, n);
            if (name.empty())
                break;
            entry.families.push_back(std::move(name));
        }
        catalog.faces.push_back(std::move(face));
        catalog.entries.push_back(std::move(entry));
    }
    return catalog;
}

// Loads a new configuration on each call instead of using catalog(), which is how newly installed
// fonts are noticed.
std::vector<FontFileFace> read_font_files() {
    std::vector<FontFileFace> files;
    std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
    if (!config)
        return files;
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(
        FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_FILE, FC_INDEX, static_cast<char*>(nullptr)));
    if (!pattern || !objects)
        return files;
    std::unique_ptr<FcFontSet, FontSetDeleter> set(
        FcFontList(config.get(), pattern.get(), objects.get()));
    if (!set)
        return files;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        // A collection lists a face for each index, so keeping index 0 gives one record for the
        // file. A face without an index counts as 0.
        if (int_or(font, FC_INDEX, 0) != 0)
            continue;
        FontFileFace face;
        face.file = string_at(font, FC_FILE, 0);
        if (face.file.empty())
            continue;
        face.family = string_at(font, FC_FAMILY, 0);
        face.style = string_at(font, FC_STYLE, 0);
        face.full_name = string_at(font, FC_FULLNAME, 0);
        files.push_back(std::move(face));
    }
    return files;
}

const Catalog& catalog() {
    // C++ initialises a local static once even when several threads arrive together, so the first
    // caller reads the fonts and the others wait.
    static const Catalog instance = read_catalog();
    return instance;
}

// The installed spelling of `family` when some face carries that name, else empty.
std::string listed_family(std::string_view family) {
    if (family.empty())
        return {};
    // Returns the name that matched, which may be a secondary one and differ from the face's first
    // family. Callers therefore compare it through carries_family, not with FontFace::family.
    for (const Entry& entry : catalog().entries)
        for (const std::string& name : entry.families)
            if (equal_ignoring_ascii_case(name, family))
                return name;
    return {};
}

bool carries_family(const Entry& entry, std::string_view family) {
    return std::any_of(entry.families.begin(), entry.families.end(), [&](const std::string& name) {
        return equal_ignoring_ascii_case(name, family);
    });
}

struct DesignFamily {
    std::string_view name;
    std::array<std::string_view, 3> stand_ins; // first installed one wins
    bool bold;
    // Allows stand_in_for to fall back on any fixed-pitch family.
    bool fixed_pitch;
};

// Windows families the design names, and the installed families of the same kind and metrics.
constexpr std::array<DesignFamily, 6> design_families{{
    {"Segoe UI", {"DejaVu Sans", "Noto Sans", "Liberation Sans"}, false, false},
    {"Segoe UI Semibold", {"DejaVu Sans", "Noto Sans", "Liberation Sans"}, true, false},
    {"Tahoma", {"DejaVu Sans", "Noto Sans", "Liberation Sans"}, false, false},
    {"Arial", {"Liberation Sans", "DejaVu Sans", "Noto Sans"}, false, false},
    {"Times New Roman", {"Liberation Serif", "DejaVu Serif", "Noto Serif"}, false, false},
    {"Consolas", {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono"}, false, true},
}};

const DesignFamily* design_family(std::string_view family) {
    for (const DesignFamily& design : design_families)
        if (equal_ignoring_ascii_case(design.name, family))
            return &design;
    return nullptr;
}

std::string stand_in_for(const DesignFamily& design) {
    for (std::string_view candidate : design.stand_ins) {
        std::string listed = listed_family(candidate);
        if (!listed.empty())
            return listed;
    }
    if (!design.fixed_pitch)
        return {};
    // Any fixed-pitch family serves for code and numbers; a proportional one would not.
    for (const FontFace& face : catalog().faces)
        if (face.fixed_pitch)
            return face.family;
    return {};
}

} // namespace

const std::vector<FontFace>& installed_fonts() {
    return catalog().faces;
}

std::string resolve_font_family(std::string_view family) {
    std::string listed = listed_family(family);
    if (!listed.empty())
        return listed;
    const DesignFamily* design = design_family(family);
    return design ? stand_in_for(*design) : std::string();
}

bool font_family_installed(std::string_view family) {
    return !resolve_font_family(family).empty();
}

// Answers from the table alone, even when the family itself is installed, so font_file_for
// compares names before relying on it.
bool design_family_is_bold(std::string_view family) {
    const DesignFamily* design = design_family(family);
    return design != nullptr && design->bold;
}

std::vector<FontFace> faces_of_family(std::string_view family) {
    std::vector<FontFace> faces;
    const std::string resolved = resolve_font_family(family);
    if (resolved.empty())
        return faces;
    const Catalog& all = catalog();
    for (std::size_t i = 0; i < all.faces.size(); ++i)
        if (carries_family(all.entries[i], resolved))
            faces.push_back(all.faces[i]);
    return faces;
}

// Scores each face of the resolved family by its distance from the request and returns the file
// with the lowest score. The match is the nearest one, so a family without a bold face still gives
// a file.
std::optional<std::filesystem::path> font_file_for(std::string_view family, bool bold,
                                                   bool italic) {
    const std::string resolved = resolve_font_family(family);
    if (resolved.empty())
        return std::nullopt;
    // A stand-in's regular face is lighter than the design's semibold; an installed family of
    // that name already is the weight asked for.
    if (!equal_ignoring_ascii_case(resolved, family) && design_family_is_bold(family))
        bold = true;
    // "Segoe UI Semibold" standing on "DejaVu Sans" reaches this point with bold set, so 700 is
    // wanted.
    const int wanted_weight = bold ? 700 : 400;
    const Catalog& all = catalog();
    std::optional<std::filesystem::path> best;
    // Means nothing until best holds a file.
    long best_score = 0;
    for (std::size_t i = 0; i < all.faces.size(); ++i) {
        const Entry& entry = all.entries[i];
        if (!carries_family(entry, resolved))
            continue;
        const FontFace& face = all.faces[i];
        // Slant matters most, then weight, then width (a condensed face shares the family name
        // of its regular one in some families).
        long score = std::labs(static_cast<long>(face.weight) - wanted_weight);
        // Far above the usual weight differences: for an upright regular request, an upright bold
        // face scores 300 and a regular italic one 10000, so the bold wins.
        if (face.italic != italic)
            score += 10000;
        // A condensed face of width 75 against the normal 100 adds 4 * 25 = 100, as much as one
        // weight step.
        score += 4L * std::labs(static_cast<long>(entry.width) - FC_WIDTH_NORMAL);
        // The strict comparison keeps the first listed face on a tie.
        if (!best || score < best_score) {
            best = face.file;
            best_score = score;
        }
    }
    return best;
}

std::vector<FontFileFace> scan_font_files() {
    return read_font_files();
}

} // namespace vemo::platform
