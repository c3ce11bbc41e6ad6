/*
 * Fetches the newest version from the update server and decides whether it is newer than the
 * running one. start_version_check runs on a detached thread and calls fetch_latest_version, which
 * runs a private Qt event loop on that thread until the reply ends or is refused. The body then
 * goes to parse_version_answer, and the result goes to compare_versions against the running
 * version with its leading "v" removed. Every failure along the way is a std::runtime_error whose
 * message becomes the outcome's text.
 */
#include "vesk_gui/updates/version_check.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "logging/log.h"
#include "vesk_gui/core/bounded_json.h"

namespace {

// Empty pieces are kept: "1..2" gives "1", "" and "2", and "1." ends with "". numeric_parts
// therefore sees each piece and can reject it.
std::vector<std::string> split_at_dots(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) return parts;
        start = dot + 1;
    }
}

// A decimal whole number with optional surrounding blanks; a sign, letters or nothing at all
// make it text.
std::optional<unsigned long long> whole_number(const std::string& part) {
    // Blanks are trimmed at both ends first. std::from_chars into an unsigned type takes no sign,
    // so "-1" and "+1" fail. A value too large for unsigned long long also fails, and stop != end
    // rejects "1a".
    const auto first = part.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    const auto last = part.find_last_not_of(" \t");
    unsigned long long value = 0;
    const char* begin = part.data() + first;
    const char* end = part.data() + last + 1;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::optional<std::vector<unsigned long long>> numeric_parts(const std::string& text) {
    std::vector<unsigned long long> numbers;
    for (const auto& part : split_at_dots(text)) {
        const auto number = whole_number(part);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    return numbers;
}

struct CheckText {
    Q_DECLARE_TR_FUNCTIONS(VersionCheck)
};

[[noreturn]] void fail(const QString& description) { throw std::runtime_error(description.toStdString()); }

}  // namespace

bool compare_versions(const std::string& current, const std::string& latest) {
    auto current_parts = numeric_parts(current);
    auto latest_parts = numeric_parts(latest);
    // In the fallback "1.0" against "1.0-beta" compares characters, and the longer text with the
    // same start is greater, so "1.0-beta" counts as newer.
    if (!current_parts || !latest_parts) return latest > current;
    const std::size_t length = std::max(current_parts->size(), latest_parts->size());
    current_parts->resize(length, 0);
    latest_parts->resize(length, 0);
    for (std::size_t i = 0; i < length; ++i)
        if ((*latest_parts)[i] != (*current_parts)[i]) return (*latest_parts)[i] > (*current_parts)[i];
    return false;
}

std::string parse_version_answer(std::string_view body) {
    nlohmann::json document;
    try {
        document = parse_bounded_json<nlohmann::json>(body, VERSION_ANSWER_MAX_DEPTH);
    } catch (const JsonTooDeep&) {
        fail(CheckText::tr("服务器的应答嵌套超过 %1 层").arg(VERSION_ANSWER_MAX_DEPTH));
    } catch (const nlohmann::json::exception&) {
        fail(CheckText::tr("服务器的应答不是JSON对象"));
    }
    if (!document.is_object()) fail(CheckText::tr("服务器的应答不是JSON对象"));
    const auto member = document.find("version");
    if (member == document.end() || !member->is_string() || member->get<std::string>().empty())
        fail(CheckText::tr("版本信息解析失败"));
    return member->get<std::string>();
}

std::string fetch_latest_version(const QUrl& url, int timeout_ms, int deadline_ms) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeout_ms);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

    // The transfer time-out restarts with every byte: a server sending one byte a second, or an
    // endless body, is ended here, and an answer no version needs is never held in memory.
    std::optional<QString> refusal;
    // Only the first reason is kept. abort() makes the reply finish, which ends loop.exec().
    const auto refuse = [&](const QString& why) {
        if (refusal) return;
        refusal = why;
        reply->abort();
    };
    const auto refuse_when_too_large = [&](qint64 bytes) {
        if (bytes > VERSION_ANSWER_MAX_BYTES) refuse(CheckText::tr("服务器的应答超过 %1 字节").arg(VERSION_ANSWER_MAX_BYTES));
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, [&] {
        // A declared Content-Length above the cap refuses before any body byte arrives. A missing
        // header reads as 0 and refuses nothing.
        refuse_when_too_large(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    // Nothing is read until the loop ends, so bytesAvailable() is the whole body received so far,
    // and the cap holds across many small chunks.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] { refuse_when_too_large(reply->bytesAvailable()); });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout,
                     [&] { refuse(CheckText::tr("服务器在 %1 秒内没有发完应答").arg(deadline_ms / 1000.0)); });
    deadline.start(deadline_ms);
    // A reply that has already finished would never emit finished again, so the loop runs only
    // while the reply is still open.
    if (!reply->isFinished()) loop.exec();

    // This is checked before the error code because an abort by refuse() also reports
    // OperationCanceledError. Without a refusal, that error comes from the transfer time-out.
    if (refusal) fail(*refusal);
    if (reply->error() == QNetworkReply::OperationCanceledError)
        fail(CheckText::tr("服务器在 %1 秒内没有应答").arg(timeout_ms / 1000.0));
    if (reply->error() != QNetworkReply::NoError) fail(reply->errorString());

    const QByteArray body = reply->readAll();
    return parse_version_answer(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
}

void start_version_check(QUrl url, int timeout_ms, int deadline_ms, std::string current_version,
                         std::function<void(const VersionCheckOutcome&)> deliver) {
    std::thread([url = std::move(url), timeout_ms, deadline_ms, current = std::move(current_version),
                 deliver = std::move(deliver)] {
        VersionCheckOutcome outcome{VersionCheckOutcome::Kind::Failed, {}};
        try {
            const std::string latest = fetch_latest_version(url, timeout_ms, deadline_ms);
            // "v0.1.0" becomes "0.1.0". For a text of only "v"s, find_first_not_of returns npos,
            // and the min turns that into an empty result instead of an out-of-range substr.
            const std::string bare_current = current.substr(std::min(current.find_first_not_of('v'), current.size()));
            LOG_INFO("Version check: current {}, latest {}", bare_current, latest);
            if (compare_versions(bare_current, latest))
                outcome = {VersionCheckOutcome::Kind::Newer, "v" + latest};
            else
                outcome = {VersionCheckOutcome::Kind::NotNewer, {}};
        } catch (const std::exception& e) {
            LOG_WARNING("Version check failed: {}", e.what());
            outcome.text = e.what();
        }
        deliver(outcome);
    }).detach();
}
