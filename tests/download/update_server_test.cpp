// The update server's addresses follow VESK_UPDATE_SERVER; an unusable value falls back to the
// built-in address.

#include <gtest/gtest.h>

#include <cstdlib>

#include "firmware/firmware_downloader.h"
#include "firmware/update_server.h"

namespace {

// Sets or clears the update-server variable for one scope and then restores its earlier value or
// absence. This way each case sees only its own value, and later tests see the original.
class EnvGuard {
public:
    explicit EnvGuard(const char* value) {
        // The old value is copied before `setenv` or `unsetenv` changes the environment, since the
        // pointer `getenv` returns may not survive that change.
        if (const char* old = std::getenv(UPDATE_SERVER_ENV)) _old = old;
        if (value) setenv(UPDATE_SERVER_ENV, value, 1);
        else unsetenv(UPDATE_SERVER_ENV);
    }
    ~EnvGuard() {
        if (_old) setenv(UPDATE_SERVER_ENV, _old->c_str(), 1);
        else unsetenv(UPDATE_SERVER_ENV);
    }

private:
    // An empty `_old` means the variable was unset before, so the destructor unsets it again.
    std::optional<std::string> _old;
};

}  // namespace

TEST(UpdateServer, AddressesFromTheEnvironment) {
    struct Case {
        const char* env;
        std::string base;
        std::string version;
    };
    const std::string fallback = DEFAULT_UPDATE_SERVER;
    const std::vector<Case> cases{
        {nullptr, fallback, "http://update.quarn.example:5000/version"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080", "http://127.0.0.1:5000/version"},
        {"http://updates.local/", "http://updates.local", "http://updates.local:5000/version"},
        {"https://secure.example:8443", "https://secure.example:8443", "https://secure.example:5000/version"},
        {"ftp://files.example", fallback, "http://update.quarn.example:5000/version"},
        {"http://host.example/some/path", fallback, "http://update.quarn.example:5000/version"},
        {"not an address", fallback, "http://update.quarn.example:5000/version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "(unset)");
        EnvGuard env(c.env);
        EXPECT_EQ(update_server_base(), c.base);
        EXPECT_EQ(system_image_url(), c.base + "/Firmware/firmwares/Quarn_MPP_V2.bin");
        EXPECT_EQ(kernel_image_url(), c.base + "/Firmware/firmwares/Norbek_MPP_Pass.bin");
        EXPECT_EQ(download_page_url(), c.base + "/Quarn_GUI/");
        EXPECT_EQ(version_url(), c.version);
        // A newly constructed downloader takes its default URL from the environment in force at
        // construction.
        EXPECT_EQ(FirmwareDownloader().firmware_url, system_image_url());
    }
}
