// The converter window's control and menu command ids, each named once. A button's id is also its
// command id, and the File and Batch menu items repeat those commands under ids of their own.
// The numbers are fixed: the tools and the stored test expectations use them. Constants only.
#pragma once

namespace vemo::gui {

// The toolbar, the Output card and the bottom row.
inline constexpr int kAddFilesButton = 100;
inline constexpr int kAddFolderButton = 101;
inline constexpr int kRemoveButton = 102;
inline constexpr int kClearButton = 103;
inline constexpr int kOutputBrowseButton = 115;
inline constexpr int kStartButton = 117;
inline constexpr int kCancelButton = 118;
inline constexpr int kOpenOutputButton = 119;
inline constexpr int kSubtitleBrowseButton = 139; // beside the Subtitle file row
inline constexpr int kMontageButton = 142;

// The top band, the task sidebar, the job list and the status and log at the bottom.
inline constexpr int kLanguageCombo = 104;
inline constexpr int kJobList = 105;
inline constexpr int kOutputFolderEdit = 114;
inline constexpr int kStatusLine = 120;
inline constexpr int kLogEdit = 121;
inline constexpr int kOverallProgressLabel = 123;
inline constexpr int kTaskSidebarId = 125;

// The option rows' controls, in the order of the rows, and the Size row's two edits.
inline constexpr int kVideoCodecRowCombo = 106;
inline constexpr int kAudioCodecRowCombo = 107;
inline constexpr int kHardwareRowCombo = 113;
inline constexpr int kPresetRowCombo = 110;
inline constexpr int kQualityRowEdit = 111;
inline constexpr int kSizeRowCombo = 122;
inline constexpr int kTargetSizeRowEdit = 126;
inline constexpr int kRotationRowCombo = 127;
inline constexpr int kFlipRowCombo = 128;
inline constexpr int kStartTimeRowEdit = 129;
inline constexpr int kEndTimeRowEdit = 130;
inline constexpr int kBitrateRowEdit = 131;
inline constexpr int kSampleRateRowEdit = 132;
inline constexpr int kGainRowEdit = 133;
inline constexpr int kImageFormatRowCombo = 134;
inline constexpr int kFrameFormatRowCombo = 135;
inline constexpr int kIntervalRowEdit = 136;
inline constexpr int kMaxFramesRowEdit = 137;
inline constexpr int kSubtitleFileRowEdit = 138;
inline constexpr int kSubtitleFormatRowCombo = 140;
inline constexpr int kSubtitleOffsetRowEdit = 141;
inline constexpr int kConcurrentFilesRowEdit = 112;
inline constexpr int kWidthEdit = 108;
inline constexpr int kHeightEdit = 109;

// The menu bar: File, Batch, Language (one item per interface language) and Help.
inline constexpr int kMenuAddFiles = 2000;
inline constexpr int kMenuAddFolder = 2001;
inline constexpr int kMenuRemove = 2002;
inline constexpr int kMenuClear = 2003;
inline constexpr int kMenuExit = 2004;
inline constexpr int kMenuStart = 2005;
inline constexpr int kMenuCancel = 2006;
inline constexpr int kMenuOpenOutput = 2007;
inline constexpr int kMenuAbout = 2008;
inline constexpr int kMenuMontage = 2009;
inline constexpr int kMenuSetupWizard = 2010;
inline constexpr int kMenuShortcuts = 2011;
inline constexpr int kMenuUserGuide = 2012;
inline constexpr int kMenuCheckUpdates = 2014;
inline constexpr int kMenuFirstLanguage = 2100;
inline constexpr int kMenuLastLanguage = 2109;

} // namespace vemo::gui
