#pragma once
// The application's modal message box: information with one button, or a yes/no question,
// optionally with extra action buttons, in a frameless window with the application's title bar.

#include <QFont>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

#include "vesk_custom/custom_title_bar.h"
#include "vesk_custom/frameless_window.h"

// The font of message boxes: a copy of the application font taken on first use (start-up sets the
// program's own font before any box is shown) or given explicitly by `set_global_font`.
const QFont& global_font();
void set_global_font(const QFont& font);

class CustomMessageBox : public FramelessDialog {
    Q_OBJECT
public:
    // An action returns true when the box should close after it ran.
    using Action = std::pair<QString, std::function<bool()>>;

    // Shows the box application-modal and returns once it has been closed; `result` then gives
    // the answer.
    CustomMessageBox(QWidget* parent, const QString& title, const QString& message, bool question = false,
                     const QList<Action>& additional_actions = {}, const QStringList& override_key_strs = {});

    // Asks a yes/no question: true for "是", false for "否" or Escape.
    static bool question(QWidget* parent, const QString& title, const QString& message);

    bool result() const { return ret; }

    void accept() override;
    void reject() override;

    bool ret = true;
    QLabel* spaceLabel;
    QLabel* messageLabel;
    QPushButton* okButton;
    QPushButton* cancelButton = nullptr;
    QList<QPushButton*> actionButtons;

protected:
    void paintEvent(QPaintEvent* event) override;
};
