// Installed fonts, read once from fontconfig, and the matching of the font families the design
// names (Windows families such as "Segoe UI", "Arial", "Consolas") to installed ones.
// Thread-safe: the font list is read once on first use and never changes afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemo::platform {

struct FontFace {
    std::string family;         // as fontconfig lists it, e.g. "DejaVu Sans"
    std::string style;          // e.g. "Bold Oblique"
    std::filesystem::path file; // the font file (TrueType, OpenType or a collection)
    int weight = 400;           // CSS-like weight, 400 regular, 700 bold
    bool italic = false;
    bool fixed_pitch = false;
};

// Every installed font face, in fontconfig's order; empty when fontconfig finds none (for
// instance under FONTCONFIG_FILE naming an empty configuration).
const std::vector<FontFace>& installed_fonts();

// The installed family that stands for `family`: the family itself when fontconfig lists it
// exactly (compared without regard to ASCII case), else the installed stand-in of a family the
// design names ("Segoe UI", "Segoe UI Semibold", "Tahoma" -> "DejaVu Sans"; "Arial" ->
// "Liberation Sans"; "Times New Roman" -> "Liberation Serif"; "Consolas" -> a fixed-pitch family),
// else an empty string. Never a silent substitute for an unknown family.
std::string resolve_font_family(std::string_view family);

// True when resolve_font_family(family) is not empty.
bool font_family_installed(std::string_view family);

// Whether a design family asks for a heavier weight than its stand-in's regular face
// ("Segoe UI Semibold" -> true).
bool design_family_is_bold(std::string_view family);

// The file of the installed face that best matches the family (resolved as above), weight and
// slant; nullopt when the family does not resolve or has no face.
std::optional<std::filesystem::path> font_file_for(std::string_view family, bool bold = false,
                                                   bool italic = false);

// Every installed face of the family that stands for `family` (resolved as above), including
// faces that carry it as a secondary or localised name; empty when it does not resolve.
std::vector<FontFace> faces_of_family(std::string_view family);

// A font file's first face (index 0) as fontconfig lists it at the time of the call.
struct FontFileFace {
    std::string family;
    std::string style;
    std::string full_name; // empty when the font names none
    std::filesystem::path file;
};

// Every listed font file's first face, read from a fresh configuration, so fonts installed
// while the program runs show up (unlike installed_fonts, which is read once). Any thread.
std::vector<FontFileFace> scan_font_files();

} // namespace vemo::platform
