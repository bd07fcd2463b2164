// panels/: the side-panel pages' own behaviour: their lists, inspectors, edits, sliders,
// keyframe commands and list commands.
//
// The selection rules the six side-panel lists share: what a list reports as selected, how a
// kept selection is put back after a refill, which rows a command acts on, and how an item's
// text becomes one list row. Free functions; user-interface thread for those given a list.
#pragma once

#include <QString>

#include <cstddef>
#include <set>
#include <vector>

class QWidget;

namespace vemo::gui {

// The selected rows in ascending order; empty for a null widget or one that is not a list.
std::vector<int> read_list_selection(QWidget* list);

// Drops rows outside 0..count-1; keeps the set only while it holds the primary (else exactly
// {primary}, or nothing when the primary is outside the list); then, when a list is given,
// shows the set there with the caret and the Shift-click anchor on the primary (or on the last
// row selected). Writes the list without emitting its selection signals.
void sync_list_selection(QWidget* list, std::set<int>& selection, int primary, std::size_t count);

// The rows a command acts on: the set when it holds the primary, else the primary alone, and
// nothing without a primary.
std::set<int> effective_selection(const std::set<int>& selection, int primary);

// Line breaks become spaces; longer than `max` UTF-16 units, the text is cut to `max` and "…"
// follows (a cut never leaves half of a surrogate pair behind).
QString sanitize_list_text(QString text, std::size_t max);

// The part of a path text after its last '\' or '/'.
QString path_file_name(const QString& path);

} // namespace vemo::gui
