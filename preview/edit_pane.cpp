/*
 * Edits a timeline kept as an ordered list of segments, each a span of one source. Timeline
 * positions are not stored: they are sums of the lengths before them, so removing or trimming a
 * segment shifts what follows. A typical edit turns the marked range or selected segment into
 * timeline seconds, stops playback, saves a copy of the whole list for undo, changes the list and
 * ends in after_edit(), which brings playhead, selection and view back into bounds and informs the
 * window. Segments name sources by index, while the clipboard and the exported cut list use paths
 * and microseconds, which outlive a change of sources.
 */
#include "preview/edit_pane.h"

#include "engine/runtime/logger.h"

#include <algorithm>
#include <cmath>

namespace vemo::gui {
namespace {

// All of these lengths are in seconds. Pieces under kMinSegment are treated as rounding leftovers,
// not as material.
constexpr double kMinSegment = 0.0001;
constexpr double kSplitMargin = 0.025;
constexpr double kRestoreMin = 0.05;
constexpr double kTrimMin = 0.05;
constexpr std::size_t kUndoLimit = 100;

// Rounds to the nearest microsecond; a plain cast would drop a whole unit when the product lands
// just below an integer.
std::int64_t to_us(double seconds) {
    return std::llround(seconds * 1'000'000.0);
}

} // namespace

double EditPane::total_duration() const {
    double total = 0.0;
    for (const EditSegment& s : segments_)
        total += s.length();
    return total;
}

// An index equal to or past the segment count gives the total duration, and a negative one gives
// 0.
double EditPane::segment_start(int index) const {
    double c = 0.0;
    for (int i = 0; i < index && i < static_cast<int>(segments_.size()); ++i)
        c += segments_[static_cast<std::size_t>(i)].length();
    return c;
}

// A time on a boundary belongs to the later segment: with lengths 2 and 3, t = 2 gives index 1,
// offset 0. Times at or past the end fall to the last segment with the offset clamped to its
// length, so t = 9 gives index 1, offset 3. Returns -1, leaving `offset` unwritten, only when
// there are no segments.
int EditPane::segment_at(double t, double* offset) const {
    if (segments_.empty())
        return -1;
    double c = 0.0;
    int found = static_cast<int>(segments_.size()) - 1;
    double start = 0.0;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const double len = segments_[i].length();
        if (t < c + len) {
            found = static_cast<int>(i);
            start = c;
            break;
        }
        start = c;
        c += len;
    }
    if (offset) {
        const double len = segments_[static_cast<std::size_t>(found)].length();
        *offset = std::clamp(t - start, 0.0, len);
    }
    return found;
}

// Cuts the segment under t in two without touching history; callers that need undo save the list
// themselves. Refuses when either half would be shorter than kSplitMargin.
bool EditPane::split_at(double t) {
    double o = 0.0;
    const int i = segment_at(t, &o);
    if (i < 0)
        return false;
    // Copied by value because the insert below may reallocate the vector. A span 10 to 14 split at
    // offset 1.5 becomes 10 to 11.5 and 11.5 to 14.
    const EditSegment seg = segments_[static_cast<std::size_t>(i)];
    if (o < kSplitMargin || seg.length() - o < kSplitMargin)
        return false;
    segments_[static_cast<std::size_t>(i)].out_s = seg.in_s + o;
    segments_.insert(segments_.begin() + i + 1, EditSegment{seg.source, seg.in_s + o, seg.out_s});
    return true;
}

// The first usable video source with a known rate sets one frame grid for the whole timeline, even
// where other sources run at another rate.
double EditPane::frame_step() const {
    for (const EditSource& s : sources_)
        if (s.usable && s.details.has_video && s.details.fps > 0)
            return 1.0 / s.details.fps;
    return audio_only_ ? 0.01 : 1.0 / 30.0;
}

// At 25 fps a step is 0.04 s, so 1.03 goes to frame 26, or 1.04. The clamp comes last, so a result
// at the very end may lie off the grid.
double EditPane::snap_to_frame(double t) const {
    const double step = frame_step();
    return std::clamp(std::round(t / step) * step, 0.0, total_duration());
}

// Rebuilds the list from what each segment keeps before a and after b; a segment holding the whole
// range yields two pieces. With two 4 s segments that start at source time 0, deleting 3 to 5
// leaves 0 to 3 of the first and 1 to 4 of the second. Needs a <= b.
void EditPane::delete_range(double a, double b) {
    std::vector<EditSegment> out;
    double s = 0.0;
    for (const EditSegment& seg : segments_) {
        const double e = s + seg.length();
        if (a - s > 0.000001)
            out.push_back({seg.source, seg.in_s, seg.in_s + (std::min(e, a) - s)});
        if (e - b > 0.000001)
            out.push_back({seg.source, seg.in_s + (std::max(s, b) - s), seg.out_s});
        s = e;
    }
    // Drops slivers left when a range edge almost meets a segment edge.
    std::erase_if(out, [](const EditSegment& p) { return p.length() < kMinSegment; });
    segments_ = std::move(out);
}

// A marked range wins over a selected segment. The range may have been dragged backwards, so its
// ends are put in order here. When it returns false, a and b are unchanged.
bool EditPane::command_range(double& a, double& b) const {
    if (range_active_) {
        a = std::min(range_anchor_, range_end_);
        b = std::max(range_anchor_, range_end_);
        return true;
    }
    if (selected_ >= 0 && selected_ < static_cast<int>(segments_.size())) {
        a = segment_start(selected_);
        b = a + segments_[static_cast<std::size_t>(selected_)].length();
        return true;
    }
    return false;
}

// Must run before the list changes, since it saves the list as it stands. A new edit also ends the
// redo branch.
void EditPane::push_undo() {
    undo_.push_back(segments_);
    if (undo_.size() > kUndoLimit)
        undo_.erase(undo_.begin());
    redo_.clear();
}

// The playhead and selection are corrected first because the edit may have shortened the list they
// point into.
void EditPane::after_edit() {
    playhead_ = std::clamp(playhead_, 0.0, total_duration());
    if (selected_ >= static_cast<int>(segments_.size()))
        selected_ = -1;
    clamp_view();
    request_frame();
    call(hooks_.edited);
    call(hooks_.repaint);
}

void EditPane::split_at_playhead() {
    const double t = snap_to_frame(playhead_);
    // split_at() changes the list in place and may refuse, so the old list is held aside and
    // enters history only if the split happened.
    std::vector<EditSegment> copy = segments_;
    if (!split_at(t))
        return;
    undo_.push_back(std::move(copy));
    redo_.clear();
    after_edit();
}

void EditPane::copy_selection(bool cut) {
    double a = 0.0;
    double b = 0.0;
    if (!command_range(a, b) || b - a < kMinSegment)
        return;
    // Reached only with a valid range, so a refused command keeps the earlier clipboard contents.
    clipboard_.parts.clear();
    double s = 0.0;
    for (const EditSegment& seg : segments_) {
        const double e = s + seg.length();
        const double lo = std::max(s, a);
        const double hi = std::min(e, b);
        // Moves the overlap from timeline to source time: for a segment starting at 4 on the
        // timeline and at 10 in its source, timeline 5 becomes 11 s.
        if (hi - lo > 0.000001 && seg.source >= 0 && seg.source < static_cast<int>(sources_.size()))
            clipboard_.parts.push_back({sources_[static_cast<std::size_t>(seg.source)].path,
                                        to_us(seg.in_s + lo - s), to_us(seg.in_s + hi - s)});
        s = e;
    }
    if (!cut) {
        call(hooks_.repaint);
        return;
    }
    stop_playback();
    push_undo();
    delete_range(a, b);
    if (segments_.empty()) {
        // Cutting everything would leave nothing to edit: it has acted as a copy.
        segments_ = std::move(undo_.back());
        undo_.pop_back();
        call(hooks_.repaint);
        return;
    }
    range_active_ = false;
    selected_ = -1;
    // The gap has closed, so a is now where the material after the cut begins.
    playhead_ = a;
    after_edit();
}

// Parts are matched to this pane's usable sources by path, and those without a match are skipped.
// All checks come before the list is touched, so a paste with nothing to insert beeps and adds no
// undo step.
void EditPane::paste() {
    std::vector<EditSegment> inserted;
    double length = 0.0;
    for (const vemo::TimelinePart& part : clipboard_.parts) {
        const int i = source_index(part.source, true);
        if (i < 0)
            continue;
        const double d = sources_[static_cast<std::size_t>(i)].details.duration_s;
        const double in = std::clamp(static_cast<double>(part.start_us) / 1e6, 0.0, d);
        const double out = std::clamp(static_cast<double>(part.end_us) / 1e6, 0.0, d);
        if (out - in > kMinSegment) {
            inserted.push_back({i, in, out});
            length += out - in;
        }
    }
    if (inserted.empty()) {
        call(hooks_.beep);
        return;
    }
    stop_playback();
    push_undo();
    const double t = snap_to_frame(playhead_);
    // A refusal is fine here: t is then close to a segment edge, and the search below picks that
    // edge.
    split_at(t);
    // Insert before the first segment starting at t; when the split was refused because t lies
    // just past a segment's start, that segment starts before t, so insert ahead of it instead
    // of after it, and select from where the material really went.
    std::size_t at = segments_.size();
    double c = 0.0;
    double insert_start = total_duration();
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const double len = segments_[i].length();
        if (c >= t - 0.000001) {
            at = i;
            insert_start = c;
            break;
        }
        // With segments starting at 0 and 2, t = 2.01 is too near the start to split, so the
        // material goes in at index 1, time 2.
        if (t < c + len && t - c < kSplitMargin) {
            at = i;
            insert_start = c;
            break;
        }
        c += len;
    }
    segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(),
                     inserted.end());
    // Marks the pasted span as the range, so a following cut, copy or delete acts on just that
    // material.
    range_active_ = true;
    range_anchor_ = insert_start;
    range_end_ = insert_start + length;
    selected_ = -1;
    after_edit();
}

void EditPane::delete_selection() {
    double a = 0.0;
    double b = 0.0;
    if (!command_range(a, b))
        return;
    // Deleting the whole timeline is refused, which keeps at least some material in the list.
    if (b - a < kMinSegment || (a <= 0.000001 && b >= total_duration() - 0.000001)) {
        call(hooks_.beep);
        return;
    }
    stop_playback();
    push_undo();
    delete_range(a, b);
    playhead_ = a;
    range_active_ = false;
    selected_ = -1;
    after_edit();
}

// Undo and redo are mirror images: the current list goes onto the opposite stack before the saved
// one replaces it. Range and selection are dropped because they describe the list being left.
void EditPane::step_history(bool redo) {
    auto& from = redo ? redo_ : undo_;
    auto& to = redo ? undo_ : redo_;
    if (from.empty())
        return;
    stop_playback();
    to.push_back(segments_);
    segments_ = std::move(from.back());
    from.pop_back();
    range_active_ = false;
    selected_ = -1;
    after_edit();
}

void EditPane::reset_edits() {
    push_undo();
    stop_playback();
    rebuild_whole_list();
    range_active_ = false;
    zoom_ = 1.0;
    selected_ = -1;
    view_start_ = 0.0;
    after_edit();
}

// `to` is the index the segment has afterwards, counted with it already removed: moving 0 to 2 in
// A B C gives B C A.
void EditPane::move_segment(int from, int to) {
    const int n = static_cast<int>(segments_.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    stop_playback();
    push_undo();
    const EditSegment seg = segments_[static_cast<std::size_t>(from)];
    segments_.erase(segments_.begin() + from);
    segments_.insert(segments_.begin() + to, seg);
    selected_ = to;
    range_active_ = false;
    playhead_ = segment_start(to);
    after_edit();
}

void EditPane::trim_edge(int index, bool start_edge, double dt, bool first) {
    if (index < 0 || index >= static_cast<int>(segments_.size()))
        return;
    EditSegment& seg = segments_[static_cast<std::size_t>(index)];
    if (seg.source < 0 || seg.source >= static_cast<int>(sources_.size()))
        return;
    // Later calls of the same drag rely on the drag_press_ saved here, so a drag has to begin with
    // `first` set. One undo step then covers the whole drag.
    if (first) {
        stop_playback();
        push_undo();
        dragging_ = true;
        drag_press_ = seg;
    }
    const double d = sources_[static_cast<std::size_t>(seg.source)].details.duration_s;
    const double f = frame_step();
    // Bounds that cross (a segment already under the minimum) leave the edge where it is.
    if (start_edge) {
        const double hi = drag_press_.out_s - kTrimMin;
        // dt is added to the edge as it was at the press, so rounding does not build up between
        // calls. At 25 fps, 1.0 plus 0.05 snaps to 1.04.
        if (hi >= 0.0)
            seg.in_s = std::clamp(f * std::round((drag_press_.in_s + dt) / f), 0.0, hi);
        playhead_ = segment_start(index);
    } else {
        const double lo = drag_press_.in_s + kTrimMin;
        if (lo <= d)
            seg.out_s = std::clamp(f * std::round((drag_press_.out_s + dt) / f), lo, d);
        // One frame before the end, since the end itself already belongs to the next segment.
        playhead_ = segment_start(index) + seg.length() - f;
    }
    playhead_ = std::clamp(playhead_, 0.0, total_duration());
    request_frame();
    call(hooks_.repaint);
}

// The `edited` hook waits until here instead of firing on each mouse move. Clearing the flag makes
// a second call harmless.
void EditPane::end_drag() {
    if (!dragging_)
        return;
    dragging_ = false;
    after_edit();
}

void EditPane::rebuild_whole_list() {
    segments_.clear();
    for (std::size_t i = 0; i < sources_.size(); ++i)
        if (sources_[i].usable)
            segments_.push_back({static_cast<int>(i), 0.0, sources_[i].details.duration_s});
}

int EditPane::source_index(const std::filesystem::path& path, bool usable_only) const {
    for (std::size_t i = 0; i < sources_.size(); ++i)
        if ((!usable_only || sources_[i].usable) && sources_[i].path == path)
            return static_cast<int>(i);
    return -1;
}

// Appends to the list, so callers clear it first. Parts are clamped to the source's present
// duration: for a 10 s source, 9.98 to 12 shrinks to 0.02 s and is dropped.
void EditPane::restore_cut_list(const std::vector<vemo::TimelinePart>& parts, bool) {
    for (const vemo::TimelinePart& part : parts) {
        const int i = source_index(part.source, true);
        if (i < 0)
            continue;
        const double d = sources_[static_cast<std::size_t>(i)].details.duration_s;
        const double in = std::clamp(static_cast<double>(part.start_us) / 1e6, 0.0, d);
        const double out = std::clamp(static_cast<double>(part.end_us) / 1e6, 0.0, d);
        if (out - in >= kRestoreMin)
            segments_.push_back({i, in, out});
    }
}

void EditPane::set_sources(const std::vector<std::filesystem::path>& paths,
                           const std::vector<vemo::TimelinePart>* restore) {
    if (!sources_.empty() && paths == paths_)
        return;
    stop_playback();
    // Taken before sources_ is cleared, because cut_list() looks up paths through the old indices.
    const std::vector<vemo::TimelinePart> previous = cut_list();
    const std::vector<std::filesystem::path> previous_paths = paths_;
    paths_ = paths;
    sources_.clear();
    for (const std::filesystem::path& path : paths_) {
        EditSource source;
        source.path = path;
        try {
            source.details = probe_media_details(path);
            source.usable = source.details.duration_s > 0;
        } catch (const std::exception& e) {
            log_warning("edit", "cannot open '{}': {}", path.string(), e.what());
            // A file that fails to open keeps its place as unusable, so indices in sources_ and
            // paths_ still match.
            source.details = {};
            source.usable = false;
        }
        sources_.push_back(std::move(source));
    }
    clear_media();
    segments_.clear();
    if (restore) {
        restore_cut_list(*restore, true);
    } else {
        // Without a list to restore, cuts of the sources that remain are kept and newly added
        // sources are appended whole.
        restore_cut_list(previous, true);
        for (std::size_t i = 0; i < sources_.size(); ++i)
            if (sources_[i].usable && std::find(previous_paths.begin(), previous_paths.end(),
                                                sources_[i].path) == previous_paths.end())
                segments_.push_back({static_cast<int>(i), 0.0, sources_[i].details.duration_s});
    }
    if (segments_.empty())
        rebuild_whole_list();
    // Saved lists hold indices into the old sources, so they cannot be applied to the new ones.
    undo_.clear();
    redo_.clear();
    range_active_ = false;
    selected_ = -1;
    playhead_ = std::clamp(playhead_, 0.0, total_duration());
    zoom_ = 1.0;
    view_start_ = 0.0;
    start_waveform_workers();
    request_frame();
    call(hooks_.repaint);
}

// Replaces the whole list with one span of the first source. A negative end means up to its end:
// for 10 s, (2, -1) gives 2 to 10.
void EditPane::set_trim_range(double start_s, double end_s) {
    if (sources_.empty() || !sources_[0].usable)
        return;
    const double d = sources_[0].details.duration_s;
    const double s = std::min(std::max(start_s, 0.0), d);
    const double e = std::min(end_s >= 0 ? end_s : d, d);
    if (e - s < kTrimMin)
        return;
    // A range within half a millisecond of the current one adds no undo step.
    if (segments_.size() == 1 && segments_[0].source == 0 &&
        std::abs(segments_[0].in_s - s) < 0.0005 && std::abs(segments_[0].out_s - e) < 0.0005)
        return;
    push_undo();
    segments_ = {EditSegment{0, s, e}};
    playhead_ = std::clamp(playhead_, 0.0, total_duration());
    range_active_ = false;
    selected_ = -1;
    request_frame();
    call(hooks_.repaint);
}

std::vector<vemo::TimelinePart> EditPane::cut_list() const {
    std::vector<vemo::TimelinePart> out;
    for (const EditSegment& seg : segments_)
        if (seg.source >= 0 && seg.source < static_cast<int>(sources_.size()))
            out.push_back({sources_[static_cast<std::size_t>(seg.source)].path, to_us(seg.in_s),
                           to_us(seg.out_s)});
    return out;
}

// Walks usable sources and segments side by side, expecting one full-length segment per source in
// order, give or take 1 ms. A mere split counts as edited, because the first half ends early.
bool EditPane::is_edited() const {
    std::size_t cursor = 0;
    for (std::size_t k = 0; k < sources_.size(); ++k) {
        if (!sources_[k].usable)
            continue;
        if (cursor >= segments_.size())
            return true;
        const EditSegment& seg = segments_[cursor++];
        if (seg.source != static_cast<int>(k) || seg.in_s > 0.001 ||
            seg.out_s < sources_[k].details.duration_s - 0.001)
            return true;
    }
    return cursor != segments_.size();
}

void EditPane::run_command(EditCommand command) {
    switch (command) {
    case EditCommand::play_pause:
        toggle_play();
        break;
    case EditCommand::stop:
        stop_playback();
        seek(0.0);
        break;
    case EditCommand::split:
        split_at_playhead();
        break;
    case EditCommand::cut:
        copy_selection(true);
        break;
    case EditCommand::copy:
        copy_selection(false);
        break;
    case EditCommand::paste:
        paste();
        break;
    case EditCommand::remove:
        delete_selection();
        break;
    case EditCommand::undo:
        step_history(false);
        break;
    case EditCommand::redo:
        step_history(true);
        break;
    case EditCommand::reset:
        reset_edits();
        break;
    case EditCommand::close:
        call(hooks_.close);
        break;
    }
}

// Used to show availability; run_command() does not consult it. Remove stays enabled for the whole
// timeline, where delete_selection() beeps.
bool EditPane::command_enabled(EditCommand command) const {
    double a = 0.0;
    double b = 0.0;
    switch (command) {
    case EditCommand::play_pause:
    case EditCommand::stop:
    case EditCommand::split:
        return !segments_.empty();
    case EditCommand::cut:
    case EditCommand::copy:
    case EditCommand::remove:
        return command_range(a, b) && b - a >= kMinSegment;
    case EditCommand::paste:
        return !clipboard_.parts.empty();
    case EditCommand::undo:
        return !undo_.empty();
    case EditCommand::redo:
        return !redo_.empty();
    case EditCommand::reset:
        return is_edited();
    case EditCommand::close:
        return true;
    }
    return false;
}

void EditPane::set_playhead(double t) {
    playhead_ = std::clamp(t, 0.0, total_duration());
}

// The anchor may lie after the end; command_range() sorts them.
void EditPane::set_range(double anchor, double end) {
    range_active_ = true;
    range_anchor_ = std::clamp(anchor, 0.0, total_duration());
    range_end_ = std::clamp(end, 0.0, total_duration());
}

void EditPane::select(int index) {
    selected_ = index >= 0 && index < static_cast<int>(segments_.size()) ? index : -1;
}

void EditPane::set_view(double zoom, double view_start) {
    zoom_ = zoom;
    view_start_ = view_start;
    clamp_view();
}

void EditPane::clamp_view() {
    // The visible span never gets shorter than 0.2 s.
    const double total = std::max(total_duration(), 0.001);
    // Zoom is limited first because the last allowed start depends on it: 10 s allows zoom up to
    // 50, and at zoom 4 the start can reach 7.5.
    zoom_ = std::min(std::max(zoom_, 1.0), std::max(1.0, total / 0.2));
    view_start_ = std::min(std::max(view_start_, 0.0), std::max(0.0, total - total / zoom_));
}

} // namespace vemo::gui
