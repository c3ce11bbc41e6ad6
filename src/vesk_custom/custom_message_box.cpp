#include "vesk_custom/custom_message_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <optional>


namespace {

std::optional<QFont>& global_font_slot() {
    static std::optional<QFont> font;
    return font;
}

}  // namespace

const QFont& global_font() {
    auto& font = global_font_slot();
    if (!font) font = QApplication::font();
    return *font;
}

void set_global_font(const QFont& font) { global_font_slot() = font; }

CustomMessageBox::CustomMessageBox(QWidget* parent, const QString& title, const QString& message, bool question,
                                   const QList<Action>& additional_actions, const QStringList& override_key_strs)
    : FramelessDialog(parent) {
    setWindowTitle(title);
    auto* bar = new CustomTitleBar(this, title);
    bar->set_double_click_maximize_enabled(false);
    bar->set_min_button_enabled(false);
    bar->set_max_button_enabled(false);
    bar->set_full_btn_enabled(false);
    bar->set_close_button_enabled(false);
    // Room for the border that paintEvent draws; the title bar and the contents sit inside it.
    setContentsMargins(1, 1, 1, 1);
    setTitleBar(bar);
    setResizeEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(14);

    spaceLabel = new QLabel(this);
    spaceLabel->setFixedHeight(20);
    layout->addWidget(spaceLabel);

    // Plain text: a file name or device description must never be taken for markup.
    messageLabel = new QLabel(this);
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setText(message);
    messageLabel->setWordWrap(false);
    messageLabel->setFont(global_font());
    messageLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(messageLabel, 0, Qt::AlignCenter);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    layout->addLayout(buttons);

    if (!question) {
        okButton = new QPushButton(override_key_strs.isEmpty() ? tr("确定") : override_key_strs.value(0), this);
        connect(okButton, &QPushButton::clicked, this, &CustomMessageBox::accept);
    } else {
        okButton = new QPushButton(override_key_strs.size() > 0 ? override_key_strs[0] : tr("是"), this);
        cancelButton = new QPushButton(override_key_strs.size() > 1 ? override_key_strs[1] : tr("否"), this);
        connect(okButton, &QPushButton::clicked, this, &CustomMessageBox::accept);
        connect(cancelButton, &QPushButton::clicked, this, &CustomMessageBox::reject);
    }
    okButton->setFont(global_font());
    buttons->addWidget(okButton);
    if (cancelButton) {
        cancelButton->setFont(global_font());
        buttons->addWidget(cancelButton);
    }
    for (const auto& [text, action] : additional_actions) {
        auto* button = new QPushButton(text, this);
        button->setFont(global_font());
        // The answer is left as it stands: an action is not a yes or a no.
        connect(button, &QPushButton::clicked, this, [this, action] {
            if (action && action()) done(QDialog::Accepted);
        });
        buttons->addWidget(button);
        actionButtons.append(button);
    }
    okButton->setDefault(true);
    okButton->setFocus();

    // Not adjustSize(): it caps a window at two thirds of the screen, and a long message must not be cut.
    resize(sizeHint().expandedTo(minimumSizeHint()));
    setWindowModality(Qt::ApplicationModal);
    ret = true;
    exec();
}

void CustomMessageBox::paintEvent(QPaintEvent* event) {
    FramelessDialog::paintEvent(event);
    // Without a system frame a box over a window of the same colour would have no edge: a line
    // between the theme's background and text colours shows in the dark and the light theme alike.
    const QColor back = palette().color(QPalette::Window);
    const QColor text = palette().color(QPalette::WindowText);
    const auto mix = [](float a, float b) { return a * 0.6f + b * 0.4f; };
    const QColor border = QColor::fromRgbF(mix(back.redF(), text.redF()), mix(back.greenF(), text.greenF()),
                                           mix(back.blueF(), text.blueF()));
    QPainter painter(this);
    painter.setPen(border);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool CustomMessageBox::question(QWidget* parent, const QString& title, const QString& message) {
    CustomMessageBox box(parent, title, message, true);
    return box.result();
}

void CustomMessageBox::accept() {
    ret = true;
    QDialog::accept();
}

void CustomMessageBox::reject() {
    ret = false;
    QDialog::reject();
}
