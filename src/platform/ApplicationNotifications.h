#pragma once
// Notifications of the application's life that lower layers listen to.

namespace orv {

// Posted on the default centre once, just before the process ends normally.
struct ApplicationWillTerminateNotification {
    static constexpr const char* name = "NSApplicationWillTerminateNotification";
};

}  // namespace orv
