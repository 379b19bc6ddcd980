// A machine with the link opener but no browser, for as long as it lives:
// a stand-in `xdg-open` first on PATH that ends as the real one does there
// (status 3, nothing opened; or `failStatus`, as one that failed otherwise),
// and the link log setting cleared so links go to it. Links whose text holds
// `opensMark` open (status 0) instead. Every link it was given is written to
// `given()`'s file, one a line.
// Header only; links the platform.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "OWSettings.h"
#include "ow_test_images.h"

namespace owtest {

class NoBrowser {
public:
    explicit NoBrowser(const std::string& opensMark = "\x01", int failStatus = 3) {
        // One folder per test program: programs run side by side.
        dir_ = scratchDir("no_browser_bin_" + std::to_string(::getpid()));
        {
            std::ofstream script(dir_ + "/xdg-open");
            script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << given() << "'\n"
                   << "case \"$1\" in *'" << opensMark << "'*) exit 0 ;; esac\n"
                   << "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit " << failStatus << "\n";
        }
        std::filesystem::permissions(dir_ + "/xdg-open", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        ::setenv("PATH", (dir_ + ":" + oldPath_).c_str(), 1);
        oldLog_ = OWSettings::find(kOWSettingOpenURLLog);
        OWSettings::set(kOWSettingOpenURLLog, "");
    }
    ~NoBrowser() {
        ::setenv("PATH", oldPath_.c_str(), 1);
        if (oldLog_) OWSettings::set(kOWSettingOpenURLLog, *oldLog_);
        else OWSettings::clear(kOWSettingOpenURLLog);
    }
    NoBrowser(const NoBrowser&) = delete;
    NoBrowser& operator=(const NoBrowser&) = delete;

    std::string given() const { return dir_ + "/given.log"; }

private:
    std::string dir_, oldPath_;
    std::optional<std::string> oldLog_;
};

}  // namespace owtest
