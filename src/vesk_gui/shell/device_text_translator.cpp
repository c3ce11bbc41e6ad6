/*
 * Translates the device libraries' Chinese texts by matching each one against a table of templates
 * in which "{}" stands for a varying part. A catalogue, built on first use, splits the table in
 * two. Templates with no varying part are looked up whole by hash. The others become anchored
 * regular expressions, sorted by their amount of fixed text. A match's captured parts are
 * translated recursively, up to a depth limit, and put into the template's translation; a text
 * with no Han character, or one that matches nothing, comes back unchanged.
 */
#include "vesk_gui/shell/device_text_translator.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

// Must equal the context named in every QT_TRANSLATE_NOOP below: the translation tools file each
// template under that context, and every lookup here asks for it by this name.
constexpr const char* CONTEXT = "DeviceTextTranslator";
// The same mark splits a template into its fixed pieces and is replaced in a translation, so a
// translation must keep one "{}" per varying part.
const QString PLACEHOLDER = QStringLiteral("{}");
// A varying part is a library text itself at most this deep ("状态: [2/5] 检查固件文件").
constexpr int MAX_DEPTH = 3;

// The texts as the libraries post them; a number, port, name or nested text is "{}".
constexpr const char* TEMPLATES[] = {
    // discovery and the device lists
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "Cannot find Quarn\n请检查连接是否正确"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "发现多台Quarn设备，请选择要连接的设备:\n{}"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "{} (正常模式)"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "{} (Bootloader模式)"),
    // the packet codec
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "删除末尾 2 个字节后数据过短显示"),
    // the flash reporter's prefixes
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "烧录: {}"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "状态: {}"),
    // firmware downloader
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "连接失败: {}"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "开始下载固件（未知大小）..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "固件文件大小: {} MB"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "正在下载到内存缓存..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "网络超时（第{}次），继续下载..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "网络超时次数过多，将重新尝试下载"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "下载失败：内存不足"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "下载出错: {}"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "下载进度: {}%"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "已下载: {} KB"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "第{}次尝试下载固件..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "固件下载失败：网络连接异常，请检查网络连接"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "下载失败，3秒后重试..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "本地固件文件已存在，跳过下载"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "固件已在内存中，跳过下载"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "开始下载固件..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "固件下载完成（保存在内存中）"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "下载完成，正在保存到本地..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "固件下载完成"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "内存中"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "本地文件"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "HTTP错误: {} - {}"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "{} (固件文件不存在或无权访问)"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "{} (服务器错误)"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "网络连接错误: {}"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "{} (连接超时)"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "{} (DNS解析失败)"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "{} (连接被拒绝)"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "下载失败: {}"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "{} (内存不足)"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "{} (超时)"),
    // system firmware flasher
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "[{}/{}] {}"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "烧录正在进行中，请勿重复操作"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "串口未连接，无法执行烧录"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "下载固件文件"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "固件下载失败"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "检查固件文件"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "检查固件文件出错"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "固件文件不存在"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "固件文件大小: {} MB ({})"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "固件数据不存在"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "进入Bootloader模式"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "进入Bootloader模式失败"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "烧录固件"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "固件烧录失败"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "烧录完成"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "固件烧录成功完成"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "烧录过程出错: {}"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "无法获取固件数据"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "固件不可用"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "串口未打开，无法烧录固件"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "开始烧录固件（大小: {} KB）"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "从文件加载固件: {}"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "使用内存中的固件数据"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "固件文件不存在且内存中无固件数据"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "开始烧录固件: {} (大小: {} KB)"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "正在初始化Ymodem传输..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "开始Ymodem传输（内存模式）..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "Ymodem传输错误: {}"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "固件烧录成功"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "固件烧录失败或超时"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "Ymodem传输超时 ({}秒)"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "设备断开连接，传输可能已成功完成"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "长时间超时，传输可能已完成"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "正在停止烧录操作..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "烧录操作已停止"),
    // kernel flasher and bootloader entry
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "检查是否已存在Bootloader设备..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "设备已在Bootloader模式，跳过命令发送..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "发送进入Bootloader命令（内核模式）..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "重试发送内核Bootloader命令 (第{}次)..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "命令发送失败，尝试修复串口连接..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "命令发送失败，但继续检测Bootloader设备..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "连接现有Bootloader设备失败"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "等待设备进入Bootloader模式..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "超时: 未检测到Bootloader设备"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "命令发送失败且未检测到Bootloader设备"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "[第{}次尝试] 进入Bootloader模式"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "进入Bootloader模式失败：尝试{}次后仍无法进入"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "进入Bootloader失败，3秒后重试..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "设备已连接，正在清理Quarn残留数据..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "发送进入Bootloader命令..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "检测到新的Bootloader设备: {}"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "检测到Bootloader设备: {} (命令发送失败但设备已进入)"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "发现已存在的Bootloader设备: {}"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator",
                      "检测到多个新的Bootloader设备，无法确定哪一台是正在更新的测试仪，请只保留一台测试仪后重试"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "固件文件名无法写入Ymodem文件头（只能使用ASCII字符，且不能过长）: {}"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "现有Bootloader设备"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "Bootloader设备"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "正常模式设备"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "连接Bootloader设备失败"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "新设备已连接，正在验证bootloader稳定性..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "尝试重新连接设备..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "重连设备失败"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "设备重连成功: {}"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "设置bootloader波特率: {}"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "串口未能正确打开"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "成功连接到{}: {}"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "串口超时错误，尝试重置串口... ({}/{})"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "串口被占用，等待释放... ({}/{})"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "串口连接失败: {} ({}/{})"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "1秒后重试连接{}..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "连接{}失败，已尝试{}次"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "清理Quarn残留数据 ({}/{}): {} bytes"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "Quarn数据清理完成，共清理 {} 字节"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "进行最终数据清理..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "最终清理: {} bytes"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "完成绝对最终缓冲区清理"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "设备稳定性验证通过，已清理 {} 字节残留数据，准备开始Ymodem"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "稳定性验证异常: {}"),
    // YMODEM sender
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "=== 新版YModemTransfer函数开始执行 ==="),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "开始YModem传输: {} ({} 字节)"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "等待设备请求..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "等待设备请求超时"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "发送文件信息..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "发送文件信息失败"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "等待设备发送数据传输握手 (CCCCCCCC)..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "等待数据传输握手超时"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "✓ 检测到数据传输握手，准备发送数据包"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "开始数据传输..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "发送数据包{}失败"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "数据包{}ACK确认超时"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "数据包{}确认超时"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "已发送 {} 个包 ({}/{} 字节)"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "发送结束信号..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "EOT确认成功"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "EOT确认超时，但继续发送空包"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "收到空包请求，发送空包"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "等待空包确认..."),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "YModem传输完成！"),
    QT_TRANSLATE_NOOP("DeviceTextTranslator", "传输错误: {}"),
};

// A text with no Han character, such as a bare number or a port name, is never looked up.
bool has_han(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Han; });
}

// The source pointer is both the translation key and what fixed_length measures; the expression
// has one capture group per "{}".
struct Pattern {
    const char* source;
    QRegularExpression match;
};

// The templates without a varying part are looked up whole; the others are tried in order of their
// fixed text's length, longest first, so that "HTTP错误: {} - {}" is tried before "{} (超时)".
class Catalogue {
public:
    Catalogue() {
        for (const char* source : TEMPLATES) {
            const QString text = QString::fromUtf8(source);
            // A text without a varying part can only match itself exactly, so a hash lookup
            // replaces trying every expression.
            if (!text.contains(PLACEHOLDER)) {
                _whole.insert(text, source);
                continue;
            }
            // Splitting gives one more piece than there are placeholders, so joining with "(.*?)"
            // puts one group exactly where each "{}" stood: "下载进度: {}%" gives the pieces "下载进度: "
            // and "%".
            QStringList pieces = text.split(PLACEHOLDER);
            // Keeps the brackets and parentheses of "[{}/{}] {}" or "{} (超时)" literal.
            for (QString& piece : pieces) piece = QRegularExpression::escape(piece);
            // Anchoring makes the whole text match, not a piece of it; each lazy group takes the
            // shortest span that still lets the rest match, and a group may span line breaks, as a
            // multi-line device list does.
            _patterns.push_back({source, QRegularExpression(QRegularExpression::anchoredPattern(pieces.join("(.*?)")),
                                                            QRegularExpression::DotMatchesEverythingOption)});
        }
        // Stable, so templates with equal fixed text keep the table's order: "状态: {}" and "[{}/{}]
        // {}" both have 4 fixed characters, and "状态: {}" stays ahead.
        std::stable_sort(_patterns.begin(), _patterns.end(), [](const Pattern& a, const Pattern& b) {
            return fixed_length(a.source) > fixed_length(b.source);
        });
    }

    // With no translation installed, QCoreApplication::translate returns the source, so the text
    // is rebuilt from its own pieces.
    QString translate(const QString& text, int depth) const {
        // The top call is depth 0, so parts nested three deep are still translated and anything
        // deeper is left as written.
        if (depth > MAX_DEPTH || !has_han(text)) return text;
        if (const auto whole = _whole.find(text); whole != _whole.end())
            return QCoreApplication::translate(CONTEXT, whole.value());
        // The first match wins: "下载失败: x (超时)" matches both "下载失败: {}" (6 fixed characters) and
        // "{} (超时)" (5); the first claims it, and its part "x (超时)" meets "{} (超时)" one level
        // down.
        for (const Pattern& pattern : _patterns) {
            const QRegularExpressionMatch found = pattern.match.match(text);
            if (!found.hasMatch()) continue;
            QStringList parts;
            // Each part is translated before it is put in; a part with no Han, such as a number,
            // comes back at once.
            for (int i = 1; i <= found.lastCapturedIndex(); ++i) parts << translate(found.captured(i), depth + 1);
            // The template's source, not the matched text, is the key, so one catalogue entry
            // serves every value that fills it.
            return fill(QCoreApplication::translate(CONTEXT, pattern.source), parts, text);
        }
        return text;
    }

private:
    // "HTTP错误: {} - {}" has 15 characters and two placeholders, so 15 − 4 = 11 fixed characters.
    static qsizetype fixed_length(const char* source) {
        const QString text = QString::fromUtf8(source);
        return text.size() - text.count(PLACEHOLDER) * PLACEHOLDER.size();
    }

    // The translation with its "{}" replaced by `parts` in turn; a translation whose placeholders do
    // not add up leaves the text as the library wrote it rather than losing a part of it.
    static QString fill(const QString& translation, const QStringList& parts, const QString& original) {
        // There is one part per "{}" of the source, so a translation that dropped or added a "{}"
        // fails this count.
        if (translation.count(PLACEHOLDER) != parts.size()) return original;
        QString result;
        qsizetype from = 0;
        // Each "{}" is searched in the translation after the previous one, never in the growing
        // result, so a part that itself contains "{}" is not filled again; "Progress: {}%" with
        // "42" gives "Progress: 42" and then the tail "%".
        for (const QString& part : parts) {
            const qsizetype at = translation.indexOf(PLACEHOLDER, from);
            result += translation.mid(from, at - from) + part;
            from = at + PLACEHOLDER.size();
        }
        return result + translation.mid(from);
    }

    // Each whole template is keyed by its text and maps to the table's own string, for the lookup.
    QHash<QString, const char*> _whole;
    // Templates with a varying part, in the order they are tried.
    std::vector<Pattern> _patterns;
};

}  // namespace

QString DeviceTextTranslator::translate(const QString& text) {
    // Built on the first call and reused, so each expression compiles once; C++ runs that
    // construction only once.
    static const Catalogue catalogue;
    return catalogue.translate(text, 0);
}

// The table in its own order, each entry converted from UTF-8.
QStringList DeviceTextTranslator::templates() {
    QStringList all;
    for (const char* source : TEMPLATES) all << QString::fromUtf8(source);
    return all;
}
