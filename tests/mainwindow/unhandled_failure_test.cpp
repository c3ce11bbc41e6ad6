/*
 * Checks that an exception thrown while an event is handled does not escape sendEvent but is
 * logged once as critical, with its message and a stack whose frames name this file and line, and
 * that the next event is delivered as usual. FailingReceiver throws only on a User event and
 * passes every other event to QObject.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <stdexcept>

#include "support/log_capture.h"

namespace {

class FailingReceiver : public QObject {
protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("handler failed");
        return QObject::event(e);
    }
};

}  // namespace

TEST(UnhandledFailure, IsLoggedWithAStackAndTheApplicationGoesOn) {
    LogCapture log(vlog::Level::Critical);
    FailingReceiver receiver;
    QEvent event(QEvent::User);
    // sendEvent reports false for the failed delivery instead of letting the exception propagate.
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &event));
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text.rfind("Unhandled exception occurred", 0), 0u);
    EXPECT_NE(entries[0].text.find("handler failed"), std::string::npos);
    EXPECT_NE(entries[0].text.find("Stack (most recent call first):"), std::string::npos);
    // Frames of our own code name their file and line.
    EXPECT_NE(entries[0].text.find("unhandled_failure_test.cpp\", line "), std::string::npos) << entries[0].text;

    // The next event is delivered as usual.
    QEvent harmless(QEvent::None);
    QCoreApplication::sendEvent(&receiver, &harmless);
    EXPECT_EQ(log.entries().size(), 1u);
}
