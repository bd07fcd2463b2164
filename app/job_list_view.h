// The converter window's job list: one painted row per input (name, status in colour, a progress
// bar and its percentage; a failed row's reason in place of its bar, whole in its tooltip) over
// the rows the Settings record carries, and a hint while it is empty.
// User-interface thread only.
#pragma once

#include "shell/job_list_row.h"

#include <QFont>
#include <QListWidget>

#include <array>
#include <vector>

namespace vemo::gui {

class JobListView : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 24;

    explicit JobListView(QWidget* parent);

    // The rows to show (owned by the Settings record, which outlives the list); rebuilds the
    // items so that there is one per row.
    void set_rows(const std::vector<JobListRow>* rows);
    const std::vector<JobListRow>* rows() const { return rows_; }
    void set_column_widths(int file, int status, int progress);
    // Status and progress keep 130 and 190 pixels; the file column takes the rest of the visible
    // width (a vertical scroll bar excluded), at least 220.
    void fit_columns();
    const std::array<int, 3>& column_widths() const { return widths_; }
    void set_fonts(const QFont& interface, const QFont& semibold);
    const QFont& semibold_font() const { return semibold_; }

    // Paints row `index` into `rect` of `painter` as the list shows it.
    void draw_row(QPainter& painter, const QRect& rect, int index, bool selected) const;

protected:
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const std::vector<JobListRow>* rows_ = nullptr;
    std::array<int, 3> widths_{460, 130, 190};
    QFont interface_;
    QFont semibold_;
};

// The file name part of the row's path, the whole path when that part is empty.
QString job_row_display_name(const JobListRow& row);
// The tooltip of a row: a failed row's whole path and whole reason, empty for every other row.
QString job_row_tooltip(const JobListRow& row);
// A failed row's reason as the row shows it: without the row's own path or file name and without
// FFmpeg's error number after its words.
QString job_row_reason_text(const JobListRow& row);

} // namespace vemo::gui
