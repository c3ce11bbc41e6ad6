/*
 * Shows a growing log in a custom-painted scroll area and draws only the lines on screen. Each
 * entry is one UTF-8 string plus the byte offsets of its level and message and a colour index.
 * append stores an entry and arms a single-shot timer, so a burst of appends ends in one _refresh.
 * That refresh measures only the new entries, updates the scroll ranges and, with auto-scroll on,
 * jumps to the end. The vertical scroll bar counts lines and the horizontal one pixels. A
 * selection is a range of whole lines from _anchor to _cursor, where -1 means none.
 */
#include "vesk_gui/windows/qi_log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <array>

namespace {

struct LevelColor {
    const char* level;
    QColor color;
};

// Index 0 also serves levels that are not in the table.
const std::array<LevelColor, 7> LEVEL_COLORS{{
    {"INFO", QColor(0xff, 0xff, 0xff)},
    {"WARNING", QColor(0xff, 0xcc, 0x00)},
    {"ERROR", QColor(0xff, 0x44, 0x44)},
    {"DEBUG", QColor(0x88, 0x88, 0x88)},
    {"SUCCESS", QColor(0x00, 0xff, 0x88)},
    {"ASK", QColor(0x00, 0xaa, 0xff)},
    {"FSK", QColor(0xff, 0x99, 0x00)},
}};

// An unknown level gets index 0, the INFO colour; each entry stores the index in one byte.
std::uint8_t color_index(const QString& level) {
    for (std::size_t i = 0; i < LEVEL_COLORS.size(); ++i)
        if (level == QLatin1String(LEVEL_COLORS[i].level)) return static_cast<std::uint8_t>(i);
    return 0;
}

constexpr int MARGIN = 4;  // pixels left of the text

}  // namespace

QColor qi_log_level_color(const QString& level) { return LEVEL_COLORS[color_index(level)].color; }

QiLogView::QiLogView(QWidget* parent) : QAbstractScrollArea(parent) {
    QFont mono(QStringLiteral("Consolas"), 9);
    mono.setStyleHint(QFont::TypeWriter);
    setFont(mono);
    _bold = mono;
    _bold.setBold(true);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setSingleStep(20);
    _refresh_timer.setSingleShot(true);
    _refresh_timer.setInterval(REFRESH_MS);
    connect(&_refresh_timer, &QTimer::timeout, this, &QiLogView::_refresh);
}

void QiLogView::append(const QString& stamp, const QString& level, const QString& message) {
    // Example: "12:00", "INFO" and "hi" give "[12:00] [INFO] hi", with level_begin 8 and
    // message_begin 15. The 6 extra reserved bytes are "[", "] ", "[" and "] ".
    const QByteArray s = stamp.toUtf8(), l = level.toUtf8(), m = message.toUtf8();
    Entry e;
    // Reserved exactly: the log keeps every entry, so spare capacity would be kept too.
    e.text.reserve(static_cast<std::size_t>(s.size() + l.size() + m.size()) + 6);
    e.text.append("[").append(s.constData(), static_cast<std::size_t>(s.size())).append("] ");
    e.level_begin = static_cast<std::uint32_t>(e.text.size());
    e.text.append("[").append(l.constData(), static_cast<std::size_t>(l.size())).append("] ");
    e.message_begin = static_cast<std::uint32_t>(e.text.size());
    e.text.append(m.constData(), static_cast<std::size_t>(m.size()));
    e.color = color_index(level);
    _entries.push_back(std::move(e));
    // A running timer is not restarted, so the delay counts from the first append of a burst.
    if (!_refresh_timer.isActive()) _refresh_timer.start();
}

void QiLogView::clear() {
    _entries.clear();
    // clear() alone keeps the vector's capacity; shrink_to_fit releases it.
    _entries.shrink_to_fit();
    _measured = 0;
    _max_width = 0;
    _anchor = _cursor = -1;
    horizontalScrollBar()->setValue(0);
    _refresh();
}

QString QiLogView::line(qsizetype index) const {
    const std::string& t = _entries[static_cast<std::size_t>(index)].text;
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

QColor QiLogView::level_color(qsizetype index) const {
    return LEVEL_COLORS[_entries[static_cast<std::size_t>(index)].color].color;
}

std::string QiLogView::plain_text(std::string_view eol) const {
    std::size_t size = 0;
    // The size counts one eol per entry, one more than needed. Lines are joined with eol, and none
    // follows the last line.
    for (const Entry& e : _entries) size += e.text.size() + eol.size();
    std::string text;
    text.reserve(size);
    for (const Entry& e : _entries) {
        if (&e != &_entries.front()) text.append(eol);
        text.append(e.text);
    }
    return text;
}

// With no selection, first is 0 and last is -1, so loops from first to last run zero times.
qsizetype QiLogView::selection_first() const { return _anchor < 0 ? 0 : std::min(_anchor, _cursor); }
qsizetype QiLogView::selection_last() const { return _anchor < 0 ? -1 : std::max(_anchor, _cursor); }

void QiLogView::select_all() {
    if (_entries.empty()) return;
    _anchor = 0;
    _cursor = line_count() - 1;
    viewport()->update();
}

void QiLogView::copy_selection() const {
    QStringList lines;
    for (qsizetype i = selection_first(); i <= selection_last(); ++i) lines << line(i);
    if (!lines.isEmpty()) QApplication::clipboard()->setText(lines.join('\n'));
}

void QiLogView::_refresh() {
    _refresh_timer.stop();
    for (; _measured < line_count(); ++_measured)
        _max_width = std::max(_max_width, _width_of(_entries[static_cast<std::size_t>(_measured)]));
    _update_scroll_ranges();
    if (_auto_scroll) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
    emit lines_shown(line_count());
}

int QiLogView::_line_height() const { return QFontMetrics(font()).lineSpacing() + 1; }

int QiLogView::_visible_lines() const { return std::max(1, viewport()->height() / _line_height()); }

void QiLogView::_update_scroll_ranges() {
    const int visible = _visible_lines();
    verticalScrollBar()->setPageStep(visible);
    // Example: 100 lines with 20 visible give a range of 0 to 80, where the value is the first
    // line on screen.
    verticalScrollBar()->setRange(0, static_cast<int>(std::max<qsizetype>(0, line_count() - visible)));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, _max_width + 2 * MARGIN - viewport()->width()));
}

int QiLogView::_width_of(const Entry& e) const {
    const QString text = QString::fromUtf8(e.text.data(), static_cast<qsizetype>(e.text.size()));
    const qsizetype level_begin = QString::fromUtf8(e.text.data(), e.level_begin).size();
    // The offsets are UTF-8 bytes, and decoding the prefix up to each one gives its length in
    // QString units. The minus 1 drops the space after "]". The result is the width of the whole
    // line in the normal font, with the level part at its bold width.
    const qsizetype level_end = QString::fromUtf8(e.text.data(), e.message_begin).size() - 1;
    const QFontMetrics normal(font()), bold(_bold);
    return normal.horizontalAdvance(text) - normal.horizontalAdvance(text.mid(level_begin, level_end - level_begin)) +
           bold.horizontalAdvance(text.mid(level_begin, level_end - level_begin));
}

qsizetype QiLogView::_line_at(int y) const {
    if (_entries.empty()) return -1;
    // A y above the viewport gives the line before the top one. The clamp keeps the result between
    // 0 and line_count() - 1.
    const qsizetype line = verticalScrollBar()->value() + (y < 0 ? -1 : y / _line_height());
    return std::clamp<qsizetype>(line, 0, line_count() - 1);
}

void QiLogView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), BACKGROUND);
    const QFontMetrics normal(font()), bold(_bold);
    const int h = _line_height();
    const qsizetype first = verticalScrollBar()->value();
    // One line more than fits whole, for the partly visible bottom line, capped at the number of
    // entries.
    const qsizetype last = std::min(line_count(), first + viewport()->height() / h + 1);
    const qsizetype sel_first = selection_first(), sel_last = selection_last();
    const int x0 = MARGIN - horizontalScrollBar()->value();
    for (qsizetype i = first; i < last; ++i) {
        const Entry& e = _entries[static_cast<std::size_t>(i)];
        const int y = static_cast<int>(i - first) * h;
        const bool selected = i >= sel_first && i <= sel_last;
        if (selected) p.fillRect(QRect(0, y, viewport()->width(), h), SELECTION);
        const QColor color = LEVEL_COLORS[e.color].color;
        const int baseline = y + normal.ascent();
        // "[stamp] " grey, "[LEVEL]" bold, " message"; all white on the selection.
        const QString stamp = QString::fromUtf8(e.text.data(), e.level_begin);
        // In the example entry the level is bytes 8 to 13, "[INFO]". The message starts at byte 14
        // and so takes the space that follows the bracket.
        const QString level = QString::fromUtf8(e.text.data() + e.level_begin, e.message_begin - 1 - e.level_begin);
        const QString message =
            QString::fromUtf8(e.text.data() + e.message_begin - 1, static_cast<qsizetype>(e.text.size()) -
                                                                       e.message_begin + 1);
        int x = x0;
        p.setFont(font());
        p.setPen(selected ? Qt::white : STAMP_COLOR);
        p.drawText(x, baseline, stamp);
        x += normal.horizontalAdvance(stamp);
        p.setFont(_bold);
        p.setPen(selected ? Qt::white : color);
        p.drawText(x, baseline, level);
        x += bold.horizontalAdvance(level);
        p.setFont(font());
        p.drawText(x, baseline, message);
    }
}

// Painting reads the scroll bar values itself, so scrolling only needs a repaint.
void QiLogView::scrollContentsBy(int, int) { viewport()->update(); }

void QiLogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // This is read before the ranges change, so a view scrolled away from the end stays where it
    // is.
    const bool at_end = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    _update_scroll_ranges();
    if (_auto_scroll && at_end) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void QiLogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const qsizetype line = _line_at(event->position().toPoint().y());
    if (line < 0) return;
    // Shift extends the selection from the existing anchor. A plain click, or Shift with no
    // anchor, starts a one-line selection.
    if (!(event->modifiers() & Qt::ShiftModifier) || _anchor < 0) _anchor = line;
    _cursor = line;
    viewport()->update();
}

void QiLogView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || _anchor < 0) return;
    const int y = event->position().toPoint().y();
    // Dragging past an edge scrolls, so a selection can reach beyond the lines on screen.
    if (y < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (y > viewport()->height()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    _cursor = _line_at(y);
    viewport()->update();
}

void QiLogView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) return copy_selection();
    if (event->matches(QKeySequence::SelectAll)) return select_all();
    QAbstractScrollArea::keyPressEvent(event);
}

void QiLogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("复制"), this, &QiLogView::copy_selection);
    // Enabled only while a selection exists, since only then is last at least first.
    copy->setEnabled(selection_last() >= selection_first());
    menu.addAction(tr("全选"), this, &QiLogView::select_all);
    menu.exec(event->globalPos());
}
