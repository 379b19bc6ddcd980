// A one-call alert on the platform's alert view.
#pragma once

#include <string>

struct UIAlertViewHelper {
    // Shows an alert with the title, the message and one cancel button, no
    // delegate. From another thread it is shown on the main thread. Without a
    // game window it is written to the log.
    static void UIAlertViewQuick(const std::string& title, const std::string& message,
                                 const std::string& dismissTitle);
};
