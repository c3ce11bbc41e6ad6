#pragma once
// What the device libraries (discovery, YMODEM sender, downloader, flashers) tell their user: a code
// and its arguments, never a finished sentence. One table gives each code its text in Chinese, the
// language of the log; `source_text()` renders that, and the user interface renders the same event
// through its translation of each table text (`render_text()` with a lookup), so a text is written
// once and translated from its code.
//
// A table text holds one "{}" per argument, in order. An argument is a value shown as it is (a
// number, a port name, a system's error text) or another event (a step's name, a downloader's text
// inside a flash step), rendered in the same language as the event around it.

#include <QMetaType>

#include <concepts>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

enum class EventCode {
    // discovery
    NoTesterFound,
    SeveralTesters,
    // the packet codec
    PacketTooShort,
    // firmware downloader
    DownloadConnectFailed,
    DownloadStartUnknownSize,
    DownloadToMemory,
    DownloadReadTimeout,
    DownloadTooManyTimeouts,
    DownloadOutOfMemory,
    DownloadReadError,
    DownloadProgress,
    DownloadedKib,
    DownloadAttempt,
    DownloadGaveUp,
    DownloadRetrySoon,
    DownloadLocalFileExists,
    DownloadAlreadyInMemory,
    DownloadStart,
    DownloadDoneInMemory,
    DownloadSaving,
    DownloadDone,
    HttpError,
    HttpErrorNotFound,
    HttpErrorServer,
    NetworkError,
    NetworkErrorTimeout,
    NetworkErrorDns,
    NetworkErrorRefused,
    DownloadFailed,
    DownloadFailedMemory,
    DownloadFailedTimeout,
    // the flash run
    Step,
    StepDownload,
    StepCheck,
    StepEnterBootloader,
    StepFlash,
    StepDone,
    FlashAlreadyRunning,
    PortNotConnected,
    DownloadFailedStep,
    CheckFailed,
    ImageMissing,
    ImageSizeHeld,
    ImageSize,
    HeldInMemory,
    HeldInFile,
    ImageEmpty,
    EnterBootloaderFailed,
    FlashFailed,
    FlashSucceeded,
    FlashError,
    ImageUnreadable,
    ImageUnavailable,
    PortClosed,
    FlashStartSize,
    LoadingFile,
    UsingMemoryImage,
    NoImageAnywhere,
    FlashStartNamed,
    HeaderNameUnfit,
    TransferInit,
    TransferStart,
    TransferException,
    TransferSucceeded,
    TransferFailed,
    TransferTimedOut,
    TransferPortGone,
    TransferLongTimeout,
    TransferLine,
    Stopping,
    Stopped,
    // bootloader entry and port switching
    CheckingExistingBootloader,
    AlreadyInBootloader,
    SendingKernelCommand,
    RetryKernelCommand,
    CommandFailedRepairing,
    CommandFailedDetecting,
    ExistingBootloaderFailed,
    WaitingForBootloader,
    BootloaderTimeout,
    CommandFailedNoBootloader,
    EntryAttempt,
    EntryGaveUp,
    EntryRetrySoon,
    CleaningAfterConnect,
    SendingCommand,
    NewBootloaderFound,
    BootloaderFoundWithoutCommand,
    ExistingBootloaderFound,
    SeveralNewBootloaders,
    DeviceExistingBootloader,
    DeviceBootloader,
    DeviceNormal,
    BootloaderConnectFailed,
    VerifyingBootloader,
    Reconnecting,
    ReconnectFailed,
    Reconnected,
    BootloaderBaudrate,
    PortNotOpened,
    ConnectedTo,
    PortTimeoutRetry,
    PortBusyRetry,
    PortConnectFailedTry,
    RetryConnectSoon,
    ConnectGaveUp,
    Draining,
    DrainDone,
    FinalDrain,
    FinalDrainBytes,
    LastDrain,
    DrainVerified,
    DrainError,
    // YMODEM sender
    YmodemBegin,
    YmodemStart,
    YmodemAwaitRequest,
    YmodemRequestTimeout,
    YmodemSendingHeader,
    YmodemHeaderFailed,
    YmodemAwaitHandshake,
    YmodemHandshakeTimeout,
    YmodemHandshakeSeen,
    YmodemDataStart,
    YmodemBlockSendFailed,
    YmodemAckTimeout,
    YmodemBlockTimeout,
    YmodemSentBlocks,
    YmodemSendingEot,
    YmodemEotConfirmed,
    YmodemEotTimeout,
    YmodemClosingRequested,
    YmodemAwaitClosingAck,
    YmodemDone,
    YmodemError,
};

class DeviceEvent;

// One argument of an event: a value, or an event of its own.
class EventArg {
public:
    EventArg(std::string value) : _value(std::move(value)) {}
    EventArg(const char* value) : _value(value) {}
    template <std::integral Number>
    EventArg(Number number) : _value(std::to_string(number)) {}
    EventArg(DeviceEvent event);

    const std::string& value() const { return _value; }
    // The event this argument is, or null for a value.
    const DeviceEvent* event() const { return _event.get(); }

private:
    std::string _value;
    std::shared_ptr<const DeviceEvent> _event;
};

class DeviceEvent {
public:
    DeviceEvent() = default;
    DeviceEvent(EventCode code, std::vector<EventArg> args = {}) : _code(code), _args(std::move(args)) {}

    EventCode code() const { return _code; }
    const std::vector<EventArg>& args() const { return _args; }

private:
    EventCode _code = EventCode::NoTesterFound;
    std::vector<EventArg> _args;
};

inline EventArg::EventArg(DeviceEvent event) : _event(std::make_shared<const DeviceEvent>(std::move(event))) {}

// The translation context of the table texts.
inline constexpr const char* DEVICE_EVENT_CONTEXT = "DeviceEvent";

// The table's text of a code, "{}" for each argument.
const char* event_source(EventCode code);
// Every code of the table, in order.
std::vector<EventCode> all_event_codes();

// The event in the table's language (the log, quarn-cli).
std::string source_text(const DeviceEvent& event);
// The event with each table text replaced by `lookup(source)` (a translation with the same "{}").
using EventTextLookup = std::function<std::string(const char* source)>;
std::string render_text(const DeviceEvent& event, const EventTextLookup& lookup);

// A failure told as an event: `what()` is its source text, and a window that shows it renders the
// event in its own language.
class DeviceEventError : public std::runtime_error {
public:
    explicit DeviceEventError(DeviceEvent event) : std::runtime_error(source_text(event)), _event(std::move(event)) {}
    const DeviceEvent& event() const { return _event; }

private:
    DeviceEvent _event;
};

Q_DECLARE_METATYPE(DeviceEvent)
