#pragma once
// The main window's keyboard shortcuts for the chart and the recorder. A shortcut either clicks a
// button (whose tooltip then names the key) or runs an action. None of them fires while a text
// field has the focus: the field gets the key, as typing expects. Space pauses even when a button
// has the focus (a mouse click leaves it on the button last clicked, often the connect button).

#include <QKeySequence>
#include <QObject>

#include <functional>
#include <vector>

class QAbstractButton;
class QWidget;

class ChartShortcuts : public QObject {
    Q_OBJECT
public:
    explicit ChartShortcuts(QWidget* window);

    void add(const QKeySequence& keys, QAbstractButton* button);
    void add(const QKeySequence& keys, std::function<void()> action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _window;
    std::vector<QKeySequence> _keys;
};
