#pragma once
// The main window's keyboard shortcuts for the chart and the recorder. A shortcut either clicks a
// button (whose tooltip then names the key) or runs an action. None of them fires while a text
// field has the focus: the field gets the key, as typing expects; Space also stays with a focused
// button, check box or list, which it presses or opens.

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
