#pragma once
// The device libraries' events as the interface shows them: each table text through the interface's
// translation (the English catalogue, when installed), the arguments as they came.

#include <QString>

#include <exception>

#include "controller/device_event.h"

QString event_text(const DeviceEvent& event);
// A failure's text for a message box or a log line of a window: a failure told as an event in the
// interface's language, any other as the failure wrote it.
QString error_text(const std::exception& error);
