#pragma once
// The desktop's notification service, played by quovan-notification-service (its path comes in
// QUOVAN_NOTIFICATION_SERVICE): what the app asked of it, and a user's click or choice of action
// on the last notification, with the compositor's token of that click where it plays a Wayland
// desktop's service.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/desktop_support.h"

namespace quovan::test::desktop {

class NotificationService {
  public:
    // `tokens`: as a Wayland desktop's service, with a compositor's token of each click.
    explicit NotificationService(const std::filesystem::path& folder, bool tokens = false)
        : log_(folder / "notifications.jsonl"),
          process_(QUOVAN_NOTIFICATION_SERVICE,
                   tokens ? std::vector<std::string>{log_.string(), "--tokens"}
                          : std::vector<std::string>{log_.string()},
                   {}, folder / "service.out") {}
    bool ready() const {
        return waitUntil([&] { return !find("ready").empty(); }, std::chrono::seconds(10));
    }
    // The records that have `key`.
    std::vector<nlohmann::json> find(const std::string& key) const {
        return recordsWith(log_, key);
    }
    // The notifications shown with `summary`.
    std::vector<nlohmann::json> notified(const std::string& summary) const {
        std::vector<nlohmann::json> found;
        for (auto& record : find("summary")) {
            if (record["summary"] == summary) found.push_back(std::move(record));
        }
        return found;
    }
    // The user clicks the last notification (with --tokens: its window comes and takes the
    // focus, and the service sends the compositor's token of the click first).
    void click() { ::kill(process_.pid(), SIGUSR1); }
    // The user picks `action` on the last notification.
    void choose(const std::string& action) {
        writeFile(std::filesystem::path(log_.string() + ".action"), action + "\n");
        ::kill(process_.pid(), SIGUSR2);
    }

  private:
    std::filesystem::path log_;
    Background process_;
};

}  // namespace quovan::test::desktop
