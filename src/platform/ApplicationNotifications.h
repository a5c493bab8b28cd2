#pragma once
// Notifications of the application's life that lower layers listen to.

namespace orv {

// Posted on the default centre once, just before the process ends normally.
struct ApplicationWillTerminateNotification {
    static constexpr const char* name = "NSApplicationWillTerminateNotification";
};

// "DateFormatStyleDidChange": the settings panel changed how dates are shown ("DateFormatStyle");
// posted on the default centre with the panel as sender.
struct DateFormatStyleDidChange {
    static constexpr const char* name = "DateFormatStyleDidChange";
    const void* object = nullptr;
};

}  // namespace orv
