#pragma once
// The analyzer's log: one line per entry, "[time stamp] [LEVEL] message", the time stamp in grey,
// the level in bold and the message in the level's colour, on a dark background.
//
// A line view rather than a rich-text document: the log keeps every entry until it is cleared and
// the tester sends hundreds of packets a second, so an entry is stored as its text and a colour
// (about a hundred bytes) and only the lines on screen are laid out and painted. Entries are
// stored at once; the scroll range, the scrolling to the end and the repaint follow in one batch
// per screen refresh, however many lines arrived in between. Text is painted as text, so "<" or
// "&" in a message show as themselves.
//
// Lines are selected with the mouse (drag, Shift+click) or Ctrl+A and copied with Ctrl+C or the
// context menu.

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <string>

// The colour of a level's entries; #ffffff for a level not in the table.
QColor qi_log_level_color(const QString& level);

class QiLogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int REFRESH_MS = 16;
    static inline const QColor STAMP_COLOR{0x88, 0x88, 0x88};
    static inline const QColor BACKGROUND{0x1e, 0x1e, 0x1e};
    static inline const QColor SELECTION{0x00, 0x78, 0xd4};

    explicit QiLogView(QWidget* parent = nullptr);

    void append(const QString& stamp, const QString& level, const QString& message);
    void clear();

    qsizetype line_count() const { return static_cast<qsizetype>(_entries.size()); }
    // The plain text of an entry: "[stamp] [LEVEL] message".
    QString line(qsizetype index) const;
    QColor level_color(qsizetype index) const;
    // Every entry's plain text, one per line, joined by `eol` (no line end after the last).
    std::string plain_text(std::string_view eol) const;

    // Whether a new batch moves the view to its last line.
    void set_auto_scroll(bool on) { _auto_scroll = on; }

    // Selected lines, first and last (inclusive); first > last when nothing is selected.
    qsizetype selection_first() const;
    qsizetype selection_last() const;
    void select_all();
    void copy_selection() const;

signals:
    // A batch of appended entries is on screen; `count` lines in all.
    void lines_shown(qsizetype count);

protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Entry {
        std::string text;            // the plain line, UTF-8
        std::uint32_t level_begin;   // byte offset of "[LEVEL]"
        std::uint32_t message_begin; // byte offset of the message
        std::uint8_t color;          // index into the level table
    };

    void _refresh();
    void _update_scroll_ranges();
    int _line_height() const;
    int _visible_lines() const;
    qsizetype _line_at(int y) const;
    int _width_of(const Entry& e) const;

    std::deque<Entry> _entries;
    QFont _bold;
    QTimer _refresh_timer;
    bool _auto_scroll = true;
    qsizetype _measured = 0;  // entries whose width is in _max_width
    int _max_width = 0;
    qsizetype _anchor = -1;   // selection: where it started and where it ends now
    qsizetype _cursor = -1;
};
