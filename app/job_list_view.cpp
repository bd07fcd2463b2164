/*
 * Draws the job list from a vector of rows owned elsewhere, and shows failure reasons as tooltips.
 * set_rows keeps a pointer to that vector and makes one item per row; the delegate then hands each
 * item's index to draw_row, which reads the row afresh at every paint. A change in status or
 * progress therefore needs only a repaint, but a change in the number of rows needs set_rows
 * again. fit_columns picks the three column widths that draw_row uses, and runs when the view or
 * its scroll range changes.
 */
#include "app/job_list_view.h"

#include "shell/bidi_text.h"
#include "shell/draw.h"
#include "shell/palette.h"
#include "shell/ui_text.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace vemo::gui {

namespace {

// The wide set adds up to 540 pixels and the narrow one to 330; fit_columns changes over when the
// viewport is below 540.
constexpr int kFileColumn = 220, kStatusColumn = 130, kProgressColumn = 190;
constexpr int kNarrowFileColumn = 120, kNarrowStatusColumn = 100, kNarrowProgressColumn = 110;

// The view is both parent and drawing target, so the delegate is deleted with it and view_ stays
// valid.
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(JobListView* view) : QStyledItemDelegate(view), view_(view) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        view_->draw_row(*painter, option.rect, index.row(),
                        option.state.testFlag(QStyle::State_Selected));
    }
    // The same height for each row is what setUniformItemSizes in the view's constructor relies
    // on.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {100, JobListView::kRowHeight};
    }

private:
    JobListView* view_;
};

} // namespace

// Empty for a row that has not failed or has no reason; viewportEvent takes an empty text as a
// sign to hide the tip.
QString job_row_tooltip(const JobListRow& row) {
    if (row.status == JobListRow::kFailed && !row.reason.empty())
        return isolated(QString::fromStdString(row.path.string())) + QStringLiteral(": ") +
               isolated(from_utf8(row.reason));
    return {};
}

// Works on a copy, so row.reason stays whole for the tooltip. For /v/a.mp4 the reason "/v/a.mp4:
// Invalid argument (code -22)" becomes "Invalid argument".
QString job_row_reason_text(const JobListRow& row) {
    std::string text = row.reason;
    // The row names its file already: a path inside the reason would push the words out of the
    // column. The tooltip keeps them.
    const auto drop = [&text](const std::string& part) {
        // An empty part would be found at the same place for ever, and the loop below would not
        // end.
        if (part.empty())
            return;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
            // The space before the part goes with it, so "cannot open 'a.mp4' for reading" becomes
            // "cannot open for reading" with one space.
            const bool after_space = at > 0 && text[at - 1] == ' ';
            text.erase(after_space ? at - 1 : at, part.size() + (after_space ? 1 : 0));
        }
    };
    const std::string path = row.path.string();
    const std::string name = row.path.filename().string();
    // Only a leading path is cut here, along with the two characters of ": "; the quoted forms are
    // removed wherever they stand.
    if (text.starts_with(path + ": "))
        text.erase(0, path.size() + 2);
    for (const std::string& quoted : {"'" + path + "'", "\"" + path + "\"", "'" + name + "'"})
        drop(quoted);
    // FFmpeg's words for an error are already in the reason; its number means nothing here.
    const std::string_view kCode = " (code ";
    // The code must be the last thing in the text and have words before it, so the cut cannot
    // leave an empty reason.
    if (const auto at = text.rfind(kCode);
        at != std::string::npos && at > 0 && text.ends_with(')')) {
        // kCode ends in a space, so the closing bracket lies beyond it and the length cannot go
        // below zero. In "Invalid argument (code -22)" it is 27 - 16 - 7 - 1 = 3, giving "-22".
        // The view points into `text` and must not be used after the erase.
        const std::string_view number(text.data() + at + kCode.size(),
                                      text.size() - at - kCode.size() - 1);
        const bool digits =
            !number.empty() && number.find_first_not_of("-0123456789") == std::string_view::npos;
        if (digits)
            text.erase(at);
    }
    return from_utf8(text);
}

QString job_row_display_name(const JobListRow& row) {
    const auto name = row.path.filename();
    // A path that ends in a separator has no file name, so the whole path is shown instead.
    return QString::fromStdString((name.empty() ? row.path : name).string());
}

JobListView::JobListView(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("job_list"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setItemDelegate(new RowDelegate(this));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, kList);
    pal.setColor(QPalette::Text, kText);
    setPalette(pal);
    viewport()->setAutoFillBackground(true);
    // A scroll bar that appears or goes changes the room for the columns, so they are fitted again
    // when its range changes.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fit_columns(); });
}

// Status and Progress get fixed widths and File takes the rest, but not less than its minimum. A
// viewport of 700 gives 380, 130 and 190; one of 500 is narrow and gives 290, 100 and 110.
void JobListView::fit_columns() {
    // A list beside an open pane is narrow: the Status and Progress columns give up width before
    // the Progress column would run out of the list.
    const bool narrow = viewport()->width() < kFileColumn + kStatusColumn + kProgressColumn;
    const int status = narrow ? kNarrowStatusColumn : kStatusColumn;
    const int progress = narrow ? kNarrowProgressColumn : kProgressColumn;
    const int width =
        std::max(narrow ? kNarrowFileColumn : kFileColumn, viewport()->width() - status - progress);
    // Unchanged widths end here, which saves repainting the list and its parent at each change of
    // the scroll range.
    if (widths_[0] == width && widths_[1] == status && widths_[2] == progress)
        return;
    set_column_widths(width, status, progress);
    // The main window paints the column headings above the list.
    if (parentWidget())
        parentWidget()->update();
}

bool JobListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // Over empty space the row is -1, which gives an empty tip and hides one still showing
        // from another row.
        const int index = indexAt(help->pos()).row();
        const QString tip = rows_ && index >= 0 && index < static_cast<int>(rows_->size())
                                ? job_row_tooltip((*rows_)[index])
                                : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport(),
                               visualRect(model()->index(index, 0)));
        // Stops the base class from handling the event with its own item tooltips.
        return true;
    }
    return QListWidget::viewportEvent(event);
}

void JobListView::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    fit_columns();
}

// The vector is not copied: it must outlive the view or be replaced by another call. Null empties
// the list. The item texts serve Qt's own uses, such as finding a row by typing; the visible text
// is drawn from the rows.
void JobListView::set_rows(const std::vector<JobListRow>* rows) {
    rows_ = rows;
    clear();
    const int n = rows_ ? static_cast<int>(rows_->size()) : 0;
    for (int i = 0; i < n; ++i)
        addItem(job_row_display_name((*rows_)[i]));
    viewport()->update();
}

void JobListView::set_column_widths(int file, int status, int progress) {
    widths_ = {file, status, progress};
    viewport()->update();
}

void JobListView::set_fonts(const QFont& interface, const QFont& semibold) {
    interface_ = interface;
    semibold_ = semibold;
    setFont(interface);
}

void JobListView::paintEvent(QPaintEvent* event) {
    // With no rows there are no items to draw, so the hint to drop media is painted over the whole
    // viewport.
    if (rows_ && !rows_->empty()) {
        QListWidget::paintEvent(event);
        return;
    }
    QPainter p(viewport());
    const QRect r = viewport()->rect();
    fill_rect(p, r, kList);
    p.setFont(semibold_);
    p.setPen(kMutedText);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, ui_text(TextId::drop_media_here));
}

void JobListView::draw_row(QPainter& p, const QRect& item, int index, bool selected) const {
    // Items are rebuilt only by set_rows, so an index may be past the end if the vector has shrunk
    // since then.
    if (!rows_ || index < 0 || index >= static_cast<int>(rows_->size()))
        return;
    const JobListRow& row = (*rows_)[index];
    p.save();
    fill_rect(p, item, selected ? kPanel : kList);

    const bool rtl = ui_is_rtl();
    const int left = item.left(), right = item.left() + item.width();
    const auto [w0, w1, w2] = widths_;
    QRect file, status, progress;
    // Right to left, the columns are laid from the right edge: File, then Status, then Progress at
    // the left.
    if (rtl) {
        file = rect_ltrb(right - w0, item.top(), right, item.top() + item.height());
        status = rect_ltrb(right - w0 - w1, item.top(), right - w0, item.top() + item.height());
        progress = rect_ltrb(right - w0 - w1 - w2, item.top(), right - w0 - w1,
                             item.top() + item.height());
    } else {
        file = rect_ltrb(left, item.top(), left + w0, item.top() + item.height());
        status = rect_ltrb(left + w0, item.top(), left + w0 + w1, item.top() + item.height());
        progress =
            rect_ltrb(left + w0 + w1, item.top(), left + w0 + w1 + w2, item.top() + item.height());
    }
    // AlignAbsolute keeps Qt from swapping left and right itself, as the side is already chosen
    // here.
    const int align = Qt::AlignVCenter | Qt::AlignAbsolute | Qt::TextSingleLine |
                      (rtl ? Qt::AlignRight : Qt::AlignLeft);
    p.setFont(interface_);
    auto text_in = [&](QRect box, const QString& text, const QColor& colour, int a) {
        if (box.width() <= 0)
            return;
        p.setPen(colour);
        p.drawText(box, a, p.fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
    };
    const QRect name_box = file.adjusted(8, 0, -8, 0);
    if (name_box.width() > 0) {
        // Shortened at the end of the name's own reading order, in either interface direction.
        p.setPen(kText);
        p.drawText(name_box, align,
                   elided_name(p.fontMetrics(), job_row_display_name(row), name_box.width()));
    }

    // Waiting is the starting value, so a status without a case below is shown as waiting.
    TextId status_text = TextId::waiting;
    QColor status_colour = kSecondaryText;
    switch (row.status) {
    case JobListRow::kRunning:
        status_text = TextId::running, status_colour = kRunning;
        break;
    case JobListRow::kDone:
        status_text = TextId::done, status_colour = kSuccess;
        break;
    case JobListRow::kFailed:
        status_text = TextId::failed, status_colour = kFailure;
        break;
    case JobListRow::kCancelled:
        status_text = TextId::cancelled, status_colour = kMutedText;
        break;
    default:
        break;
    }
    if (row.status == JobListRow::kFailed && !row.reason.empty()) {
        // The reason takes the progress column too, which has nothing to say about a failure;
        // the whole text is the row's tooltip.
        const QRect both = rtl ? rect_ltrb(progress.left(), item.top(), status.right() + 1,
                                           item.top() + item.height())
                               : rect_ltrb(status.left(), item.top(), progress.right() + 1,
                                           item.top() + item.height());
        const QRect box = both.adjusted(8, 0, -8, 0);
        if (box.width() > 0) {
            const QString label = ui_text(status_text) + QStringLiteral(": ");
            // The label is measured first and only the reason is shortened to the room left, so
            // the word for the failure is not cut away.
            const int reason_width = box.width() - p.fontMetrics().horizontalAdvance(label);
            p.setPen(status_colour);
            p.drawText(box, align,
                       label +
                           elided_name(p.fontMetrics(), job_row_reason_text(row), reason_width));
        }
        // This early return needs its own restore to match the save at the top.
        p.restore();
        return;
    }
    text_in(status.adjusted(8, 0, -8, 0), ui_text(status_text), status_colour, align);

    const int row_h = item.height();
    // The bar is 8 pixels high, less in a row under 16 pixels, but at least 4: a row of 14 gives
    // 6.
    const int bar_h = std::max(std::min(8, row_h - 8), 4);
    // Room for "100%" right of the track: 42 pixels in the design's font, more in a wider one.
    const int reserve =
        std::max(42, p.fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 10);
    // With the wide column of 190 and a reserve of 42 the track is 190 - 8 - 42 = 140 pixels.
    const QRect track = rect_ltrb(progress.left() + 8, item.top() + (row_h - bar_h) / 2,
                                  progress.left() + progress.width() - reserve,
                                  item.top() + (row_h - bar_h) / 2 + bar_h);
    fill_round_rect(p, track, kInput);
    if (track.width() > 2 && row.progress > 0) {
        // A failure with a reason has already returned, so the failure colour is seen only when no
        // reason was given.
        const QColor colour = row.status == JobListRow::kDone        ? kSuccess
                              : row.status == JobListRow::kFailed    ? kFailure
                              : row.status == JobListRow::kCancelled ? kMutedText
                                                                     : kAccent;
        const double fraction = std::min(row.progress, 1.0);
        // Progress above 1 fills the track and no more, while a small start stays visible: 0.01 of
        // 140 pixels is 1, drawn as 4. The fill grows from the left in either interface direction.
        const int width = std::clamp(static_cast<int>(track.width() * fraction), 4, track.width());
        QPainterPath clip;
        clip.addRoundedRect(
            QRectF(track.left(), track.top(), track.width() + 1, track.height() + 1), 5, 5);
        // The fill is a plain rectangle, so the rounded clip gives it the track's corners. It is
        // switched off afterwards, or the percentage beside the track would be cut away.
        p.setClipPath(clip);
        fill_rect(p, QRect(track.left(), track.top(), width, track.height()), colour);
        p.setClipping(false);
    }
    // Rounded as in MainWindow::redraw_job_row, which skips repaints within one whole percent;
    // with finer digits here the shown number would fall behind.
    const QString percent = QString::number(std::lround(row.progress * 100)) + QLatin1Char('%');
    // The percentage is never shortened: "120%" may run a little into the track's margin.
    p.setPen(kSecondaryText);
    p.drawText(rect_ltrb(track.left() + track.width() + 2, item.top(),
                         progress.left() + progress.width() - 4, item.top() + row_h),
               Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute | Qt::TextSingleLine |
                   Qt::TextDontClip,
               percent);
    p.restore();
}

} // namespace vemo::gui
