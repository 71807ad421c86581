#pragma once
// UpdateNotifier: the periodic update check behind the "new version" menu item. The interface
// refresh calls Tick with the time; the check itself runs on a thread of its own, so the refresh
// never waits for the network. Once a newer build was found no further checks are made.

#include "foundation/mstring.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class HttpUpdate;

class UpdateNotifier {
public:
    static constexpr int64_t kCheckIntervalMs = 3000 * 1000;

    // host: the setting Update_Host ("name[:port]"); empty or malformed means no checks at all.
    UpdateNotifier(const MString &host, int ownBuild);
    // Ends a check in progress (it gives up within a fraction of a second) and waits for it.
    ~UpdateNotifier();
    UpdateNotifier(const UpdateNotifier &) = delete;
    UpdateNotifier &operator=(const UpdateNotifier &) = delete;

    // Starts a check when more than the interval has passed since the last one (the first Tick
    // starts one), and takes in the result of a finished one. True once a newer build is known.
    bool Tick(int64_t nowMs);

    bool Enabled() const { return !url_.IsEmpty(); }
    bool UpdateReady() const { return ready_; }
    bool CheckRunning() const;
    int ChecksStarted() const { return checksStarted_; }
    // The published build and extra text of the last successful check.
    MString Build() const { return build_; }
    MString Extra() const { return extra_; }
    // The download page to open when the user chooses the menu item (empty when disabled).
    const MString &DownloadPageUrl() const { return pageUrl_; }

private:
    struct Result {
        bool ok = false;
        MString build;
        MString extra;
    };

    void StartCheck();
    void Collect();

    MString url_;
    MString pageUrl_;
    int ownBuild_;
    std::optional<int64_t> lastCheckMs_;
    bool ready_ = false;
    int checksStarted_ = 0;
    MString build_, extra_;

    std::unique_ptr<HttpUpdate> updater_;
    std::thread worker_;
    mutable std::mutex resultMutex_;
    std::optional<Result> result_; // set by the worker when its check ends
};
