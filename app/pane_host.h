// What the converter window keeps for its bottom panes: the cut lists the user made in the edit
// pane (one per file for the trim tasks, one for the merge tasks with the files it was made for),
// the trim texts last exchanged with the pane, and how a batch takes the cut lists over.
// Plain values and pure functions; the window uses them on the user-interface thread only.
#pragma once

#include "engine/batch/options.h"
#include "shell/job_list_row.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

namespace vemo::gui {

struct PaneCutLists {
    // Files cut into two or more segments, by input path (path order and equality).
    std::map<std::filesystem::path, std::vector<TimelinePart>> file_cuts;
    std::vector<TimelinePart> merge_cuts;
    std::vector<std::filesystem::path> merge_sources; // the files merge_cuts was made for
    // The Start time and End time texts last exchanged with the edit pane, so that the pane is
    // not handed its own range back.
    QString remembered_start;
    QString remembered_end;
};

// A message from a bottom pane to the window: the number of the pane that sent it and, for a
// trim range, the in and out point in milliseconds (-1 for none).
struct PaneMessage {
    std::uint64_t pane = 0;
    qint64 a = -1;
    qint64 b = -1;
};

// The tasks whose pane is the edit pane over the selected file or over every file.
bool is_trim_task(int task);
bool uses_edit_pane(int task);
bool is_audio_pane_task(int task);

// "hh:mm:ss.mmm" of the seconds rounded to whole milliseconds, the hours not limited; a negative
// value gives an empty text. 83.5 gives "00:01:23.500".
QString format_trim_time(double seconds);

// The cut lists a batch of `task` over `rows` renders: for the trim tasks each row's stored list
// in row order; for the merge tasks the merge list while it was made for exactly these rows (same
// count and order); otherwise none.
std::vector<TimelinePart> batch_cut_parts(const PaneCutLists& cuts, int task,
                                          const std::vector<JobListRow>& rows);

} // namespace vemo::gui
