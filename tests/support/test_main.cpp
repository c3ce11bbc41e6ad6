// Entry point of every test program: widget tests need an application object, and the offscreen
// platform lets them run without a display.
#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>

#include <cstdlib>

#include "app/vesk_application.h"
#include "logging/log.h"

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const QString runtime = QDir::tempPath() + "/quarn-test-runtime";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
    }
    testing::InitGoogleTest(&argc, argv);
    // The application's own object, so that tests run under its event handling too.
    VeskApplication app(argc, argv);
    vlog::configure(false, ".");
    return RUN_ALL_TESTS();
}
