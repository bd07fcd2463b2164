/*
 * Runs a pane that shows one media file, with a seek bar, trim marks, zoom and playback. While
 * paused, request_frame puts the wanted time and size into a state shared under a mutex,
 * loader_main decodes the picture on its own thread and posts an event, and on_frame_ready takes
 * the result on the window's thread. During playback a timer fetches pictures from the clip player
 * instead, and loader results are dropped. Both paths meet in show_frame and position_. Requests
 * do nothing until create has succeeded, and the destructor closes the player and joins the
 * loader.
 */
#include "preview/preview_window.h"

#include "platform/fonts.h"
#include "preview/preview_source.h"
#include "shell/ui_text.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace vemo::gui {

namespace {

constexpr int kFrameReadyEvent = 4;
constexpr TextId kCannotPreviewText = TextId::cannot_preview_file;

} // namespace

// Converts points to pixels for the given dpi: 9 points at 96 dpi are 12 pixels. The lower bound
// of 1 is there because Qt accepts only positive pixel sizes. The family is looked up once, on the
// first call.
QFont create_ui_font(int dpi, int points, int weight) {
    static const QString family = QString::fromStdString(platform::resolve_font_family("Segoe UI"));
    QFont font;
    if (!family.isEmpty())
        font.setFamily(family);
    font.setPixelSize(std::max(1, points * dpi / 72));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

PreviewWindow::PreviewWindow(QWidget* parent, std::filesystem::path path, OutputSummary summary,
                             platform::AudioOutFactory audio)
    : QWidget(parent), path_(std::move(path)), summary_(std::move(summary)),
      audio_(std::move(audio)), shared_(std::make_shared<Shared>()) {
    // Qt no longer clears the background with this attribute, so painting has to cover the whole
    // widget. Mouse tracking delivers moves without a pressed button, which the hover and cursor
    // handling in mouseMoveEvent rely on.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

PreviewWindow::~PreviewWindow() {
    play_timer_.stop();
    playing_ = false;
    if (player_)
        player_->close();
    player_.reset();
    stop_loader();
}

// Scales a length given for 96 dpi to the window's dpi, cutting off fractions: 10 at 120 dpi is
// 12.
int PreviewWindow::dip(int value) const {
    return value * dpi_ / 96;
}

bool PreviewWindow::rtl() const {
    return ui_is_rtl();
}

// Returns false only when the probe fails. A file without video still succeeds but gets no loader
// thread, and a clip the player cannot open keeps its pictures and loses only playback.
bool PreviewWindow::create() {
    try {
        details_ = probe_media_details(path_);
    } catch (const std::exception&) {
        status_ = ui_text(kCannotPreviewText);
        return false;
    }
    is_still_ = details_.is_still;
    font_ = create_ui_font(dpi_, 9, QFont::Normal);
    semibold_ = create_ui_font(dpi_, 9, QFont::DemiBold);
    setFont(font_);
    setWindowTitle(QString::fromStdString(path_.filename().string()));
    resize(dip(640), dip(240));
    if (!is_still_) {
        player_ = std::make_unique<ClipPlayer>(audio_);
        std::string error;
        if (!player_->open(path_, error))
            player_.reset(); // no playback controls, and nothing to say about it
    }
    layout();
    // Set after the layout, because request_frame and set_bounds ignore calls until then and the
    // request size comes from picture_rect_.
    created_ = true;
    if (!details_.has_video)
        return true;
    {
        // The mailbox must be in place before the thread starts, as a failing open posts its
        // answer at once.
        std::lock_guard lock(shared_->mutex);
        shared_->target = platform::Mailbox(this);
        shared_->stop = false;
    }
    loader_ = std::thread(&PreviewWindow::loader_main, shared_, path_);
    return true;
}

// Runs on the loader thread and reaches the window only through the shared state and its mailbox.
// The source lives entirely on this thread. The mutex is released while opening and decoding, so
// the window's thread does not wait for a picture when it files a new request.
void PreviewWindow::loader_main(std::shared_ptr<Shared> shared, std::filesystem::path path) {
    PreviewSource source;
    std::string error;
    const auto post = [&shared] {
        platform::Mailbox target;
        {
            // The target is copied under the lock, since stop_loader replaces it, and the post
            // itself happens with the lock released.
            std::lock_guard lock(shared->mutex);
            target = shared->target;
        }
        target.post(std::make_unique<QEvent>(platform::private_event_type(kFrameReadyEvent)));
    };
    if (!source.open(path, error)) {
        {
            std::lock_guard lock(shared->mutex);
            shared->ready = true;
            shared->failed = true;
            shared->result_request = shared->request;
            shared->error = error.empty() ? "open failed" : error;
        }
        post();
        return;
    }
    for (;;) {
        double time;
        std::int32_t width, height;
        std::uint64_t request;
        {
            std::unique_lock lock(shared->mutex);
            // The condition is checked before sleeping, so a request made while the file was being
            // opened or a picture decoded is picked up without a further wake-up.
            shared->wake.wait(lock, [&] { return shared->stop || shared->pending; });
            if (shared->stop)
                return;
            time = shared->request_time;
            width = shared->request_width;
            height = shared->request_height;
            // Kept to label the result: the window may raise the number while the picture is being
            // decoded, and the difference shows that the answer is outdated.
            request = shared->request;
            shared->pending = false;
        }
        PreviewFrame frame;
        error.clear();
        const bool ok = source.frame_at(time, width, height, frame, error);
        {
            std::lock_guard lock(shared->mutex);
            // The window may have begun closing during the decoding; the picture is then dropped
            // and nothing is posted.
            if (shared->stop)
                return;
            shared->ready = true;
            shared->failed = !ok;
            shared->error = ok ? std::string() : error;
            shared->result_request = request;
            if (ok)
                shared->result = std::move(frame);
        }
        post();
    }
}

// The join comes after the lock is released, because the loader needs the mutex to see the stop
// flag; holding it here would deadlock. No cancel token is passed to frame_at, so the join waits
// for a picture already being decoded.
void PreviewWindow::stop_loader() {
    if (!shared_)
        return;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        shared_->target.detach();
        shared_->target = platform::Mailbox();
    }
    shared_->wake.notify_all();
    if (loader_.joinable())
        loader_.join();
}

bool PreviewWindow::answered() const {
    if (!shared_ || !loader_.joinable())
        return true;
    std::lock_guard lock(shared_->mutex);
    // Nothing waits for the loader, nothing waits for the window, and the last answer belongs to
    // the newest request. While request 5 is being decoded both flags are false, but
    // result_request is still 4, so the answer is false.
    return !shared_->pending && !shared_->ready && shared_->result_request == shared_->request;
}

// There is one request slot and a new request overwrites the old. If requests 4 to 7 arrive while
// 3 is being decoded, the loader goes on with 7 alone, so fast dragging builds up no queue.
void PreviewWindow::request_frame() {
    if (!shared_ || !created_ || !details_.has_video)
        return;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->pending = true;
        ++shared_->request;
        shared_->request_time = position_;
        if (is_still_) {
            // A box of 0 x 0 sets no limit, so a still picture arrives at its full size whatever
            // the size of the pane.
            shared_->request_width = shared_->request_height = 0;
        } else {
            shared_->request_width = std::max(1, picture_rect_.width());
            shared_->request_height = std::max(1, picture_rect_.height());
        }
    }
    shared_->wake.notify_one();
}

bool PreviewWindow::event(QEvent* e) {
    if (e->type() == platform::private_event_type(kFrameReadyEvent)) {
        on_frame_ready();
        return true;
    }
    return QWidget::event(e);
}

// Takes the result out under the lock and works on it afterwards. Two results can be posted before
// the first event is handled; the first event then takes the newer one and the second finds ready
// cleared and leaves.
void PreviewWindow::on_frame_ready() {
    if (!shared_)
        return;
    bool failed;
    bool current;
    std::string error;
    PreviewFrame frame;
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->ready)
            return;
        shared_->ready = false;
        failed = shared_->failed;
        error = shared_->error;
        current = shared_->result_request == shared_->request;
        if (!failed)
            frame = std::move(shared_->result);
        shared_->result = PreviewFrame();
    }
    if (failed || frame.pixels.empty()) {
        status_ = error.empty() ? ui_text(kCannotPreviewText) : from_utf8(error);
        update(picture_rect_);
        return;
    }
    // A picture for a request the user has since moved past, or one that arrives while the
    // player draws, must not move the position.
    if (playing_)
        return;
    status_.clear();
    // The position moves to the time of the picture actually found. An outdated picture is still
    // drawn, so the view keeps changing during a drag, but it leaves the position alone.
    if (current)
        position_ = std::max(frame.time_s, 0.0);
    show_frame(frame);
    update();
}

void PreviewWindow::show_frame(const PreviewFrame& frame) {
    // Guards the copy below against a buffer shorter than the stated size. The cast makes the
    // product be computed in size_t, not in 32 bits.
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() < static_cast<std::size_t>(frame.width) * frame.height * 4)
        return;
    // The image is reused while the size stays the same, which spares an allocation for each
    // picture during playback.
    if (picture_.width() != frame.width || picture_.height() != frame.height)
        picture_ = QImage(frame.width, frame.height, QImage::Format_RGBX8888);
    if (picture_.isNull())
        return;
    const std::size_t row = static_cast<std::size_t>(frame.width) * 4;
    // Copied row by row because the QImage decides its own line stride, while the source rows are
    // tightly packed.
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(picture_.scanLine(y), frame.pixels.data() + row * y, row);
    has_picture_ = true;
    update(picture_rect_);
}

void PreviewWindow::set_bounds(const QRect& bounds) {
    if (!created_)
        return;
    const QSize size(std::max(1, bounds.width()), std::max(1, bounds.height()));
    setGeometry(QRect(bounds.topLeft(), size));
    show();
    // Must precede the code below, which reads picture_rect_ for the new output size.
    layout();
    // Moving the pane without resizing it needs no new picture.
    if (size != last_bounds_) {
        last_bounds_ = size;
        if (playing_ && player_)
            player_->set_output_size(std::max(1, picture_rect_.width()),
                                     std::max(1, picture_rect_.height()));
        else if (!is_still_)
            request_frame();
    }
    update();
}

void PreviewWindow::resizeEvent(QResizeEvent*) {
    layout();
    if (playing_ && player_)
        player_->set_output_size(std::max(1, picture_rect_.width()),
                                 std::max(1, picture_rect_.height()));
    else
        request_frame();
}

void PreviewWindow::set_trim_enabled(bool enabled) {
    trim_enabled_ = enabled;
    if (!enabled)
        trim_in_ = trim_out_ = -1;
    layout();
    update();
}

// Sets the marks from outside and, unlike set_mark, emits no signal. A negative end means the end
// of the file, or no mark if the length is unknown. Both are limited to the file's length: with a
// 10 s file, 2 to 15 becomes 2 to 10. A range that is empty or reversed keeps its start and loses
// its end.
void PreviewWindow::set_trim_range(double start_s, double end_s) {
    if (is_still_ || !trim_enabled_)
        return;
    const double d = details_.duration_s;
    if (end_s < 0 && d > 0)
        end_s = d;
    trim_in_ = std::max(start_s, 0.0);
    if (d > 0)
        trim_in_ = std::min(trim_in_, d);
    trim_out_ = end_s < 0 ? -1 : (d > 0 ? std::min(end_s, d) : end_s);
    if (trim_in_ >= 0 && trim_out_ >= 0 && trim_in_ >= trim_out_)
        trim_out_ = -1;
    update();
}

void PreviewWindow::set_output_summary(const OutputSummary& summary) {
    summary_ = summary;
    update();
}

bool PreviewWindow::has_path(const std::filesystem::path& path) const {
    return path_ == path;
}

void PreviewWindow::seek_to(double t) {
    if (is_still_)
        return;
    const double fps = details_.fps;
    if (fps > 0)
        t = std::round(fps * t) / fps;
    position_ = std::clamp(t, 0.0, std::max(details_.duration_s, 0.0));
    if (playing_ && player_)
        player_->seek(position_);
    else
        request_frame();
    update();
}

void PreviewWindow::step(double dt) {
    const double frame = details_.fps > 0 ? 1.0 / details_.fps : 0.04;
    // A step under half a frame would be rounded back to the same frame by seek_to, so it is
    // widened to one whole frame in the same direction. At 0.25 fps a frame lasts 4 s, and the
    // one-second arrow key moves 4 s.
    if (dt != 0 && std::fabs(dt) < frame / 2)
        dt = std::copysign(frame, dt);
    seek_to(position_ + dt);
}

void PreviewWindow::go_home() {
    if (is_still_)
        return;
    position_ = 0;
    if (playing_ && player_)
        player_->seek(0);
    else
        request_frame();
    update();
}

// The mark being set wins: if it meets or passes the other one, the other is cleared, so two set
// marks always leave a range longer than zero.
void PreviewWindow::set_mark(bool is_in, double t) {
    if (is_still_ || !trim_enabled_)
        return;
    const double v = std::clamp(t, 0.0, std::max(details_.duration_s, 0.0));
    if (is_in) {
        trim_in_ = v;
        if (trim_out_ >= 0 && v >= trim_out_)
            trim_out_ = -1;
    } else {
        trim_out_ = v;
        if (trim_in_ >= 0 && v <= trim_in_)
            trim_in_ = -1;
    }
    post_trim_range();
    update();
}

void PreviewWindow::reset_trim() {
    zoom_ = 1;
    trim_in_ = trim_out_ = -1;
    pan_ = QPoint();
    if (trim_enabled_) {
        // Posted while both marks are -1, so listeners hear that no range is chosen; the marks set
        // next only make the pane show the whole file.
        post_trim_range();
        if (!is_still_) {
            trim_in_ = 0;
            trim_out_ = details_.duration_s > 0 ? details_.duration_s : -1;
        }
    }
    update();
}

// The times are converted now but the signal is emitted later from the event loop, so it carries
// the marks as they were at the call even if they change afterwards. -1 stands for a mark that is
// not set.
void PreviewWindow::post_trim_range() {
    const qint64 in_ms = trim_in_ >= 0 ? std::llround(trim_in_ * 1000) : -1;
    const qint64 out_ms = trim_out_ >= 0 ? std::llround(trim_out_ * 1000) : -1;
    QMetaObject::invokeMethod(
        this, [this, in_ms, out_ms] { emit trim_range_chosen(in_ms, out_ms); },
        Qt::QueuedConnection);
}

void PreviewWindow::zoom_by(double factor) {
    zoom_ = std::clamp(zoom_ * factor, 0.1, 12.0);
    // At normal size or smaller the picture goes back to the centre offset; dragging it is
    // likewise possible only above 1.
    if (zoom_ <= 1)
        pan_ = QPoint();
    update(picture_rect_);
}

void PreviewWindow::start_playback() {
    if (!player_ || is_still_)
        return;
    // Size and position are given before play, so that playback begins at the pane's size and at
    // the shown time.
    player_->set_output_size(std::max(1, picture_rect_.width()),
                             std::max(1, picture_rect_.height()));
    player_->seek(position_);
    player_->play();
    playing_ = true;
    play_timer_.start(30, this);
}

// Needs an open player, which toggle_playback checks. The position is read after the pause, and
// the loader is then asked for the picture at that time; playing_ has to be false by then, or
// on_frame_ready would discard it.
void PreviewWindow::pause_playback() {
    player_->pause();
    playing_ = false;
    play_timer_.stop();
    position_ = player_->position();
    request_frame();
    update();
}

void PreviewWindow::toggle_playback() {
    if (is_still_ || !player_)
        return;
    if (playing_)
        pause_playback();
    else
        start_playback();
    update();
}

void PreviewWindow::stop_playback() {
    if (!player_)
        return;
    player_->pause();
    playing_ = false;
    play_timer_.stop();
    player_->seek(0);
    position_ = 0;
    update();
}

// Limits the repaint on each timer tick to the band from 26 units above the seek bar to 10 below
// it; show_frame updates the picture area itself.
void PreviewWindow::repaint_strip() {
    update(QRect(0, seek_rect_.top() - dip(26), std::max(1, last_bounds_.width()),
                 seek_rect_.height() + dip(36)));
}

void PreviewWindow::timerEvent(QTimerEvent* e) {
    if (e->timerId() != play_timer_.timerId()) {
        QWidget::timerEvent(e);
        return;
    }
    if (!playing_ || !player_) {
        play_timer_.stop();
        return;
    }
    // Often there may be no new picture at a tick; the position is refreshed either way.
    if (player_->take_frame(taken_))
        show_frame(taken_);
    position_ = player_->position();
    repaint_strip();
    // The player has stopped by itself. The position is then set to the full length, when known,
    // in place of the player's last reading.
    if (!player_->is_playing()) {
        playing_ = false;
        play_timer_.stop();
        if (details_.duration_s > 0)
            position_ = details_.duration_s;
        update();
    }
}

void PreviewWindow::run_action(int action) {
    switch (action) {
    case play_pause:
        toggle_playback();
        break;
    case stop:
        stop_playback();
        break;
    case set_in:
        set_mark(true, position_);
        break;
    case set_out:
        set_mark(false, position_);
        break;
    case reset:
        reset_trim();
        break;
    case zoom_out:
        // 0.8 and 1.25 are reciprocal, so one step out and one step in restore the zoom unless a
        // limit was hit.
        zoom_by(0.8);
        break;
    case zoom_in:
        zoom_by(1.25);
        break;
    case close_pane:
        // Queued so that a receiver that destroys the window does not do it inside the window's
        // own mouse or key handler.
        QMetaObject::invokeMethod(
            this, [this] { emit close_requested(); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
}

void PreviewWindow::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Escape:
        run_action(close_pane);
        break;
    case Qt::Key_Space:
        toggle_playback();
        break;
    case Qt::Key_Home:
        go_home();
        break;
    case Qt::Key_End:
        seek_to(details_.duration_s);
        break;
    case Qt::Key_Left:
        step(-1.0);
        break;
    case Qt::Key_Right:
        step(1.0);
        break;
    case Qt::Key_I:
        set_mark(true, position_);
        break;
    case Qt::Key_O:
        set_mark(false, position_);
        break;
    case Qt::Key_R:
        reset_trim();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom_by(1.25);
        break;
    case Qt::Key_Minus:
        zoom_by(0.8);
        break;
    default:
        QWidget::keyPressEvent(e);
        // Keys not handled here go to the base class and skip the accept below, so they can travel
        // on to the parent.
        return;
    }
    e->accept();
}

int PreviewWindow::x_of_time(double t) const {
    const double d = details_.duration_s;
    const int left = seek_rect_.left();
    const int right = seek_rect_.left() + seek_rect_.width();
    if (d <= 0)
        return left;
    // With the bar starting at 10 and 200 wide, 5 s of a 20 s file lies at 60. Times outside the
    // file land on the nearer end.
    return left + static_cast<int>(std::lround((right - left) * std::clamp(t / d, 0.0, 1.0)));
}

// The inverse of x_of_time. A drag beyond either end of the bar gives 0 or the full duration; an
// unknown duration or an empty bar gives 0.
double PreviewWindow::time_of_x(int x) const {
    const double d = details_.duration_s;
    const int left = seek_rect_.left();
    const int right = seek_rect_.left() + seek_rect_.width();
    if (d <= 0 || right <= left)
        return 0;
    return d * std::clamp(static_cast<double>(x - left) / (right - left), 0.0, 1.0);
}

namespace {
// Widens the bar vertically to make it easier to hit: a top of 100, a height of 8 and a margin of
// 10 accept 90 to 118.
bool in_band(const QRect& seek, int y, int margin) {
    return y >= seek.top() - margin && y <= seek.top() + seek.height() + margin;
}
} // namespace

void PreviewWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPoint pt = e->position().toPoint();
    // Buttons are tested first, then the trim marks, then the bar. A press within 7 units of a
    // mark therefore grabs the mark and does not seek, and the in mark wins where both are in
    // reach.
    if (const int hit = hit_button(pt); hit >= 0) {
        run_action(buttons_[static_cast<std::size_t>(hit)].action);
        return;
    }
    if (!is_still_ && !seek_rect_.isEmpty() && in_band(seek_rect_, pt.y(), dip(10))) {
        if (trim_in_ >= 0 && std::abs(pt.x() - x_of_time(trim_in_)) <= dip(7))
            drag_ = 2;
        else if (trim_out_ >= 0 && std::abs(pt.x() - x_of_time(trim_out_)) <= dip(7))
            drag_ = 3;
        else {
            drag_ = 1;
            seek_to(time_of_x(pt.x()));
        }
        // Keeps the moves and the release coming while the pointer is outside the window;
        // mouseReleaseEvent gives the mouse back.
        grabMouse();
        return;
    }
    if (picture_rect_.contains(pt) && zoom_ > 1) {
        drag_ = 4;
        press_point_ = pt;
        press_pan_ = pan_;
        grabMouse();
    }
}

void PreviewWindow::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    switch (drag_) {
    case 4:
        // Counted from the point and offset saved at the press, so rounding cannot add up over
        // many moves.
        pan_ = press_pan_ + (pt - press_point_);
        update(picture_rect_);
        return;
    case 1:
        seek_to(time_of_x(pt.x()));
        return;
    case 2:
    case 3:
        set_mark(drag_ == 2, time_of_x(pt.x()));
        return;
    default:
        break;
    }
    const bool over_band =
        !is_still_ && !seek_rect_.isEmpty() && in_band(seek_rect_, pt.y(), dip(10));
    // Reached only when nothing is being dragged, so cursor and hover stay as they are during a
    // drag.
    setCursor(over_band ? Qt::SizeHorCursor : Qt::ArrowCursor);
    const int hover = hit_button(pt);
    if (hover != hover_) {
        hover_ = hover;
        update();
    }
}

void PreviewWindow::mouseReleaseEvent(QMouseEvent* e) {
    // Releasing another button leaves the drag and the mouse grab in place.
    if (e->button() == Qt::LeftButton && drag_ != 0) {
        drag_ = 0;
        releaseMouse();
        update();
    }
}

void PreviewWindow::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    if (delta > 0)
        zoom_by(1.1);
    else if (delta < 0)
        zoom_by(1 / 1.1);
    // Accepted even when there is no vertical movement, so the wheel does not also scroll a
    // parent.
    e->accept();
}

} // namespace vemo::gui
