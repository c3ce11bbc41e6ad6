/*
 * Gives each EventCode its text and turns an event into a string. TABLE holds one row per code in
 * enumeration order, checked at compile time, so a code's numeric value indexes its row directly.
 * event_source reads that row; render_text asks a lookup for the text to use, falls back to the
 * table text when the slot count is off, and fills the "{}" slots in order, rendering nested
 * events the same way; source_text is render_text with the table's own texts. QT_TRANSLATE_NOOP
 * only marks each text for Qt's translation tools under the "DeviceEvent" context and leaves it
 * unchanged.
 */
#include "controller/device_event.h"

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <string_view>

namespace {

// One row of the table: the code is stored alongside its text only so the order check below can
// compare it with the row's index.
struct TableText {
    // Must equal the row's index, since lookups go by the code's value.
    EventCode code;
    // The text with one "{}" per argument; it also serves as the key the lookup translates.
    const char* source;
};

// The texts are exact: the log, quarn-cli and the Chinese interface show them as they stand here.
constexpr TableText TABLE[] = {
    {EventCode::NoTesterFound, QT_TRANSLATE_NOOP("DeviceEvent", "Cannot find Quarn\n请检查连接是否正确")},
    {EventCode::SeveralTesters, QT_TRANSLATE_NOOP("DeviceEvent", "发现多台Quarn设备，请选择要连接的设备:\n{}")},
    {EventCode::PacketTooShort, QT_TRANSLATE_NOOP("DeviceEvent", "删除末尾 2 个字节后数据过短显示")},

    {EventCode::DownloadConnectFailed, QT_TRANSLATE_NOOP("DeviceEvent", "连接失败: {}")},
    {EventCode::DownloadStartUnknownSize, QT_TRANSLATE_NOOP("DeviceEvent", "开始下载固件（未知大小）...")},
    {EventCode::DownloadToMemory, QT_TRANSLATE_NOOP("DeviceEvent", "正在下载到内存缓存...")},
    {EventCode::DownloadReadTimeout, QT_TRANSLATE_NOOP("DeviceEvent", "网络超时（第{}次），继续下载...")},
    {EventCode::DownloadTooManyTimeouts, QT_TRANSLATE_NOOP("DeviceEvent", "网络超时次数过多，将重新尝试下载")},
    {EventCode::DownloadOutOfMemory, QT_TRANSLATE_NOOP("DeviceEvent", "下载失败：内存不足")},
    {EventCode::DownloadReadError, QT_TRANSLATE_NOOP("DeviceEvent", "下载出错: {}")},
    {EventCode::DownloadProgress, QT_TRANSLATE_NOOP("DeviceEvent", "下载进度: {}%")},
    {EventCode::DownloadedKib, QT_TRANSLATE_NOOP("DeviceEvent", "已下载: {} KB")},
    {EventCode::DownloadAttempt, QT_TRANSLATE_NOOP("DeviceEvent", "第{}次尝试下载固件...")},
    {EventCode::DownloadGaveUp, QT_TRANSLATE_NOOP("DeviceEvent", "固件下载失败：网络连接异常，请检查网络连接")},
    {EventCode::DownloadRetrySoon, QT_TRANSLATE_NOOP("DeviceEvent", "下载失败，3秒后重试...")},
    {EventCode::DownloadLocalFileExists, QT_TRANSLATE_NOOP("DeviceEvent", "本地固件文件已存在，跳过下载")},
    {EventCode::DownloadAlreadyInMemory, QT_TRANSLATE_NOOP("DeviceEvent", "固件已在内存中，跳过下载")},
    {EventCode::DownloadStart, QT_TRANSLATE_NOOP("DeviceEvent", "开始下载固件...")},
    {EventCode::DownloadDoneInMemory, QT_TRANSLATE_NOOP("DeviceEvent", "固件下载完成（保存在内存中）")},
    {EventCode::DownloadSaving, QT_TRANSLATE_NOOP("DeviceEvent", "下载完成，正在保存到本地...")},
    {EventCode::DownloadDone, QT_TRANSLATE_NOOP("DeviceEvent", "固件下载完成")},
    {EventCode::HttpError, QT_TRANSLATE_NOOP("DeviceEvent", "HTTP错误: {} - {}")},
    {EventCode::HttpErrorNotFound, QT_TRANSLATE_NOOP("DeviceEvent", "HTTP错误: {} - {} (固件文件不存在或无权访问)")},
    {EventCode::HttpErrorServer, QT_TRANSLATE_NOOP("DeviceEvent", "HTTP错误: {} - {} (服务器错误)")},
    {EventCode::NetworkError, QT_TRANSLATE_NOOP("DeviceEvent", "网络连接错误: {}")},
    {EventCode::NetworkErrorTimeout, QT_TRANSLATE_NOOP("DeviceEvent", "网络连接错误: {} (连接超时)")},
    {EventCode::NetworkErrorDns, QT_TRANSLATE_NOOP("DeviceEvent", "网络连接错误: {} (DNS解析失败)")},
    {EventCode::NetworkErrorRefused, QT_TRANSLATE_NOOP("DeviceEvent", "网络连接错误: {} (连接被拒绝)")},
    {EventCode::DownloadFailed, QT_TRANSLATE_NOOP("DeviceEvent", "下载失败: {}")},
    {EventCode::DownloadFailedMemory, QT_TRANSLATE_NOOP("DeviceEvent", "下载失败: {} (内存不足)")},
    {EventCode::DownloadFailedTimeout, QT_TRANSLATE_NOOP("DeviceEvent", "下载失败: {} (超时)")},

    {EventCode::Step, QT_TRANSLATE_NOOP("DeviceEvent", "[{}/{}] {}")},
    {EventCode::StepDownload, QT_TRANSLATE_NOOP("DeviceEvent", "下载固件文件")},
    {EventCode::StepCheck, QT_TRANSLATE_NOOP("DeviceEvent", "检查固件文件")},
    {EventCode::StepEnterBootloader, QT_TRANSLATE_NOOP("DeviceEvent", "进入Bootloader模式")},
    {EventCode::StepFlash, QT_TRANSLATE_NOOP("DeviceEvent", "烧录固件")},
    {EventCode::StepDone, QT_TRANSLATE_NOOP("DeviceEvent", "烧录完成")},
    {EventCode::FlashAlreadyRunning, QT_TRANSLATE_NOOP("DeviceEvent", "烧录正在进行中，请勿重复操作")},
    {EventCode::PortNotConnected, QT_TRANSLATE_NOOP("DeviceEvent", "串口未连接，无法执行烧录")},
    {EventCode::DownloadFailedStep, QT_TRANSLATE_NOOP("DeviceEvent", "固件下载失败")},
    {EventCode::CheckFailed, QT_TRANSLATE_NOOP("DeviceEvent", "检查固件文件出错")},
    {EventCode::ImageMissing, QT_TRANSLATE_NOOP("DeviceEvent", "固件文件不存在")},
    {EventCode::ImageSizeHeld, QT_TRANSLATE_NOOP("DeviceEvent", "固件文件大小: {} MB ({})")},
    {EventCode::ImageSize, QT_TRANSLATE_NOOP("DeviceEvent", "固件文件大小: {} MB")},
    {EventCode::HeldInMemory, QT_TRANSLATE_NOOP("DeviceEvent", "内存中")},
    {EventCode::HeldInFile, QT_TRANSLATE_NOOP("DeviceEvent", "本地文件")},
    {EventCode::ImageEmpty, QT_TRANSLATE_NOOP("DeviceEvent", "固件数据不存在")},
    {EventCode::EnterBootloaderFailed, QT_TRANSLATE_NOOP("DeviceEvent", "进入Bootloader模式失败")},
    {EventCode::FlashFailed, QT_TRANSLATE_NOOP("DeviceEvent", "固件烧录失败")},
    {EventCode::FlashSucceeded, QT_TRANSLATE_NOOP("DeviceEvent", "固件烧录成功完成")},
    {EventCode::FlashError, QT_TRANSLATE_NOOP("DeviceEvent", "烧录过程出错: {}")},
    {EventCode::ImageUnreadable, QT_TRANSLATE_NOOP("DeviceEvent", "无法获取固件数据")},
    {EventCode::ImageUnavailable, QT_TRANSLATE_NOOP("DeviceEvent", "固件不可用")},
    {EventCode::PortClosed, QT_TRANSLATE_NOOP("DeviceEvent", "串口未打开，无法烧录固件")},
    {EventCode::FlashStartSize, QT_TRANSLATE_NOOP("DeviceEvent", "开始烧录固件（大小: {} KB）")},
    {EventCode::LoadingFile, QT_TRANSLATE_NOOP("DeviceEvent", "从文件加载固件: {}")},
    {EventCode::UsingMemoryImage, QT_TRANSLATE_NOOP("DeviceEvent", "使用内存中的固件数据")},
    {EventCode::NoImageAnywhere, QT_TRANSLATE_NOOP("DeviceEvent", "固件文件不存在且内存中无固件数据")},
    {EventCode::FlashStartNamed, QT_TRANSLATE_NOOP("DeviceEvent", "开始烧录固件: {} (大小: {} KB)")},
    {EventCode::HeaderNameUnfit,
     QT_TRANSLATE_NOOP("DeviceEvent", "固件文件名无法写入Ymodem文件头（只能使用ASCII字符，且不能过长）: {}")},
    {EventCode::TransferInit, QT_TRANSLATE_NOOP("DeviceEvent", "正在初始化Ymodem传输...")},
    {EventCode::TransferStart, QT_TRANSLATE_NOOP("DeviceEvent", "开始Ymodem传输（内存模式）...")},
    {EventCode::TransferException, QT_TRANSLATE_NOOP("DeviceEvent", "Ymodem传输错误: {}")},
    {EventCode::TransferSucceeded, QT_TRANSLATE_NOOP("DeviceEvent", "固件烧录成功")},
    {EventCode::TransferFailed, QT_TRANSLATE_NOOP("DeviceEvent", "固件烧录失败或超时")},
    {EventCode::TransferTimedOut, QT_TRANSLATE_NOOP("DeviceEvent", "Ymodem传输超时 ({}秒)")},
    {EventCode::TransferPortGone, QT_TRANSLATE_NOOP("DeviceEvent", "设备断开连接，传输可能已成功完成")},
    {EventCode::TransferLongTimeout, QT_TRANSLATE_NOOP("DeviceEvent", "长时间超时，传输可能已完成")},
    {EventCode::TransferLine, QT_TRANSLATE_NOOP("DeviceEvent", "烧录: {}")},
    {EventCode::Stopping, QT_TRANSLATE_NOOP("DeviceEvent", "正在停止烧录操作...")},
    {EventCode::Stopped, QT_TRANSLATE_NOOP("DeviceEvent", "烧录操作已停止")},

    {EventCode::CheckingExistingBootloader, QT_TRANSLATE_NOOP("DeviceEvent", "检查是否已存在Bootloader设备...")},
    {EventCode::AlreadyInBootloader, QT_TRANSLATE_NOOP("DeviceEvent", "设备已在Bootloader模式，跳过命令发送...")},
    {EventCode::SendingKernelCommand, QT_TRANSLATE_NOOP("DeviceEvent", "发送进入Bootloader命令（内核模式）...")},
    {EventCode::RetryKernelCommand, QT_TRANSLATE_NOOP("DeviceEvent", "重试发送内核Bootloader命令 (第{}次)...")},
    {EventCode::CommandFailedRepairing, QT_TRANSLATE_NOOP("DeviceEvent", "命令发送失败，尝试修复串口连接...")},
    {EventCode::CommandFailedDetecting, QT_TRANSLATE_NOOP("DeviceEvent", "命令发送失败，但继续检测Bootloader设备...")},
    {EventCode::ExistingBootloaderFailed, QT_TRANSLATE_NOOP("DeviceEvent", "连接现有Bootloader设备失败")},
    {EventCode::WaitingForBootloader, QT_TRANSLATE_NOOP("DeviceEvent", "等待设备进入Bootloader模式...")},
    {EventCode::BootloaderTimeout, QT_TRANSLATE_NOOP("DeviceEvent", "超时: 未检测到Bootloader设备")},
    {EventCode::CommandFailedNoBootloader, QT_TRANSLATE_NOOP("DeviceEvent", "命令发送失败且未检测到Bootloader设备")},
    {EventCode::EntryAttempt, QT_TRANSLATE_NOOP("DeviceEvent", "[第{}次尝试] 进入Bootloader模式")},
    {EventCode::EntryGaveUp, QT_TRANSLATE_NOOP("DeviceEvent", "进入Bootloader模式失败：尝试{}次后仍无法进入")},
    {EventCode::EntryRetrySoon, QT_TRANSLATE_NOOP("DeviceEvent", "进入Bootloader失败，3秒后重试...")},
    {EventCode::CleaningAfterConnect, QT_TRANSLATE_NOOP("DeviceEvent", "设备已连接，正在清理Quarn残留数据...")},
    {EventCode::SendingCommand, QT_TRANSLATE_NOOP("DeviceEvent", "发送进入Bootloader命令...")},
    {EventCode::NewBootloaderFound, QT_TRANSLATE_NOOP("DeviceEvent", "检测到新的Bootloader设备: {}")},
    {EventCode::BootloaderFoundWithoutCommand,
     QT_TRANSLATE_NOOP("DeviceEvent", "检测到Bootloader设备: {} (命令发送失败但设备已进入)")},
    {EventCode::ExistingBootloaderFound, QT_TRANSLATE_NOOP("DeviceEvent", "发现已存在的Bootloader设备: {}")},
    {EventCode::SeveralNewBootloaders,
     QT_TRANSLATE_NOOP("DeviceEvent",
                       "检测到多个新的Bootloader设备，无法确定哪一台是正在更新的测试仪，请只保留一台测试仪后重试")},
    {EventCode::DeviceExistingBootloader, QT_TRANSLATE_NOOP("DeviceEvent", "现有Bootloader设备")},
    {EventCode::DeviceBootloader, QT_TRANSLATE_NOOP("DeviceEvent", "Bootloader设备")},
    {EventCode::DeviceNormal, QT_TRANSLATE_NOOP("DeviceEvent", "正常模式设备")},
    {EventCode::BootloaderConnectFailed, QT_TRANSLATE_NOOP("DeviceEvent", "连接Bootloader设备失败")},
    {EventCode::VerifyingBootloader, QT_TRANSLATE_NOOP("DeviceEvent", "新设备已连接，正在验证bootloader稳定性...")},
    {EventCode::Reconnecting, QT_TRANSLATE_NOOP("DeviceEvent", "尝试重新连接设备...")},
    {EventCode::ReconnectFailed, QT_TRANSLATE_NOOP("DeviceEvent", "重连设备失败")},
    {EventCode::Reconnected, QT_TRANSLATE_NOOP("DeviceEvent", "设备重连成功: {}")},
    {EventCode::BootloaderBaudrate, QT_TRANSLATE_NOOP("DeviceEvent", "设置bootloader波特率: {}")},
    {EventCode::PortNotOpened, QT_TRANSLATE_NOOP("DeviceEvent", "串口未能正确打开")},
    {EventCode::ConnectedTo, QT_TRANSLATE_NOOP("DeviceEvent", "成功连接到{}: {}")},
    {EventCode::PortTimeoutRetry, QT_TRANSLATE_NOOP("DeviceEvent", "串口超时错误，尝试重置串口... ({}/{})")},
    {EventCode::PortBusyRetry, QT_TRANSLATE_NOOP("DeviceEvent", "串口被占用，等待释放... ({}/{})")},
    {EventCode::PortConnectFailedTry, QT_TRANSLATE_NOOP("DeviceEvent", "串口连接失败: {} ({}/{})")},
    {EventCode::RetryConnectSoon, QT_TRANSLATE_NOOP("DeviceEvent", "1秒后重试连接{}...")},
    {EventCode::ConnectGaveUp, QT_TRANSLATE_NOOP("DeviceEvent", "连接{}失败，已尝试{}次")},
    {EventCode::Draining, QT_TRANSLATE_NOOP("DeviceEvent", "清理Quarn残留数据 ({}/{}): {} bytes")},
    {EventCode::DrainDone, QT_TRANSLATE_NOOP("DeviceEvent", "Quarn数据清理完成，共清理 {} 字节")},
    {EventCode::FinalDrain, QT_TRANSLATE_NOOP("DeviceEvent", "进行最终数据清理...")},
    {EventCode::FinalDrainBytes, QT_TRANSLATE_NOOP("DeviceEvent", "最终清理: {} bytes")},
    {EventCode::LastDrain, QT_TRANSLATE_NOOP("DeviceEvent", "完成绝对最终缓冲区清理")},
    {EventCode::DrainVerified,
     QT_TRANSLATE_NOOP("DeviceEvent", "设备稳定性验证通过，已清理 {} 字节残留数据，准备开始Ymodem")},
    {EventCode::DrainError, QT_TRANSLATE_NOOP("DeviceEvent", "稳定性验证异常: {}")},

    {EventCode::YmodemBegin, QT_TRANSLATE_NOOP("DeviceEvent", "=== 新版YModemTransfer函数开始执行 ===")},
    {EventCode::YmodemStart, QT_TRANSLATE_NOOP("DeviceEvent", "开始YModem传输: {} ({} 字节)")},
    {EventCode::YmodemAwaitRequest, QT_TRANSLATE_NOOP("DeviceEvent", "等待设备请求...")},
    {EventCode::YmodemRequestTimeout, QT_TRANSLATE_NOOP("DeviceEvent", "等待设备请求超时")},
    {EventCode::YmodemSendingHeader, QT_TRANSLATE_NOOP("DeviceEvent", "发送文件信息...")},
    {EventCode::YmodemHeaderFailed, QT_TRANSLATE_NOOP("DeviceEvent", "发送文件信息失败")},
    {EventCode::YmodemAwaitHandshake, QT_TRANSLATE_NOOP("DeviceEvent", "等待设备发送数据传输握手 (CCCCCCCC)...")},
    {EventCode::YmodemHandshakeTimeout, QT_TRANSLATE_NOOP("DeviceEvent", "等待数据传输握手超时")},
    {EventCode::YmodemHandshakeSeen, QT_TRANSLATE_NOOP("DeviceEvent", "✓ 检测到数据传输握手，准备发送数据包")},
    {EventCode::YmodemDataStart, QT_TRANSLATE_NOOP("DeviceEvent", "开始数据传输...")},
    {EventCode::YmodemBlockSendFailed, QT_TRANSLATE_NOOP("DeviceEvent", "发送数据包{}失败")},
    {EventCode::YmodemAckTimeout, QT_TRANSLATE_NOOP("DeviceEvent", "数据包{}ACK确认超时")},
    {EventCode::YmodemBlockTimeout, QT_TRANSLATE_NOOP("DeviceEvent", "数据包{}确认超时")},
    {EventCode::YmodemSentBlocks, QT_TRANSLATE_NOOP("DeviceEvent", "已发送 {} 个包 ({}/{} 字节)")},
    {EventCode::YmodemSendingEot, QT_TRANSLATE_NOOP("DeviceEvent", "发送结束信号...")},
    {EventCode::YmodemEotConfirmed, QT_TRANSLATE_NOOP("DeviceEvent", "EOT确认成功")},
    {EventCode::YmodemEotTimeout, QT_TRANSLATE_NOOP("DeviceEvent", "EOT确认超时，但继续发送空包")},
    {EventCode::YmodemClosingRequested, QT_TRANSLATE_NOOP("DeviceEvent", "收到空包请求，发送空包")},
    {EventCode::YmodemAwaitClosingAck, QT_TRANSLATE_NOOP("DeviceEvent", "等待空包确认...")},
    {EventCode::YmodemDone, QT_TRANSLATE_NOOP("DeviceEvent", "YModem传输完成！")},
    {EventCode::YmodemError, QT_TRANSLATE_NOOP("DeviceEvent", "传输错误: {}")},
};

// The table is looked up by a code's value: every code has its row, in the enumeration's order.
constexpr bool table_in_order() {
    // Compares each row's code value with its index; e.g. if SeveralTesters's row were missing,
    // index 1 would hold PacketTooShort, whose value is 2, and the check fails there.
    for (std::size_t i = 0; i < std::size(TABLE); ++i)
        if (static_cast<std::size_t>(TABLE[i].code) != i) return false;
    // Reached only when every row sits at its code's value.
    return true;
}
// Evaluated by the compiler, so a row out of order or missing in the middle stops the build.
static_assert(table_in_order(), "every event code needs its row, in the order of the enumeration");
// The order check alone passes a table that simply ends early; this ties the row count to
// YmodemError, the last enumerator, so an enumerator added after it also needs this line moved to
// the new last one.
static_assert(static_cast<std::size_t>(EventCode::YmodemError) + 1 == std::size(TABLE),
              "every event code needs its row");

// Only the exact two characters "{}" are a slot: no index, format spec or escaping, and a literal
// "{}" in a text counts as a slot.
constexpr std::string_view PLACEHOLDER = "{}";

}  // namespace

// Indexing by value is valid because each code's row sits at that index, as the assertions above
// prove.
const char* event_source(EventCode code) { return TABLE[static_cast<std::size_t>(code)].source; }

// One entry per row, so the vector lists every code exactly once, in enumeration order.
std::vector<EventCode> all_event_codes() {
    std::vector<EventCode> codes;
    for (const TableText& row : TABLE) codes.push_back(row.code);
    return codes;
}

std::string render_text(const DeviceEvent& event, const EventTextLookup& lookup) {
    // Copied into a string so the lookup gets a C string and the table text stays at hand as the
    // fallback pattern.
    const std::string source = event_source(event.code());
    // For source_text the lookup returns the table text itself; a translating lookup returns its
    // own text with the same slots.
    std::string pattern = lookup(source.c_str());
    const auto& args = event.args();
    // A translation whose placeholders do not match the arguments would drop or misplace a value:
    // the table's own text is used instead.
    const auto count = [](std::string_view text) {
        // Counts non-overlapping slots: the search resumes two characters past each hit, so "{}{}"
        // counts 2 and "{{}}" counts 1.
        std::size_t n = 0;
        for (auto at = text.find(PLACEHOLDER); at != std::string_view::npos; at = text.find(PLACEHOLDER, at + 2)) ++n;
        return n;
    };
    // A translation with, say, one slot for an event with two arguments is replaced by the table
    // text; the table text itself is not checked here.
    if (count(pattern) != args.size()) pattern = source;
    std::string text;
    // Start of the part of the pattern not yet copied into the result.
    std::size_t from = 0;
    for (const EventArg& arg : args) {
        // Each argument takes the next slot, in order of the arguments.
        const std::size_t at = pattern.find(PLACEHOLDER, from);
        // More arguments than slots can happen only with a mismatched table text; the extra
        // arguments are then left out.
        if (at == std::string::npos) break;
        // Copies the literal text between the previous slot and this one.
        text.append(pattern, from, at - from);
        // A nested event is rendered with the same lookup, so it appears in the same language as
        // the event around it; a value is appended as it is and never scanned for slots, so a "{}"
        // inside a port name or error text stays literal.
        text += arg.event() ? render_text(*arg.event(), lookup) : arg.value();
        // Moves past the two characters of the slot just filled.
        from = at + PLACEHOLDER.size();
    }
    // Appends the text after the last filled slot. E.g. Step's "[{}/{}] {}" with arguments 2, 5
    // and a StepFlash event gives "[2/5] " followed by StepFlash's text; slots left without an
    // argument stay as "{}".
    return text + pattern.substr(from);
}

// With the identity lookup every text, nested ones included, is the table's own, so the fallback
// never changes the pattern.
std::string source_text(const DeviceEvent& event) {
    return render_text(event, [](const char* source) { return std::string(source); });
}
