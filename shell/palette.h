// The one fixed dark palette of the desktop program (nothing comes from the system's colour
// settings or theme) and its form as a Qt palette and style for the whole application.
// The colours are constants; dark_palette is safe from any thread, apply_dark_style is called on
// the user-interface thread after the QApplication exists.
#pragma once

#include <QColor>
#include <QPalette>

namespace vemo::gui {

inline constexpr QColor kWindowBackground{27, 29, 33};       // #1B1D21
inline constexpr QColor kHeaderBand{34, 36, 40};             // #222428
inline constexpr QColor kBorder{57, 61, 68};                 // #393D44
inline constexpr QColor kPanel{36, 39, 43};                  // #24272B
inline constexpr QColor kInput{43, 47, 53};                  // #2B2F35
inline constexpr QColor kList{31, 33, 37};                   // #1F2125
inline constexpr QColor kLog{23, 25, 28};                    // #17191C
inline constexpr QColor kText{232, 234, 237};                // #E8EAED
inline constexpr QColor kSecondaryText{155, 163, 173};       // #9BA3AD
inline constexpr QColor kMutedText{107, 114, 122};           // #6B727A
inline constexpr QColor kAccent{47, 129, 247};               // #2F81F7
inline constexpr QColor kAccentLight{76, 150, 255};          // #4C96FF
inline constexpr QColor kSuccess{46, 160, 67};               // #2EA043
inline constexpr QColor kSuccessLight{58, 185, 82};          // #3AB952
inline constexpr QColor kDangerBorder{208, 90, 90};          // #D05A5A
inline constexpr QColor kDangerFill{140, 51, 51};            // #8C3333
inline constexpr QColor kDangerHot{201, 74, 74};             // #C94A4A
inline constexpr QColor kDangerPressed{184, 58, 58};         // #B83A3A
inline constexpr QColor kFailure{240, 106, 106};             // #F06A6A
inline constexpr QColor kRunning{227, 179, 65};              // #E3B341
inline constexpr QColor kButtonBorder{70, 75, 83};           // #464B53
inline constexpr QColor kButtonFill{48, 52, 58};             // #30343A
inline constexpr QColor kButtonHot{59, 64, 72};              // #3B4048
inline constexpr QColor kButtonPressed{39, 42, 47};          // #272A2F
inline constexpr QColor kWhite{255, 255, 255};               // #FFFFFF
inline constexpr QColor kSidebarTop{34, 36, 40};             // #222428, gradient start
inline constexpr QColor kSidebarBottom{24, 26, 30};          // #181A1E, gradient end
inline constexpr QColor kSidebarHover{46, 51, 58};           // #2E333A
inline constexpr QColor kSidebarRowText{196, 202, 210};      // #C4CAD2
inline constexpr QColor kSidebarRowIcon{138, 147, 158};      // #8A939E
inline constexpr QColor kSidebarGroupHeading{126, 135, 147}; // #7E8793
inline constexpr QColor kSidebarScrollTrack{42, 46, 52};     // #2A2E34
inline constexpr QColor kSidebarScrollThumb{85, 92, 102};    // #555C66

// The palette's roles for Qt's standard widgets: window and base colours, texts, buttons, the
// accent as highlight, and muted text for every disabled role.
QPalette dark_palette();

// Fusion style with dark_palette() for the whole application; does nothing without a
// QApplication.
void apply_dark_style();

} // namespace vemo::gui
