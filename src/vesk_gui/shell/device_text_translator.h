#pragma once
// The device libraries (downloader, flashers, YMODEM sender, discovery) post their status and error
// texts in Chinese, and these exact texts are logged and relied on. The windows that show them pass
// them through here: with the English catalogue installed a text comes out in English, otherwise
// unchanged.
//
// The catalogue holds templates in which "{}" stands for a varying part ("下载进度: {}%"). A text is
// matched against the templates, most specific first; the varying parts, which may be library texts
// themselves ("状态: 固件下载完成"), are translated in turn and put into the template's translation.
// A text that matches no template is shown as it is. GUI thread, where the texts are shown.

#include <QString>
#include <QStringList>

#include <string_view>

class DeviceTextTranslator {
public:
    static QString translate(const QString& text);
    static QString translate(std::string_view text) {
        return translate(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    static QString translate(const char* text) { return translate(std::string_view(text)); }

    // Every template of the catalogue, in its Chinese source form.
    static QStringList templates();
};
