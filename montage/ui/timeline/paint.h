// The timeline view's painter: paints the whole client area of the timeline from the window's
// project, view state, selections and caches, and hands the thumbnails it lacks to the thumbnail
// worker; plus the pure text and step rules it paints by. paint_timeline runs on the
// user-interface thread only; the other functions only read their arguments.
#pragma once

#include "montage/model/montage_project.h"

#include <QRegion>
#include <QString>

#include <cstdint>

class QPainter;
class QSize;

namespace vemo::gui {

class TimelineRoom;

// Paints `size` (the timeline's client size) with `painter`, which must be active on a device of
// at least that size. Clamps the vertical scroll and the view, may scroll a zoomed view along
// with the playhead while playing. Never fails: what it cannot draw stays plain. With a `dirty`
// region only what meets it is drawn (the pixels inside it are those of a whole paint; outside
// it they are left as they were); the thumbnails asked for are those of a whole paint either way.
void paint_timeline(TimelineRoom& window, QPainter& painter, const QSize& size,
                    const QRegion& dirty = QRegion());

// "m:ss" or "h:mm:ss" of t (negative reads as 0), with ".d" tenths when asked.
QString format_ruler_time(double t, bool tenths);
// The ruler's major step for `visible` seconds over `band_width` pixels at `dpi`: the first of
// the fixed steps that 72 DIP stand for at least; 14400 when none is.
double ruler_major_step(double visible, int band_width, int dpi);
// The time step thumbnails are quantised to for `seconds` of source time per tile.
double thumbnail_quantum(double seconds);
// The source time in milliseconds shown by the tile from t to t + step of a clip starting at
// `start` and ending at `end` on the timeline, quantised to `quantum`: within the clip's in point
// and its effective out point, and 50 ms before the end of a source longer than 0.1 s.
std::int64_t thumbnail_tile_time_ms(const Clip& clip, double start, double end, double t,
                                    double step, double quantum);
// CR and LF as spaces; cut to `max` characters with "…" appended when longer.
QString sanitize_list_text(const QString& text, int max);
// Appends `part` to `text`, with " · " between when both are not empty.
void append_with_separator(QString& text, const QString& part);
// The captions of the Filters, Music file and Audio effects rows; empty when nothing applies.
// `playhead` decides an audio clip's shown volume.
QString filters_row_caption(const MontageProject& project);
QString music_row_caption(const MontageProject& project);
QString audio_effects_caption(const AudioClip& clip, double playhead);
// The " · name" badges of a title's animations and effects.
QString title_badges(const Title& title);
// The text of zoom button 0 (out: "−"), 1 (in: "+") or 2 (reset: the zoom in percent).
QString zoom_button_label(int index, double zoom);
// "a → b: names" of the chip at boundary `boundary` (0-based); an empty `names` reads as the
// cut's name.
QString transition_chip_text(int boundary, const QString& names);
// The last component of a path, as shown in a window, cut to `max` characters.
QString file_label(const std::filesystem::path& path, int max);
// "number: name" of a block or chip. Right to left the name is isolated, so that a Latin name
// keeps its own order after the number and an ellipsis ends the name's own reading.
QString numbered_caption(std::size_t number, const QString& name);
// "Music file: <name>", the name isolated right to left.
QString music_caption(const std::filesystem::path& music);
// "Text number: text" of a title's block, a literal of every language: right to left it reads
// as one left-to-right run with the title's own text isolated inside.
QString title_caption(std::size_t number, const QString& text);

} // namespace vemo::gui
